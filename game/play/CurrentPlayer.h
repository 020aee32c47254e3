#pragma once
// One on each character body: the parts the player controller takes over when this body is the one
// chosen, so the rest of the game reaches the player's pistol and limbs without knowing which
// character is in play. Inspector values only.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace mb::game {

class CurrentPlayer : public Component {
    MB_COMPONENT(CurrentPlayer)
  public:
    Ref<SceneObject> playerPiston;   // the body's pistol
    Ref<SceneObject> muzleFlash;     // the pistol's muzzle flash
    Ref<SceneObject> PlayerMesh;     // the body's visible mesh
    Ref<SceneObject> LHandCollider;  // limb volumes tagged "PlayerPunch", inactive between blows
    Ref<SceneObject> RHandCollider;
    Ref<SceneObject> LegCollider;  // tagged "PlayerLeg"
    Ref<SceneObject> laserLight;   // the laser beam
};

}  // namespace mb::game
