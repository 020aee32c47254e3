#pragma once
// The pistol's hit-scan. A shot the fire button asked for (gunShoot) is traced on the next physics
// step as one ray from this object's position along its forward axis, at most 75 units long, against
// what a ray query hits by default; the nearest hit counts. An object on the layer "Enemy" with a
// DetectCollision takes a pistol hit; anything else (a wall, a car, a civilian) absorbs the shot.
// gunShoot is a flag, not a count: shots fired between two steps are traced once.
//
// The scene puts it on the aiming point of the player's camera rig: on the camera's line of sight,
// level with the character, looking where the camera looks. What the player sees in the middle of
// the screen is what is hit, and the ray starts past the character instead of behind it.

#include "engine/core/Component.h"

namespace mb::game {

class ShootingRaycast : public Component {
    MB_COMPONENT(ShootingRaycast)
  public:
    static constexpr float kRange = 75.0f;

  protected:
    void onPhysicsStep() override;
};

// A component with no fields and no behaviour.
class RaycastDetector : public Component {
    MB_COMPONENT(RaycastDetector)
};

}  // namespace mb::game
