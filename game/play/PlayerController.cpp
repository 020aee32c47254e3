/*
 * Turns the character's trigger contacts and animation events into effects on the level. At scene
 * start the saved choice selects one body, and that body's parts become what the handlers switch
 * on and off. Trigger events are folded into one contact per owning object: its first overlapping
 * collider leads to entered(), its last one leaving leads to left(), and the object's tag decides
 * the effect. Results travel through gpc, which is checked for null at each use, and through
 * static signals that need no controller.
 */
#include "game/play/PlayerController.h"

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "game/actors/InputSystem.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/play/CurrentPlayer.h"
#include "game/actors/FightingModeController.h"
#include "game/play/GamePlayController.h"
#include "game/common/SavedKeys.h"
#include "game/common/SoundPlayer.h"
#include "game/common/SceneHelpers.h"

namespace mb::game {

// The level controller also calls the pistol and muzzle handlers directly, so changing them
// affects its mode switches and fire button as well as whatever finds them by name.
MB_METHODS(PlayerController, Component) {
    table.add("RHC_On", &PlayerController::RHC_On);
    table.add("RHC_Off", &PlayerController::RHC_Off);
    table.add("LHC_On", &PlayerController::LHC_On);
    table.add("LHC_Off", &PlayerController::LHC_Off);
    table.add("LegColliderOn", &PlayerController::LegColliderOn);
    table.add("LegColliderOff", &PlayerController::LegColliderOff);
    table.add("PistolOn", &PlayerController::PistolOn);
    table.add("PistolOff", &PlayerController::PistolOff);
    table.add("Muzzle_On", &PlayerController::Muzzle_On);
    table.add("Muzzle_Off", &PlayerController::Muzzle_Off);
    table.add("ReShoot", &PlayerController::ReShoot);
    table.add("ReloadComplete", &PlayerController::ReloadComplete);
    table.add("ActiveCounter", &PlayerController::ActiveCounter);
}

namespace {

constexpr float kEnemyBlow = 0.01f;
// Added to the health bar's fill fraction: a bar at 0.5 goes to 0.7.
constexpr float kHealthPack = 0.2f;

SoundPlayer* sound() {
    return SoundPlayer::instance_.get();
}

void show(SceneObject* button, bool on) {
    if (button) button->setActive(on);
}

uint64_t contactKey(const Object& other) {
    // The generation fills the upper half, so an object that reuses a freed index does not inherit
    // the old one's contact count.
    return other.id().index | (uint64_t{other.id().generation} << 32);
}

// What a collider belongs to for the character: a car (its body and its get-in zone), a traffic car
// (its body and its sensor), else the collider's own object. One contact per owner.
SceneObject& owner(Collider& other) {
    // The car test comes first and wins if both components are found. Tags are later read from the
    // object returned here, so a tag set only on a car's child collider has no effect.
    if (auto* car = other.componentInParent<InputSystem>()) return *car->sceneObject();
    if (auto* traffic = other.componentInParent<TrafficVehicleAI>()) return *traffic->sceneObject();
    return *other.sceneObject();
}

}  // namespace

// ---------------------------------------------------------------- scene start

void PlayerController::onStart() {
    gpc = Engine::current().findFirst<GamePlayController>();
    playerNo = keys::ReadSelectedPlayer();
    // The negative test must precede the cast, which would turn -1 into a huge index. On this
    // early return gpc is already set, so contacts still reach the level, but no body parts have
    // been collected.
    if (playerNo < 0 || static_cast<size_t>(playerNo) >= PlayersList.size() ||
        !PlayersList[static_cast<size_t>(playerNo)]) {
        log::error("PlayerController: character {} has no body in PlayersList ({} entries)", playerNo,
                        PlayersList.size());
        return;
    }
    SceneObject& body = *PlayersList[static_cast<size_t>(playerNo)];
    body.setActive(true);
    // Each body carries its own colliders, pistol and laser, so the references are taken from the
    // chosen one.
    if (auto* parts = body.component<CurrentPlayer>()) {
        LeftArmCollider = parts->LHandCollider;
        RightArmCollider = parts->RHandCollider;
        pistol = parts->playerPiston;
        muzzleFlash = parts->muzleFlash;
        LegCollider = parts->LegCollider;
        laserFire = parts->laserLight;
    } else {
        log::error("PlayerController: body '{}' has no CurrentPlayer", body.name);
    }
    // One animator and one set of clips drive whichever body is shown.
    if (auto* animator = component<Animator>())
        if (auto* bodyAnimator = body.component<Animator>()) animator->avatar = bodyAnimator->avatar;
}

// ---------------------------------------------------------------- contacts

void PlayerController::onDeactivate() {
    // An inactive character hears no exits; whatever it touched is met afresh when it comes back.
    touching_.clear();
}

void PlayerController::onTriggerBegin(Collider& other) {
    SceneObject& o = owner(other);
    // Touching a car's body and its get-in zone counts to 2, but entered() runs only at 1. Leaving
    // one brings the count to 1 and changes nothing; leaving the other reaches 0 and runs left().
    if (++touching_[contactKey(o)] == 1) entered(o);
}

void PlayerController::onTriggerEnd(Collider& other) {
    SceneObject& o = owner(other);
    auto it = touching_.find(contactKey(o));
    // An exit can arrive without a counted entry, since deactivation clears the map; it is ignored
    // rather than counted below zero.
    if (it == touching_.end()) return;
    if (--it->second > 0) return;
    touching_.erase(it);
    left(o);
}

void PlayerController::entered(SceneObject& other) {
    Ref<SceneObject> self(other);
    // Each test stands alone, in this order; an object carries one tag, so at most one applies.
    if (other.hasTag("ManPlace")) {
        other.setActive(false);
        if (SoundPlayer* s = sound()) s->CheckPointSound();
    }
    if (other.hasTag("DoorInside")) {
        doorObj = self;
        if (gpc) show(gpc->doorOpenButton.get(), true);
    }
    if (other.hasTag("Drive")) {
        // The controller's selectedCar() reads this for getting in, getting out and respawning, so
        // it has to outlast the contact itself.
        SelectVehicle = self;
        if (gpc) show(gpc->GetinBtn.get(), true);
        if (SoundPlayer* s = sound()) s->CheckPointSound();
    }
    if (other.hasTag("EnimyPunch")) {
        if (gpc) gpc->PlayerHealth(kEnemyBlow);
    }
    if (other.hasTag("Health")) {
        pickUp(other);
        // The image's fill is changed directly here, whereas a blow goes through PlayerHealth().
        if (gpc && gpc->healthImg) gpc->healthImg->setFillAmount(gpc->healthImg->fillAmount() + kHealthPack);
    }
    if (other.hasTag("Coin")) {
        pickUp(other);
        // The count and the flag are static, so a coin registers even when no controller was
        // found.
        GamePlayController::collectCoins += 1;
        GamePlayController::checkTask = true;
        if (SoundPlayer* s = sound()) s->DoorOpenPlay();
    }
    if (other.hasTag("Diamond")) {
        pickUp(other);
        GamePlayController::collectDiamonds += 1;
        GamePlayController::checkTask = true;
        if (SoundPlayer* s = sound()) s->CheckPointSound();
    }
    if (other.hasTag("AI")) {
        // Stopping is paired with StartVehicle() in left(). Because contacts are counted per
        // owner, the car is told to start only after both its body and its sensor are clear of the
        // character.
        if (auto* car = other.componentInParent<TrafficVehicleAI>()) car->StopVehicle();
    }
}

void PlayerController::left(SceneObject& other) {
    // Only the buttons are withdrawn; doorObj and SelectVehicle keep their last values.
    if (other.hasTag("DoorInside") && gpc) show(gpc->doorOpenButton.get(), false);
    if (other.hasTag("Drive") && gpc) show(gpc->GetinBtn.get(), false);
    if (other.hasTag("AI"))
        if (auto* car = other.componentInParent<TrafficVehicleAI>()) car->StartVehicle();
}

void PlayerController::pickUp(SceneObject& pickup) {
    // The trigger is the child of the pickup's visible part; taking the parent takes it all.
    if (Transform* parent = pickup.transform().parent()) Object::destroy(parent->sceneObject());
}

// ---------------------------------------------------------------- animation events

void PlayerController::RHC_On() {
    setActive(RightArmCollider, true);
}
void PlayerController::RHC_Off() {
    setActive(RightArmCollider, false);
}
void PlayerController::LHC_On() {
    setActive(LeftArmCollider, true);
}
void PlayerController::LHC_Off() {
    setActive(LeftArmCollider, false);
}
void PlayerController::LegColliderOn() {
    setActive(LegCollider, true);
}
void PlayerController::LegColliderOff() {
    setActive(LegCollider, false);
}
void PlayerController::PistolOn() {
    setActive(pistol, true);
}
void PlayerController::PistolOff() {
    setActive(pistol, false);
}
void PlayerController::Muzzle_On() {
    setActive(muzzleFlash, true);
}
void PlayerController::Muzzle_Off() {
    setActive(muzzleFlash, false);
}

void PlayerController::ReShoot() {
    // OnShootDown() sets this flag and OnShootUp() only hides the flash, so the release of the
    // button does not clear it.
    if (auto* animator = component<Animator>()) animator->setBool("Shoot", false);
}

void PlayerController::ReloadComplete() {
    // Ends the animation flag only. The rounds are refilled by the controller's own two-second
    // routine, which does not wait for this call.
    if (auto* animator = component<Animator>()) animator->setBool("Reload", false);
}

void PlayerController::ActiveCounter() {
    FightingModeController::clickCounter = false;
}

}  // namespace mb::game
