#pragma once
// One on each character body: the parts the player controller takes over when this body is the one
// chosen, so the rest of the game reaches the player's pistol and limbs without knowing which
// character is in play. Inspector values only.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace mb::game {

class CurrentPlayer : public Component {
    MB_COMPONENT(CurrentPlayer)
  public:
    Ref<GameObject> playerPiston;   // the body's pistol
    Ref<GameObject> muzleFlash;     // the pistol's muzzle flash
    Ref<GameObject> PlayerMesh;     // the body's visible mesh
    Ref<GameObject> LHandCollider;  // limb volumes tagged "PlayerPunch", inactive between blows
    Ref<GameObject> RHandCollider;
    Ref<GameObject> LegCollider;  // tagged "PlayerLeg"
    Ref<GameObject> laserLight;   // the laser beam
};

}  // namespace mb::game
