/*
 * Works out headings and eased turns from the arguments alone and keeps no state, so a caller
 * stores the returned rotation and passes it back as `current` on the next frame.
 */
#include "game/actors/Steering.h"

#include "engine/core/Transform.h"

#include <algorithm>

namespace mb::game {

glm::quat HeadingToward(const glm::vec3& from, const glm::vec3& to) {
    glm::vec3 d = to - from;
    const float length = glm::length(d);
    d = length > 0.00001f ? d / length : glm::vec3(0.0f);
    return lookRotation(glm::vec3(d.x, 0.0f, d.z));
}

glm::quat TurnTowardPoint(const glm::quat& current, const glm::vec3& from, const glm::vec3& to,
                          float frameDuration) {
    // A frame of 0.02 s gives 0.1; one of 0.25 s gives 1.25, clamped to 1 so the turn cannot
    // overshoot.
    const float t = std::clamp(kTurnRate * frameDuration, 0.0f, 1.0f);
    return glm::normalize(glm::slerp(current, HeadingToward(from, to), t));
}

bool WaypointReached(const glm::vec3& position, const glm::vec3& waypoint) {
    return glm::distance(position, waypoint) < kWaypointReachedDistance;
}

}  // namespace mb::game
