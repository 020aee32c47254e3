// The player's mode switches and action buttons of GamePlayController: getting in and out of a car,
// the pistol, sprint, the rope, the door, the horn and the laser. Their handlers are bound to the
// HUD's buttons by name here, apart from the level flow's table.
//
// The three control sets, as the handlers leave the scene objects:
//
//   scene object                           fists              pistol             driving
//   PlayerModel, PlayerCam, cF2Controls    active             active             inactive
//   PlayerControls                         active             inactive           unchanged
//   shootingControls                       inactive           active             unchanged
//   VehicleCam, VehicleControls            inactive           inactive           active
//   the character's state machine          CombatAnimator     ShootingAnimator   unchanged
//   the body's pistol, rig's weaponActive  hidden, false      shown, true        unchanged
//   driveMode                              false              false              true
//
// Getting in leaves the melee or pistol buttons as they were under the hidden stick, so a pistol
// drawn before driving is still drawn after getting out.
#include "game/play/GamePlayController.h"

#include "engine/anim/Animator.h"
#include "engine/physics/RigidBody.h"
#include "game/actors/AIDetector.h"
#include "game/actors/InputSystem.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/actors/VehicleInputControls.h"
#include "game/common/SoundPlayer.h"
#include "game/play/DoorOpen.h"
#include "game/play/MyMinimap.h"
#include "game/play/PlayerController.h"
#include "platform/character/CameraRig.h"
#include "platform/character/CharacterMotor.h"
#include "game/common/SceneHelpers.h"

#include <fmt/format.h>

