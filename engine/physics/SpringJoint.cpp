#include "engine/physics/SpringJoint.h"

#include "engine/physics/PhysicsSystem.h"

namespace mb {

MB_METHODS(SpringJoint, Component) {}

// The world joint is made at the next fixed step, from the fields as they are then.
void SpringJoint::onActivate() {
    PhysicsSystem::get().add(*this);
}

void SpringJoint::onDeactivate() {
    if (PhysicsSystem* physics = PhysicsSystem::find()) physics->remove(*this);
}

}  // namespace mb
