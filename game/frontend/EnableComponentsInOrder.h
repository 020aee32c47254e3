#pragma once
// Switches a list of scene objects on one after another, a real-time wait apart (so it goes on while
// the game is paused), then removes its own scene object. With N objects and wait d, object k appears
// at k x d and the holder is gone at (N + 2) x d.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"

#include <vector>

namespace mb::game {

class EnableComponentsInOrder : public Component {
    MB_COMPONENT(EnableComponentsInOrder)
  public:
    float delayValue = 0.02f;
    std::vector<Ref<SceneObject>> componentsToEnableWithDelay;

  protected:
    void onStart() override;

  private:
    Routine enableInOrder();
    // The wait, taken from delayValue once when the scene starts; later changes have no effect.
    float delay = 0.0f;
};

}  // namespace mb::game