namespace mb::game {

void GamePlayController::describeActions(MethodTable& table) {
    table.add("EnterVehicle", &GamePlayController::EnterVehicle);
    table.add("ExitVehicle", &GamePlayController::ExitVehicle);
    table.add("RespawnPlayer", &GamePlayController::RespawnPlayer);
    table.add("ShootingModeActive", &GamePlayController::ShootingModeActive);
    table.add("ShootingModeDeActive", &GamePlayController::ShootingModeDeActive);
    table.add("OnShootDown", &GamePlayController::OnShootDown);
    table.add("OnShootUp", &GamePlayController::OnShootUp);
    table.add("ReloadDown", &GamePlayController::ReloadDown);
    table.add("ReloadUp", &GamePlayController::ReloadUp);
    table.add("FastRunPointerDown", &GamePlayController::FastRunPointerDown);
    table.add("FastRunPointerUp", &GamePlayController::FastRunPointerUp);
    table.add("FlyButton", &GamePlayController::FlyButton);
    table.add("StoprFly", &GamePlayController::StoprFly);
    table.add("JumpButton", &GamePlayController::JumpButton);
    table.add("RopeButton", &GamePlayController::RopeButton);
    table.add("DoorOpenPress", &GamePlayController::DoorOpenPress);
    table.add("CarHornPointerDown", &GamePlayController::CarHornPointerDown);
    table.add("LaserFirePointerDown", &GamePlayController::LaserFirePointerDown);
    table.add("LaserFirePointerUp", &GamePlayController::LaserFirePointerUp);
    table.add("DoubleReward", &GamePlayController::DoubleReward);
    table.add("Show_RewardedInterstitial", &GamePlayController::Show_RewardedInterstitial);
    table.add("Show_OtherAd", &GamePlayController::Show_OtherAd);
}

namespace {

constexpr int kMagazine = 12;
constexpr float kReloadSeconds = 2.0f;

SoundPlayer* sound() {
    return SoundPlayer::instance_.get();
}

// The proximity switch on the car's grandparent (the parent of the car's parent), if any.
AIDetector* grandparentDetector(SceneObject& car) {
    Transform* parent = car.transform().parent();
    Transform* grandparent = parent ? parent->parent() : nullptr;
    return grandparent ? grandparent->sceneObject()->component<AIDetector>() : nullptr;
}

}  // namespace

SceneObject* GamePlayController::selectedCar() const {
    return pc ? pc->SelectVehicle.get() : nullptr;
}

// ---------------------------------------------------------------- getting in and out

void GamePlayController::EnterVehicle() {
    SceneObject* car = selectedCar();
    if (!car) return;  // the button only shows beside a car
    setActive(GetinBtn, false);
    setActive(GetOutBtn, true);
    setActive(PlayerModel, false);
    setActive(PlayerCam, false);
    setActive(cF2Controls, false);
    car->tag = "Player";  // what enemies and the civilians' switches look for while the character is away
    setActive(VehicleCam, true);
    setActive(VehicleControls, true);
    if (auto* input = car->component<InputSystem>()) input->setEnabled(true);
    if (auto* body = car->component<RigidBody>()) body->isKinematic = false;
    driveMode = true;
    if (AIDetector* detector = grandparentDetector(*car)) detector->setEnabled(false);
    if (VehicleInputManager)
        if (auto* bridge = VehicleInputManager->component<VehicleInputControls>()) bridge->PlayerVehicle = car;
    if (playerMap)
        if (auto* map = playerMap->component<MyMinimap>()) map->Player = car;
}

void GamePlayController::ExitVehicle() {
    SceneObject* car = selectedCar();
    if (!car) return;
    setActive(GetOutBtn, false);
    car->tag = "Drive";
    setActive(PlayerModel, true);
    setActive(PlayerCam, true);
    setActive(cF2Controls, true);
    setActive(VehicleCam, false);
    setActive(VehicleControls, false);
    if (auto* input = car->component<InputSystem>()) input->setEnabled(false);
    if (auto* body = car->component<RigidBody>()) body->isKinematic = true;  // it stands where it stopped
    RespawnPlayer();
    driveMode = false;
    if (AIDetector* detector = grandparentDetector(*car)) detector->setEnabled(true);
    if (Transform* parent = car->transform().parent(); parent && parent->childCount() > 1)
        parent->children()[1]->sceneObject()->setActive(true);
    // On foot the minimap follows the character again, not the car left behind.
    if (playerMap)
        if (auto* map = playerMap->component<MyMinimap>()) map->Player = PlayerModel;
}

void GamePlayController::RespawnPlayer() {
    SceneObject* car = selectedCar();
    auto* detect = car ? car->component<VehicleCollisionDetect>() : nullptr;
    if (!PlayerModel || !detect || !detect->TPSPlayerPos) return;
    const Transform& spot = detect->TPSPlayerPos->transform();
    PlayerModel->transform().setPosition(spot.position());
    PlayerModel->transform().setRotation(spot.rotation());
    PlayerModel->setActive(true);
}

// ---------------------------------------------------------------- fists and pistol

void GamePlayController::ShootingModeActive() {
    if (Animator* a = tpc ? tpc->animator() : nullptr) a->setRuntimeAnimatorController(ShootingAnimator);
    setActive(shootingControls, true);
    setActive(PlayerControls, false);
    if (pc) pc->PistolOn();
    if (flc) flc->weaponActive = true;
}

void GamePlayController::ShootingModeDeActive() {
    if (Animator* a = tpc ? tpc->animator() : nullptr) a->setRuntimeAnimatorController(CombatAnimator);
    setActive(shootingControls, false);
    setActive(PlayerControls, true);
    if (pc) pc->PistolOff();
    if (flc) flc->weaponActive = false;
}

void GamePlayController::OnShootDown() {
    if (stopeFire) return;
    if (Animator* a = tpc ? tpc->animator() : nullptr) a->setBool("Shoot", true);
    gunShoot = true;  // the hit-scan traces it on its next physics step
    remainingBullets -= 1;
    if (SoundPlayer* s = sound()) s->ShootPlay();
    if (remainingBulletTxt) remainingBulletTxt->text = fmt::format("{}", remainingBullets);
    if (remainingBullets <= 0) stopeFire = true;
    if (pc) pc->Muzzle_On();
}

void GamePlayController::OnShootUp() {
    if (pc) pc->Muzzle_Off();
}

void GamePlayController::ReloadDown() {
    if (Animator* a = tpc ? tpc->animator() : nullptr) a->setBool("Reload", true);
    startRoutine(waitForReload());
    if (SoundPlayer* s = sound()) s->ReloadPlay();
}

void GamePlayController::ReloadUp() {}

Routine GamePlayController::waitForReload() {
    co_await WaitSeconds(kReloadSeconds);
    if (remainingBullets <= 0 && totalBullets >= 1) {
        totalBullets -= kMagazine;
        remainingBullets = kMagazine;
    }
    // With nothing loaded the pistol stays blocked: an empty reserve refills nothing, and firing
    // would only take the magazine below zero.
    stopeFire = remainingBullets <= 0;
    showBullets();
}

// ---------------------------------------------------------------- sprint

void GamePlayController::FastRunPointerDown() {
    isSprint = true;
    if (Animator* a = tpc ? tpc->animator() : nullptr) {
        a->setBool("isSprint", true);
        a->setSpeed(2.0f);
    }
}

void GamePlayController::FastRunPointerUp() {
    isSprint = false;
    if (tpc) tpc->moveSpeedMultiplier = tpc->animSpeedMultiplier = 1.0f;
    if (Animator* a = tpc ? tpc->animator() : nullptr) {
        a->setBool("isSprint", false);
        a->setFloat("Forward", 0.0f);
        a->setSpeed(1.0f);
    }
}

void GamePlayController::onPhysicsStep() {
    if (!isSprint || !tpc) return;
    tpc->forwardAmount = 0.99f;
    tpc->moveSpeedMultiplier = 2.0f;
    tpc->animSpeedMultiplier = 2.0f;
    if (Animator* a = tpc->animator()) a->setFloat("Forward", 1.0f);
}

// ---------------------------------------------------------------- small buttons

void GamePlayController::FlyButton() {
    flyNow = true;
    stopFly = true;
}

void GamePlayController::StoprFly() {
    flyNow = true;
    stopFly = false;
}

void GamePlayController::JumpButton() {
    jumpNow = true;
}

void GamePlayController::RopeButton() {
    ropePress = true;  // for the rest of the scene: nothing lets go of the rope
}

void GamePlayController::DoorOpenPress() {
    if (pc && pc->doorObj)
        if (auto* door = pc->doorObj->component<DoorOpen>()) door->DoorIsOpen();
    setActive(doorOpenButton, false);
    if (SoundPlayer* s = sound()) s->DoorClosePlay();
}

void GamePlayController::CarHornPointerDown() {
    if (SoundPlayer* s = sound()) s->HornPlay();
}

void GamePlayController::LaserFirePointerDown() {
    if (pc) setActive(pc->laserFire, true);
}

void GamePlayController::LaserFirePointerUp() {
    if (pc) setActive(pc->laserFire, false);
}

// The reward buttons' ads are the ad dispatcher's business.
void GamePlayController::DoubleReward() {}
void GamePlayController::Show_RewardedInterstitial() {}
void GamePlayController::Show_OtherAd() {}

}  // namespace mb::game
