/*
 * Swings a door in code, with the Animator supplying only the decision: its state picks the target
 * angle, and Update turns the transform towards it from the rotation Awake recorded.
 */
#include "game/scenes/CityDoorSwing.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace mb::game {

MB_METHODS(CityDoorSwing, Component) {}

std::shared_ptr<const AnimatorController> CityDoorSwing::controller() {
    // Built on the first call, then shared as const by the doors that ask for it.
    static const std::shared_ptr<const AnimatorController> shared = [] {
        auto c = std::make_shared<AnimatorController>("CityDoor");
        c->AddBool("InsideOpen");
        c->AddState("Closed", std::make_shared<AnimationClip>("DoorClosed", 0.6f));
        c->AddState("Open", std::make_shared<AnimationClip>("DoorOpening", 0.6f));
        c->AddTransition({"Closed", "Open", {AnimatorCondition::If("InsideOpen")}});
        c->AddTransition({"Open", "Closed", {AnimatorCondition::IfNot("InsideOpen")}});
        return c;
    }();
    return shared;
}

void CityDoorSwing::Awake() {
    animator_ = GetComponent<Animator>();
    closedRotation = transform()->localRotation();
}

void CityDoorSwing::Update() {
    if (!animator_) return;
    const float target = animator_->IsInState("Open") ? openAngle : 0.0f;
    // An openAngle of 90 over 0.6 s gives 150 degrees a second. The absolute value keeps step from
    // going negative, as clamp needs, and the 0.01 floor prevents a division by zero.
    const float rate = std::abs(openAngle) / std::max(swingSeconds, 0.01f);
    const float step = rate * Time::deltaTime();
    angle_ += std::clamp(target - angle_, -step, step);
    transform()->setLocalRotation(closedRotation * glm::angleAxis(glm::radians(angle_), glm::vec3(0, 1, 0)));
}

}  // namespace mb::game
