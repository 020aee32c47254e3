#pragma once
// The turning rule that enemies and traffic cars share: face the horizontal part of the way to a
// point, approached by spherical interpolation with factor 5 x the frame's duration; a waypoint
// counts as reached when it is closer than 2.5 units.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mb::game {

inline constexpr float kWaypointReachedDistance = 2.5f;
inline constexpr float kTurnRate = 5.0f;  // slerp factor per second of frame time

// The heading that looks along the horizontal part of the direction from `from` to `to`. The
// direction is normalised first and counts as zero when its length is 0.00001 or less; a zero
// direction (or one straight up or down) gives the identity heading, as a look rotation of zero does.
glm::quat HeadingToward(const glm::vec3& from, const glm::vec3& to);

// One frame of turning: from `current` toward HeadingToward(from, to) by the factor
// kTurnRate x frameDuration (clamped to 0..1, so a long frame turns at most all the way).
glm::quat TurnTowardPoint(const glm::quat& current, const glm::vec3& from, const glm::vec3& to,
                          float frameDuration);

// Straight-line 3D distance below kWaypointReachedDistance.
bool WaypointReached(const glm::vec3& position, const glm::vec3& waypoint);

}  // namespace mb::game
