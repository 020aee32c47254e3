#pragma once
// Queries and settings of the physics world, for game code: ray casts and gravity.

#include "engine/core/Object.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <limits>

namespace mb {

class Collider;
class SceneObject;
class RigidBody;
class Transform;

struct RaycastHit {
    Ref<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;

    RigidBody* rigidbody() const;
    Transform* transform() const;    // the hit collider's rigid body's transform, else the collider's
    SceneObject* sceneObject() const;  // the object of transform()
};

struct Physics {
    static constexpr uint32_t IgnoreRaycastLayer = 2;
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << IgnoreRaycastLayer);
    static constexpr uint32_t AllLayers = 0xFFFFFFFFu;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // The nearest collider hit by a ray from `origin` along `direction` within `maxDistance`, on
    // a layer in `layerMask`. Colliders that contain the origin are skipped, and so are triggers
    // unless queriesHitTriggers() is on. Colliders are where the last fixed step left them (see
    // SyncTransforms). Bad input (zero or non-finite direction, non-finite origin, negative
    // distance) gives false and a warning.
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = Infinity, uint32_t layerMask = DefaultRaycastLayers);
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = Infinity,
                        uint32_t layerMask = DefaultRaycastLayers);

    // Copies every moved transform and changed collider into the world now rather than at the
    // next fixed step.
    static void syncTransforms();

    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& gravity);
    // Whether ray casts hit triggers (off unless turned on).
    static bool queriesHitTriggers();
    static void setQueriesHitTriggers(bool on);
};

}  // namespace mb
