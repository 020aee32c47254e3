/*
 * Builds the two state graphs that drive the player, one for fists and one for the pistol, and
 * hands both out as one shared pair. Each builder declares the common parameters, adds the common
 * locomotion, then adds its own action states. States, parameters and transitions are tied
 * together by their strings, so a renamed one must change everywhere it is used.
 */
#include "game/cast/PlayerAnimators.h"

#include "game/cast/ClipGraph.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace mb::game {

namespace {

using Cond = TransitionCondition;
using cast::clip;
using cast::go;
using cast::Timed;
using Clip = std::shared_ptr<AnimationClip>;

void declareParameters(StateMachine& c) {
    for (const char* f : {"Forward", "Turn", "Jump"}) c.addFloat(f);
    // Starts true because the Jump transition from any state fires on a false OnGround, which
    // would otherwise hold before the game first writes the parameter.
    c.addBool("OnGround", true);
    for (const char* b : {"Crouch", "Wall", "isSprint", "Shoot", "Reload", "hit1", "hit2", "hit3"})
        c.addBool(b);
}

// The states an action may start from. Crouch, Jump and Climb are absent, so a blow, shot or
// reload has no direct way in from them.
const char* const kMoving[] = {"Idle", "Walk", "Run", "Sprint"};

// Walking, running, sprinting, crouching, jumping and climbing: the same in both machines.
void addLocomotion(StateMachine& c) {
    c.addState("Idle", clip("Idle", 2.0f, true));
    c.addState("Walk", clip("Walk", 1.0f, true));
    c.addState("Run", clip("Run", 0.7f, true));
    c.addState("Sprint", clip("Sprint", 0.5f, true));
    c.addState("Crouch", clip("Crouch", 1.0f, true));
    c.addState("Jump", clip("Jump", 0.8f, false));
    c.addState("Climb", clip("Climb", 1.0f, true));
    c.setDefaultState("Idle");

    // A wall first: the climbing pose wins over being off the ground.
    go(c, std::string(StateMachine::AnyState), "Climb", {Cond::isTrue("Wall")});
    // Wall is tested here too, so that off the ground on a wall only the Climb condition holds.
    go(c, std::string(StateMachine::AnyState), "Jump", {Cond::isFalse("OnGround"), Cond::isFalse("Wall")});
    go(c, "Climb", "Idle", {Cond::isFalse("Wall")});
    go(c, "Jump", "Idle", {Cond::isTrue("OnGround")});

    // Speed moves one state at a time: with Forward at 0.8, Idle goes to Walk first and Walk then
    // goes to Run.
    go(c, "Idle", "Walk", {Cond::greater("Forward", 0.1f)});
    go(c, "Walk", "Idle", {Cond::less("Forward", 0.1f)});
    go(c, "Walk", "Run", {Cond::greater("Forward", 0.6f)});
    go(c, "Run", "Walk", {Cond::less("Forward", 0.6f)});
    go(c, "Run", "Sprint", {Cond::isTrue("isSprint")});
    // Sprint has no exit on Forward. It falls back to Run when isSprint clears, and the slower
    // steps follow from there.
    go(c, "Sprint", "Run", {Cond::isFalse("isSprint")});
    for (const char* from : {"Idle", "Walk", "Run"}) go(c, from, "Crouch", {Cond::isTrue("Crouch")});
    go(c, "Crouch", "Idle", {Cond::isFalse("Crouch")});
}

std::shared_ptr<const StateMachine> buildCombat() {
    auto c = std::make_shared<StateMachine>("CombatAnimator");
    declareParameters(*c);
    addLocomotion(*c);
    c->addState("Punch1", clip("Punch1", 0.6f, false,
                               {{0.15f, "RHC_On"}, {0.32f, "RHC_Off"}, {0.40f, "ActiveCounter"}}));
    c->addState("Punch2", clip("Punch2", 0.6f, false,
                               {{0.15f, "LHC_On"}, {0.32f, "LHC_Off"}, {0.40f, "ActiveCounter"}}));
    c->addState("Punch3", clip("Punch3", 0.7f, false,
                               {{0.20f, "RHC_On"}, {0.40f, "RHC_Off"}, {0.50f, "ActiveCounter"}}));
    c->addState("Kick",
                clip("Kick", 0.8f, false,
                     {{0.25f, "LegColliderOn"}, {0.50f, "LegColliderOff"}, {0.60f, "ActiveCounter"}}));
    // Three states with the same stance, kept apart so that each one marks how far the combo got
    // and has its own next blow and its own exit.
    for (const char* guard : {"Guard1", "Guard2", "Guard3"}) c->addState(guard, clip("Guard", 1.0f, true));

    for (const char* from : kMoving) go(*c, from, "Punch1", {Cond::isTrue("hit1")});
    // Each blow goes on to the next one pressed in time, or waits on guard; the guard drops when
    // the combo times out and clears its bool.
    go(*c, "Punch1", "Punch2", {Cond::isTrue("hit2")}, true);
    go(*c, "Punch1", "Guard1", {}, true);
    go(*c, "Guard1", "Punch2", {Cond::isTrue("hit2")});
    // Each guard watches the bool of the blow before it, so Guard1 lasts while hit1 stays set and
    // hit2 is not.
    go(*c, "Guard1", "Idle", {Cond::isFalse("hit1")});
    go(*c, "Punch2", "Punch3", {Cond::isTrue("hit3")}, true);
    go(*c, "Punch2", "Guard2", {}, true);
    go(*c, "Guard2", "Punch3", {Cond::isTrue("hit3")});
    go(*c, "Guard2", "Idle", {Cond::isFalse("hit2")});
    // No condition, so the kick follows the third press without a fourth.
    go(*c, "Punch3", "Kick", {}, true);  // the finisher
    go(*c, "Kick", "Guard3", {}, true);
    go(*c, "Guard3", "Idle", {Cond::isFalse("hit3")});
    return c;
}

std::shared_ptr<const StateMachine> buildShooting() {
    auto c = std::make_shared<StateMachine>("ShootingAnimator");
    declareParameters(*c);
    addLocomotion(*c);
    c->addState("Shoot",
                clip("Shoot", 0.3f, false, {{0.0f, "Muzzle_On"}, {0.10f, "Muzzle_Off"}, {0.30f, "ReShoot"}}));
    c->addState("Reload", clip("Reload", 2.0f, false,
                               {{0.30f, "PistolOff"}, {1.60f, "PistolOn"}, {2.0f, "ReloadComplete"}}));
    for (const char* from : kMoving) {
        go(*c, from, "Shoot", {Cond::isTrue("Shoot")});
        go(*c, from, "Reload", {Cond::isTrue("Reload")});
    }
    // A reload can cut into shooting, but the way back leads through Idle, from where a Shoot that
    // is still set starts the next shot.
    go(*c, "Shoot", "Reload", {Cond::isTrue("Reload")});
    go(*c, "Shoot", "Idle", {Cond::isFalse("Shoot")});
    go(*c, "Reload", "Idle", {Cond::isFalse("Reload")});
    return c;
}

}  // namespace

const PlayerAnimators& playerAnimators() {
    // Built on the first call, which C++ runs once even when several threads arrive together.
    static const PlayerAnimators animators{buildCombat(), buildShooting()};
    return animators;
}

}  // namespace mb::game
