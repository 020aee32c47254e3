#pragma once
// On the minimap camera: keeps it straight above whatever the minimap follows, at its own height,
// and turns it with that object's heading. The level controller points it at the car while the
// player drives.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace mb::game {

class MyMinimap : public Component {
    MB_COMPONENT(MyMinimap)
  public:
    Ref<SceneObject> Player;  // the object followed (its transform)

  protected:
    void onLateFrame() override;
};

}  // namespace mb::game
