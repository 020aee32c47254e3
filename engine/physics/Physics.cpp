/*
 * A static front for game code over the PhysicsSystem, which does the ray casts and holds the
 * settings. A hit stores only the collider and the geometry; its rigid body, transform and object
 * are looked up at the time of asking, so they give nullptr once the collider is gone.
 */
#include "engine/physics/Physics.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"

namespace mb {

RigidBody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

// A hit on a part of a compound object leads to the transform of the body that moves it, not to
// that of the child that was struck.
Transform* RaycastHit::transform() const {
    if (RigidBody* r = rigidbody()) return r->transform();
    return collider ? collider->transform() : nullptr;
}

SceneObject* RaycastHit::sceneObject() const {
    Transform* t = transform();
    return t ? t->sceneObject() : nullptr;
}

// On a miss `hit` is left as it was, so its fields mean something only after true is returned.
bool Physics::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask) {
    auto found = PhysicsSystem::get().raycast(origin, direction, maxDistance, layerMask);
    if (!found) return false;
    hit.collider = found->collider;
    hit.point = found->point;
    hit.normal = found->normal;
    hit.distance = found->distance;
    return true;
}

bool Physics::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      uint32_t layerMask) {
    return PhysicsSystem::get().raycast(origin, direction, maxDistance, layerMask).has_value();
}

void Physics::syncTransforms() {
    PhysicsSystem::get().syncTransforms();
}

glm::vec3 Physics::gravity() {
    return PhysicsSystem::get().world().gravity();
}
void Physics::setGravity(const glm::vec3& g) {
    PhysicsSystem::get().world().setGravity(g);
}
bool Physics::queriesHitTriggers() {
    return PhysicsSystem::get().queriesHitTriggers;
}
void Physics::setQueriesHitTriggers(bool on) {
    PhysicsSystem::get().queriesHitTriggers = on;
}

}  // namespace mb
