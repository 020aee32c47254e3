/*
 * Follows the tagged target from behind and above, jumping into place on activation and easing
 * after that.
 */
#include "game/play/VehicleCamera.h"

#include "engine/core/Time.h"

#include <algorithm>

namespace mb::game {

MB_METHODS(VehicleCamera, Component) {}

void VehicleCamera::onActivate() {
    // The target is looked up only here, so the tag must be on the right object before the camera
    // is activated.
    target = SceneObject::findWithTag("Player");
    snap_ = true;
}

glm::vec3 VehicleCamera::wanted() const {
    const Transform& car = target->transform();
    glm::vec3 back = car.forward();
    back.y = 0.0f;
    // Flattening keeps slopes from tilting the offset; a car pointing straight up leaves no
    // heading, so +z stands in.
    back = glm::length(back) > 1e-4f ? glm::normalize(back) : glm::vec3(0, 0, 1);
    return car.position() - back * distance + glm::vec3(0.0f, height, 0.0f);
}

void VehicleCamera::onLateFrame() {
    if (!target) return;
    Transform& self = *transform();
    const glm::vec3 goal = wanted();
    // Capped at 1 so a long frame cannot overshoot: speed 4 over 0.02 s covers 8% of the gap.
    const float share = snap_ ? 1.0f : std::min(followSpeed * Time::frameDuration(), 1.0f);
    snap_ = false;
    self.setPosition(self.position() + (goal - self.position()) * share);
    const Transform& car = target->transform();
    const glm::vec3 look = car.position() + car.forward() * lookAhead + glm::vec3(0.0f, 1.0f, 0.0f);
    // A near-zero direction gives no usable rotation, so the old one stays.
    if (glm::length(look - self.position()) > 1e-3f) self.setRotation(lookRotation(look - self.position()));
}

}  // namespace mb::game
