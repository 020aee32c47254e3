/*
 * Rebuilds the local pose every frame from the position stored at start, so bobbing never adds up
 * to drift.
 */
#include "game/play/PickupSpin.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace mb::game {

MB_METHODS(PickupSpin, Component) {}

void PickupSpin::onStart() {
    rest_ = transform()->localPosition();
}

void PickupSpin::onFrame() {
    const float dt = Time::frameDuration();
    yaw_ = std::fmod(yaw_ + degreesPerSecond * dt, 360.0f);
    // Wrapped to stay small; at period 1.6, clock 0.4 gives the full height. A period of zero
    // disables bobbing.
    clock_ = bobPeriod > 0.0f ? std::fmod(clock_ + dt, bobPeriod) : 0.0f;
    const float bob =
        bobPeriod > 0.0f ? bobHeight * std::sin(clock_ / bobPeriod * glm::two_pi<float>()) : 0.0f;
    transform()->setLocalRotation(euler(0.0f, yaw_, 0.0f));
    transform()->setLocalPosition(rest_ + glm::vec3(0.0f, bob, 0.0f));
}

}  // namespace mb::game
