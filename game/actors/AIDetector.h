#pragma once
// A proximity switch: keeps its AiObj (a group of civilians, say) active exactly while the player is
// nearer than ActiveDistance to this object, so the actors exist only around the player. While the
// player drives, the driven car bears the tag "Player" and the character is inactive, so the distance
// is measured to the car; the player is looked up again whenever driveMode changes.
//
// The one on a drivable car's grandparent is disabled while that car is driven, and leaves its
// AiObj as it was until it is enabled again.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace mb::game {

class AIDetector : public Component {
    MB_COMPONENT(AIDetector)
  public:
    Ref<SceneObject> AiObj;
    float ActiveDistance = 0.0f;
    Ref<SceneObject> player;  // what the distance is measured to
    bool changePlayer = false;  // player was last looked up while the player drove

  protected:
    void onStart() override;
    void onFrame() override;
};

}  // namespace mb::game
