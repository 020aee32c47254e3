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
    closedRotation = transform()->localRotation();
}

void CityDoorSwing::onFrame() {
    if (!animator_) return;
    const float target = animator_->isInState("Open") ? openAngle : 0.0f;
    const float rate = std::abs(openAngle) / std::max(swingSeconds, 0.01f);
    const float step = rate * Time::frameDuration();
    // A door at rest is left alone: a turned transform is a moved collider for the physics to sync,
    // and a city has hundreds of doors.
    if (angle_ == target) return;
    angle_ += std::clamp(target - angle_, -step, step);
    transform()->setLocalRotation(closedRotation * glm::angleAxis(glm::radians(angle_), glm::vec3(0, 1, 0)));
}

}  // namespace mb::game
