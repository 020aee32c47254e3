/*
 * Turns presses into a combo held in two static fields, noOfClicks and clickCounter, and mirrors
 * it to the character's animator. AttackInput filters the button and calls OnClick, which advances
 * the combo; onFrame resets it on timeout. Being static, the count and the lock outlive a
 * component, and onStart does not reset them.
 */
#include "game/actors/FightingModeController.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "platform/character/CameraRig.h"
#include "platform/character/CharacterMotor.h"

namespace mb::game {

MB_METHODS(FightingModeController, Component) {
    table.add("OnClick", &FightingModeController::OnClick);
}
MB_METHODS(AttackInput, Component) {}

void FightingModeController::onStart() {
    tpc = Engine::current().findFirst<CharacterMotor>();
}

void FightingModeController::onFrame() {
    if (static_cast<float>(Time::time()) - lastClickedTime > maxComboDelay) {
        noOfClicks = 0;
        clickCounter = false;
        setHit("hit1", false);
        setHit("hit2", false);
        setHit("hit3", false);
    }
}

void FightingModeController::OnClick() {
    if (clickCounter) return;
    clickCounter = true;
    // Stamped past the lock check, so presses made while locked do not prolong the combo.
    lastClickedTime = static_cast<float>(Time::time());
    const int before = noOfClicks;
    noOfClicks += 1;
    if (before == 0) setHit("hit1", true);
    if (noOfClicks == 2) setHit("hit2", true);
    // Presses 1 and 2 set one bool each and the third sets all three; a fourth sets none but still
    // takes the lock and restarts the timeout.
    if (noOfClicks == 3) {
        setHit("hit3", true);
        setHit("hit1", true);
        setHit("hit2", true);
    }
}

void FightingModeController::setHit(const char* name, bool value) {
    if (CharacterMotor* character = tpc.get())
        if (Animator* animator = character->animator()) animator->setBool(name, value);
}

void AttackInput::onStart() {
    if (!fighting) fighting = Engine::current().findFirst<FightingModeController>();
    if (!rig) rig = Engine::current().findFirst<CameraRig>();
}

void AttackInput::onFrame() {
    if (!Input::getButtonDown(kButton) || Time::timeScale() == 0.0f) return;
    if (rig && rig->weaponActive) return;
    if (FightingModeController* f = fighting.get()) f->OnClick();
}

}  // namespace mb::game
