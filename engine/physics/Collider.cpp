#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace mb {

MB_METHODS(Collider, Component) {}

Rigidbody* Collider::attachedRigidbody() const {
    return PhysicsSystem::attachmentOf(*this);
}

void Collider::OnEnable() {
    PhysicsSystem::get().add(*this);
}

void Collider::OnDisable() {
    if (PhysicsSystem* physics = PhysicsSystem::find()) physics->remove(*this);
}

Rigidbody* Collision::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

GameObject* Collision::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}

Transform* Collision::transform() const {
    if (Rigidbody* r = rigidbody()) return r->transform();
    return collider ? collider->transform() : nullptr;
}

}  // namespace mb
