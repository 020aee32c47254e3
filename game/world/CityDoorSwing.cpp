/*
 * Turns a door's leaf at a steady speed towards the angle that fits its animator's state. onWake
 * hands the animator a callback to stateChanged, which notes the new state and switches a resting
 * door back on. onFrame then moves the leaf a step each frame and calls rest on arrival.
 */
#include "game/world/CityDoorSwing.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace mb::game {

MB_METHODS(CityDoorSwing, Component) {}

std::shared_ptr<const StateMachine> CityDoorSwing::controller() {
    static const std::shared_ptr<const StateMachine> shared = [] {
        auto c = std::make_shared<StateMachine>("CityDoor");
        c->addBool("InsideOpen");
        c->addState("Closed", std::make_shared<AnimationClip>("DoorClosed", 0.6f));
        c->addState("Open", std::make_shared<AnimationClip>("DoorOpening", 0.6f));
        c->addTransition({"Closed", "Open", {TransitionCondition::isTrue("InsideOpen")}});
        c->addTransition({"Open", "Closed", {TransitionCondition::isFalse("InsideOpen")}});
        return c;
    }();
    return shared;
}

void CityDoorSwing::onWake() {
    animator_ = component<Animator>();
    // Swings are measured from the rotation the door has at this moment, so it must be placed
    // before it wakes.
    closedRotation = transform()->localRotation();
    if (!animator_) return;
    open_ = animator_->isInState("Open");
    animator_->watchState([door = Ref<CityDoorSwing>(this)] {
        if (CityDoorSwing* d = door.get()) d->stateChanged();
    });
}

void CityDoorSwing::stateChanged() {
    open_ = animator_ && animator_->isInState("Open");
    if (!resting_) return;
    resting_ = false;
    setEnabled(true);
}

void CityDoorSwing::rest() {
    resting_ = true;
    setEnabled(false);
}

void CityDoorSwing::onFrame() {
    if (!animator_) return rest();  // nothing will ever move it
    const float target = open_ ? openAngle : 0.0f;
    // By default 95 degrees in 0.6 s, about 158 degrees a second; the floor of 0.01 avoids
    // dividing by zero.
    const float rate = std::abs(openAngle) / std::max(swingSeconds, 0.01f);
    const float step = rate * Time::frameDuration();
    // A door at rest is left alone: a turned transform is a moved collider for the physics to sync.
    if (angle_ != target) {
        // The last step is cut to what is left, so the leaf does not overshoot.
        angle_ += std::clamp(target - angle_, -step, step);
        transform()->setLocalRotation(closedRotation * glm::angleAxis(glm::radians(angle_), glm::vec3(0, 1, 0)));
    }
    if (angle_ == target) rest();
}

}  // namespace mb::game
