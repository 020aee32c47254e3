#include "engine/physics/RigidBody.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsSystem.h"

namespace mb {

MB_METHODS(RigidBody, Component) {}

namespace {
// While game time stands still no physics step runs, so a push asked for on every paused frame would
// wait and then act all at once on resume. A paused world takes no pushes.
bool paused() {
    return Engine::exists() && Engine::current().time().timeScale == 0.0f;
}
}  // namespace

void RigidBody::onActivate() {
    PhysicsSystem::get().add(*this);
}

void RigidBody::onDeactivate() {
    if (PhysicsSystem* physics = PhysicsSystem::find()) physics->remove(*this);
}

// The body to push, with the rigid body's fields applied first; empty when it is not in the world.
BodyId RigidBody::bodyFor(PhysicsSystem*& physics) {
    physics = synced_.system;
    return physics ? physics->syncNow(*this) : BodyId{};
}

void RigidBody::addForce(const glm::vec3& force, ForceMode mode) {
    if (paused()) return;
    PhysicsSystem* physics;
    BodyId b = bodyFor(physics);
    if (!b.valid()) {
        // In the world but between bodies (its collider just changed): the force waits for the next one.
        if (slot_ != SIZE_MAX) pending_.push_back({PendingForce::Kind::Force, force, glm::vec3(0.0f), mode});
        return;
    }
    if (physics->world().addForce(b, force, mode)) velocity = synced_.velocity = physics->world().velocity(b);
}

void RigidBody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    if (paused()) return;
    PhysicsSystem* physics;
    BodyId b = bodyFor(physics);
    if (!b.valid()) {
        if (slot_ != SIZE_MAX) pending_.push_back({PendingForce::Kind::ForceAt, force, worldPoint, mode});
        return;
    }
    if (physics->world().addForceAtPosition(b, force, worldPoint, mode)) {
        velocity = synced_.velocity = physics->world().velocity(b);
        angularVelocity = synced_.angularVelocity = physics->world().angularVelocity(b);
    }
}

void RigidBody::addTorque(const glm::vec3& torque, ForceMode mode) {
    if (paused()) return;
    PhysicsSystem* physics;
    BodyId b = bodyFor(physics);
    if (!b.valid()) {
        if (slot_ != SIZE_MAX)
            pending_.push_back({PendingForce::Kind::Torque, torque, glm::vec3(0.0f), mode});
        return;
    }
    if (physics->world().addTorque(b, torque, mode))
        angularVelocity = synced_.angularVelocity = physics->world().angularVelocity(b);
}

void RigidBody::movePosition(const glm::vec3& position) {
    transform()->setPosition(position);
}

void RigidBody::moveRotation(const glm::quat& rotation) {
    transform()->setRotation(rotation);
}

glm::vec3 RigidBody::getPointVelocity(const glm::vec3& worldPoint) const {
    PhysicsSystem* physics = synced_.system;
    if (!physics || !synced_.body.valid()) return glm::vec3(0.0f);
    return physics->world().pointVelocity(synced_.body, worldPoint);
}

bool RigidBody::isSleeping() const {
    PhysicsSystem* physics = synced_.system;
    return physics && synced_.body.valid() && physics->world().isSleeping(synced_.body);
}

void RigidBody::wakeUp() {
    if (PhysicsSystem* physics = synced_.system; physics && synced_.body.valid())
        physics->world().wakeUp(synced_.body);
}

}  // namespace mb
