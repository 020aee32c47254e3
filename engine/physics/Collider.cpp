/*
 * Reports a collider's comings, goings and value changes to the PhysicsSystem, and resolves the
 * other side of a contact from its collider when asked.
 */
#include "engine/physics/Collider.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"

namespace mb {

MB_METHODS(Collider, Component) {}

RigidBody* Collider::attachedRigidbody() const {
    return PhysicsSystem::attachmentOf(*this);
}

void Collider::onActivate() {
    PhysicsSystem::get().add(*this);
}

// Several values set before the next sync put the collider in the system's list just once.
void Collider::markChanged() {
    if (slot_ == SIZE_MAX || synced_.changed) return;  // out of the world: it is read when it comes in
    if (PhysicsSystem* physics = PhysicsSystem::find()) physics->changed(*this);
}

// find() may give null, in which case there is nothing to leave.
void Collider::onDeactivate() {
    if (PhysicsSystem* physics = PhysicsSystem::find()) physics->remove(*this);
}

RigidBody* Collision::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

SceneObject* Collision::sceneObject() const {
    return collider ? collider->sceneObject() : nullptr;
}

Transform* Collision::transform() const {
    if (RigidBody* r = rigidbody()) return r->transform();
    return collider ? collider->transform() : nullptr;
}

}  // namespace mb
