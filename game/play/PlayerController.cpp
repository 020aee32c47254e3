#include "game/play/PlayerController.h"

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/play/CurrentPlayer.h"
#include "game/play/FightingModeController.h"
#include "game/play/GamePlayController.h"
#include "game/play/SavedKeys.h"
#include "game/play/SoundController.h"

namespace mb::game {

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
constexpr float kHealthPack = 0.2f;

void setActive(const Ref<GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

SoundController* sound() {
    return SoundController::instance_.get();
}

void show(GameObject* button, bool on) {
    if (button) button->SetActive(on);
}

uint64_t contactKey(const Object& other) {
    return other.id().index | (uint64_t{other.id().generation} << 32);
}

}  // namespace

// ---------------------------------------------------------------- scene start

void PlayerController::Start() {
    gpc = Engine::current().FindObjectOfType<GamePlayController>();
    playerNo = keys::ReadSelectedPlayer();
    if (playerNo < 0 || static_cast<size_t>(playerNo) >= PlayersList.size() ||
        !PlayersList[static_cast<size_t>(playerNo)]) {
        Debug::LogError("PlayerController: character {} has no body in PlayersList ({} entries)", playerNo,
                        PlayersList.size());
        return;
    }
    GameObject& body = *PlayersList[static_cast<size_t>(playerNo)];
    body.SetActive(true);
    if (auto* parts = body.GetComponent<CurrentPlayer>()) {
        LeftArmCollider = parts->LHandCollider;
        RightArmCollider = parts->RHandCollider;
        pistol = parts->playerPiston;
        muzzleFlash = parts->muzleFlash;
        LegCollider = parts->LegCollider;
        laserFire = parts->laserLight;
    } else {
        Debug::LogError("PlayerController: body '{}' has no CurrentPlayer", body.name);
    }
    // One animator and one set of clips drive whichever body is shown.
    if (auto* animator = GetComponent<Animator>())
        if (auto* bodyAnimator = body.GetComponent<Animator>()) animator->avatar = bodyAnimator->avatar;
}

// ---------------------------------------------------------------- contacts

void PlayerController::OnDisable() {
    // An inactive character hears no exits; whatever it touched is met afresh when it comes back.
    touching_.clear();
}

void PlayerController::OnTriggerEnter(Collider& other) {
    if (++touching_[contactKey(other)] == 1) entered(*other.gameObject());
}

void PlayerController::OnTriggerExit(Collider& other) {
    auto it = touching_.find(contactKey(other));
    if (it == touching_.end()) return;
    if (--it->second > 0) return;
    touching_.erase(it);
    left(*other.gameObject());
}

void PlayerController::entered(GameObject& other) {
    Ref<GameObject> self(other);
    // Each test stands alone, in this order; an object carries one tag, so at most one applies.
    if (other.CompareTag("ManPlace")) {
        other.SetActive(false);
        if (SoundController* s = sound()) s->CheckPointSound();
    }
    if (other.CompareTag("DoorInside")) {
        doorObj = self;
        if (gpc) show(gpc->doorOpenButton.get(), true);
    }
    if (other.CompareTag("Drive")) {
        SelectVehicle = self;
        if (gpc) show(gpc->GetinBtn.get(), true);
        if (SoundController* s = sound()) s->CheckPointSound();
    }
    if (other.CompareTag("EnimyPunch")) {
        if (gpc) gpc->PlayerHealth(kEnemyBlow);
    }
    if (other.CompareTag("Health")) {
        pickUp(other);
        if (gpc && gpc->healthImg) gpc->healthImg->setFillAmount(gpc->healthImg->fillAmount() + kHealthPack);
    }
    if (other.CompareTag("Coin")) {
        pickUp(other);
        GamePlayController::collectCoins += 1;
        GamePlayController::checkTask = true;
        if (SoundController* s = sound()) s->DoorOpenPlay();
    }
    if (other.CompareTag("Diamond")) {
        pickUp(other);
        GamePlayController::collectDiamonds += 1;
        GamePlayController::checkTask = true;
        if (SoundController* s = sound()) s->CheckPointSound();
    }
    if (other.CompareTag("AI")) {
        if (auto* car = other.GetComponentInParent<TrafficVehicleAI>()) car->StopVehicle();
    }
}

void PlayerController::left(GameObject& other) {
    if (other.CompareTag("DoorInside") && gpc) show(gpc->doorOpenButton.get(), false);
    if (other.CompareTag("Drive") && gpc) show(gpc->GetinBtn.get(), false);
    if (other.CompareTag("AI"))
        if (auto* car = other.GetComponentInParent<TrafficVehicleAI>()) car->StartVehicle();
}

void PlayerController::pickUp(GameObject& pickup) {
    // The trigger is the child of the pickup's visible part; taking the parent takes it all.
    if (Transform* parent = pickup.transform().parent()) Object::Destroy(parent->gameObject());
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
    if (auto* animator = GetComponent<Animator>()) animator->SetBool("Shoot", false);
}

void PlayerController::ReloadComplete() {
    if (auto* animator = GetComponent<Animator>()) animator->SetBool("Reload", false);
}

void PlayerController::ActiveCounter() {
    FightingModeController::clickCounter = false;
}

}  // namespace mb::game
