/*
 * Builds the state graph that drives an enemy's movement and attack clips. Speed moves it between
 * idle, walk and run one step at a time, while the punch flag leads from any of these into an
 * alternating punch and kick. No transition enters Hit or Die: other code has to play them by
 * name.
 */
#include "game/cast/EnemyAnimators.h"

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

// Both thresholds are tested with strict comparisons in each direction, so a speed exactly on one
// keeps the current state.
constexpr float kWalkFrom = 0.1f;
constexpr float kRunFrom = 2.2f;

std::shared_ptr<const StateMachine> build() {
    auto c = std::make_shared<StateMachine>("EnemyAnimator");
    c->addFloat("Speed");
    c->addBool("punch");

    c->addState("Idle", clip("Idle", 2.0f, true));
    c->addState("Walk", clip("Walk", 1.0f, true));
    c->addState("Run", clip("Run", 0.7f, true));
    c->addState("Punch", clip("Punch", 1.0f, false, {{0.35f, "HandColliderOn"}, {0.55f, "HandColliderOff"}}));
    c->addState("Kick", clip("Kick", 1.2f, false, {{0.45f, "LegColliderOn"}, {0.70f, "LegColliderOff"}}));
    c->addState("Hit", clip("Hit", 0.4f, false, {{0.0f, "HandColliderOff"}, {0.0f, "LegColliderOff"}}));
    c->addState("Die", clip("Die", 1.6f, false, {{0.0f, "HandColliderOff"}, {0.0f, "LegColliderOff"}}));
    c->setDefaultState("Idle");

    // The attack first: an enemy in range punches whether it still moves or not.
    for (const char* from : {"Idle", "Walk", "Run"}) go(*c, from, "Punch", {Cond::isTrue("punch")});
    go(*c, "Idle", "Walk", {Cond::greater("Speed", kWalkFrom)});
    go(*c, "Walk", "Idle", {Cond::less("Speed", kWalkFrom)});
    go(*c, "Walk", "Run", {Cond::greater("Speed", kRunFrom)});
    go(*c, "Run", "Walk", {Cond::less("Speed", kRunFrom)});

    // At the clip's end with punch still set, this transition and the unconditional one to Idle
    // both qualify, so the conditional one is listed first here and in the pairs below.
    go(*c, "Punch", "Kick", {Cond::isTrue("punch")}, true);
    go(*c, "Punch", "Idle", {}, true);
    go(*c, "Kick", "Punch", {Cond::isTrue("punch")}, true);
    go(*c, "Kick", "Idle", {}, true);
    go(*c, "Hit", "Punch", {Cond::isTrue("punch")}, true);
    go(*c, "Hit", "Idle", {}, true);
    return c;
}

}  // namespace

const std::shared_ptr<const StateMachine>& enemyAnimator() {
    static const std::shared_ptr<const StateMachine> machine = build();
    return machine;
}

}  // namespace mb::game
