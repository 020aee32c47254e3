#pragma once
// The player character's own component, on PlayerModel. At scene start it shows the body chosen in
// character selection, gives the shared animator that body's rig and takes over the body's limbs,
// pistol, muzzle flash and laser. Then it reacts to what the character walks into (pickups, doors,
// cars, enemy fists, traffic) and serves the small operations the character's clips call at set times.
//
// PlayerModel carries a solid capsule and a slightly larger trigger volume; both report to this
// component. Contacts are counted per thing touched: a car with its get-in zone, a traffic car with
// its sensor, else the collider's own object. A thing takes effect when the first of its colliders
// meets one of the character's and ends when the last lets go, so a coin is picked up once, a car
// rings once, and a traffic car stays stopped while any part of it still touches the character.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

#include <cstdint>
#include <map>
#include <vector>

namespace mb::game {

class GamePlayController;

class PlayerController : public Component {
    MB_COMPONENT(PlayerController)
  public:
    std::vector<Ref<SceneObject>> PlayersList;  // the four bodies, by character number; kept inactive
    // Taken over from the chosen body's CurrentPlayer at scene start.
    Ref<SceneObject> LeftArmCollider, RightArmCollider, LegCollider, pistol, muzzleFlash, laserFire;
    Ref<SceneObject> SelectVehicle;  // the car whose entry trigger was touched last
    Ref<SceneObject> doorObj;        // the door trigger touched last
    Ref<GamePlayController> gpc;
    int playerNo = 0;

    // Animation events (and the level controller's mode switches, for the pistol and the flash).
    void RHC_On();
    void RHC_Off();
    void LHC_On();
    void LHC_Off();
    void LegColliderOn();
    void LegColliderOff();
    void PistolOn();
    void PistolOff();
    void Muzzle_On();
    void Muzzle_Off();
    void ReShoot();         // end of the shot clip: "Shoot" = false
    void ReloadComplete();  // end of the reload clip: "Reload" = false
    void ActiveCounter();   // the melee button takes the next press

  protected:
    void onStart() override;
    void onDeactivate() override;
    void onTriggerBegin(Collider& other) override;
    void onTriggerEnd(Collider& other) override;

  private:
    void entered(SceneObject& other);
    void left(SceneObject& other);
    void pickUp(SceneObject& pickup);
    // Colliders in contact, per thing touched, across the character's own volumes.
    std::map<uint64_t, int> touching_;
};

}  // namespace mb::game
