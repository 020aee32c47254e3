// The body interface of PhysicsWorld: bodies, their fields, poses, velocities and forces.

#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace mb {

// Bad input is handled in two ways. A pose or shape that cannot be used refuses the body and
// returns an empty id; a bad mass, layer, friction, restitution or damping is replaced by a usable
// value and the body is still made.
BodyId PhysicsWorld::createBody(const BodyDesc& desc) {
    Impl& w = *impl_;
    if (!finite(desc.position)) {
        logger().warn("physics: body refused, its position is not finite");
        return {};
    }
    auto rotation = cleanRotation(desc.rotation);
    if (!rotation) {
        logger().warn("physics: body refused, its rotation is not a finite non-zero quaternion");
        return {};
    }
    // When there are parts they decide the shape, and desc.shape is not looked at.
    auto shape = desc.parts.empty() ? buildShape(desc.shape) : buildParts(desc.parts);
    if (!shape) return {};

    auto body = std::make_unique<Body>();
    body->type = desc.type;
    if (shape->hasMesh && desc.type == BodyType::Dynamic) {
        logger().warn("physics: a mesh cannot be dynamic; the body is kinematic");
        body->type = BodyType::Kinematic;
    }
    body->mass = desc.mass;
    if (!finite(desc.mass) || desc.mass <= 0.0f) {
        logger().warn("physics: mass {} is not a positive number; 1 is used", desc.mass);
        body->mass = 1.0f;
    }
    body->layer = desc.layer;
    if (desc.layer < 0 || desc.layer > 31) {
        logger().warn("physics: layer {} is outside 0..31; 0 is used", desc.layer);
        body->layer = 0;
    }
    body->setParts(desc.parts);
    body->trigger = desc.trigger;
    if (desc.trigger && !desc.parts.empty()) {
        logger().warn("physics: a body made of parts cannot be a trigger; it is solid");
        body->trigger = false;
    }
    body->enabled = desc.enabled;
    body->useGravity = desc.useGravity;
    body->userId = desc.userId;
    body->group = desc.group;
    body->collides = desc.collides;
    body->shape = std::move(shape);

    // Bullet gets mass 0 and no motion state here. The real mass stays in Body, and poses are read
    // from and written to the body's world transform directly.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, body->shape->get());
    info.m_startWorldTransform = btTransform(bt(*rotation), bt(desc.position));
    // Out-of-range values are clamped and non-finite ones take a default: restitution 1.5 becomes
    // 1, while NaN becomes 0.
    info.m_friction = finite(desc.friction) ? std::max(0.0f, desc.friction) : 0.6f;
    info.m_restitution = finite(desc.restitution) ? std::clamp(desc.restitution, 0.0f, 1.0f) : 0.0f;
    info.m_linearDamping = finite(desc.linearDamping) ? std::clamp(desc.linearDamping, 0.0f, 1.0f) : 0.0f;
    info.m_angularDamping = finite(desc.angularDamping) ? std::clamp(desc.angularDamping, 0.0f, 1.0f) : 0.05f;
    body->rb = std::make_unique<btRigidBody>(info);
    body->rb->setUserIndex(kOwnTag);
    // The pointer stays good when the unique_ptr moves into the slot below and when the slot list
    // grows, because the Body itself does not move.
    body->rb->setUserPointer(body.get());

    uint32_t slot;
    // Slots of destroyed bodies are used again before the list grows; slots and generations grow
    // together so that one index serves both.
    if (!w.freeSlots.empty()) {
        slot = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(w.slots.size());
        w.slots.emplace_back();
        w.generations.push_back(0);
    }
    // Indices start at 1, so no body gets index 0. The generation rises with each use of a slot:
    // slot 3 gives {4, 1} first and {4, 2} after reuse, so an old id does not equal the new one.
    body->id = BodyId{slot + 1, ++w.generations[slot]};
    // Taken before the move, which leaves `body` empty.
    Body& b = *body;
    w.slots[slot] = std::move(body);
    ++w.liveBodies;
    // The flags go on first, so the body is set up by the time it enters the world.
    w.applyFlags(b);
    w.addToWorld(b);
    return b.id;
}

// Everything that refers to the body is undone while it still exists: its contacts, its place in
// the world, then its joints. Only then is the slot emptied and offered for reuse.
void PhysicsWorld::destroyBody(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;  // destroying twice is harmless
    w.endContactsOf(*b);
    w.removeFromWorld(*b);
    // A joint on this body is blanked, not erased, so the other joints keep their positions in the
    // list. Entries without a valid first body are passed over.
    for (Joint& j : w.joints)
        if (j.desc.a.valid() && (j.desc.a == id || j.desc.b == id)) j.desc = SpringJointDesc{};
    w.slots[id.index - 1].reset();
    w.freeSlots.push_back(id.index - 1);
    --w.liveBodies;
}

bool PhysicsWorld::exists(BodyId id) const {
    return impl_->get(id) != nullptr;
}
size_t PhysicsWorld::bodyCount() const {
    return impl_->liveBodies;
}

// Disabling takes the body out of the world but keeps its slot, id and settings, so it can come
// back later. Asking for the state it already has counts as success and touches nothing.
bool PhysicsWorld::setEnabled(BodyId id, bool enabled) {
    Body* b = impl_->find(id, "setEnabled");
    if (!b) return false;
    if (b->enabled == enabled) return true;
    b->enabled = enabled;
    if (enabled) {
        impl_->addToWorld(*b);
    } else {
        // The contacts are ended before the body is taken out, the same order as in destroyBody().
        impl_->endContactsOf(*b);
        impl_->removeFromWorld(*b);
    }
    return true;
}

bool PhysicsWorld::isEnabled(BodyId id) const {
    Body* b = impl_->get(id);
    return b && b->enabled;
}

bool PhysicsWorld::setTrigger(BodyId id, bool trigger) {
    Body* b = impl_->find(id, "setTrigger");
    if (!b) return false;
    if (b->trigger == trigger) return true;
    if (trigger && b->compound()) {
        logger().warn("physics: a body made of parts cannot be a trigger");
        return false;
    }
    b->trigger = trigger;
    impl_->applyFlags(*b);
    return true;
}

bool PhysicsWorld::isTrigger(BodyId id) const {
    Body* b = impl_->get(id);
    return b && b->trigger;
}

// A mesh is refused as dynamic here and the old type stays, whereas createBody() turns such a body
// kinematic. Any real change of type also clears both velocities.
bool PhysicsWorld::setType(BodyId id, BodyType type) {
    Body* b = impl_->find(id, "setType");
    if (!b) return false;
    if (b->type == type) return true;
    if (type == BodyType::Dynamic && b->shape->hasMesh) {
        logger().warn("physics: a mesh cannot be dynamic; the body stays as it is");
        return false;
    }
    b->type = type;
    impl_->applyFlags(*b);
    // A kinematic body's velocity is only what Bullet read off its last move (a teleport reads as
    // a huge one); made dynamic, it starts at rest.
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    return true;
}

std::optional<BodyType> PhysicsWorld::type(BodyId id) const {
    Body* b = impl_->get(id);
    if (!b) return std::nullopt;
    return b->type;
}

// The mass is remembered for every type, but Bullet is given it only while the body is dynamic.
bool PhysicsWorld::setMass(BodyId id, float mass) {
    Body* b = impl_->find(id, "setMass");
    if (!b) return false;
    if (!finite(mass) || mass <= 0.0f) {
        logger().warn("physics: mass {} refused, it must be a positive number", mass);
        return false;
    }
    b->mass = mass;
    if (b->dynamic()) {
        b->rb->setMassProps(mass, b->shape->inertia(mass));
        // setMassProps() changes the inertia in the body's own frame; this brings the world-space
        // tensor into line with it.
        b->rb->updateInertiaTensor();
    }
    return true;
}

// 0 can only mean an unknown id, since createBody() and setMass() let no mass of zero or less be
// stored. A static or kinematic body reports its remembered mass.
float PhysicsWorld::mass(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->mass : 0.0f;
}

// The wish is stored for any type, but only a dynamic body is given gravity now; the rest take the
// second branch even when useGravity is true.
bool PhysicsWorld::setUseGravity(BodyId id, bool useGravity) {
    Body* b = impl_->find(id, "setUseGravity");
    if (!b) return false;
    b->useGravity = useGravity;
    btRigidBody& rb = *b->rb;
    if (b->dynamic() && useGravity) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(bt(impl_->gravity));
        // A body asleep in mid-air would otherwise hang there after its gravity came back.
        rb.activate(true);
    } else {
        // Without this flag Bullet would give the body the world's gravity again when it is added
        // to the world or the world's gravity is set.
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    return true;
}

bool PhysicsWorld::setLayer(BodyId id, int layer) {
    Body* b = impl_->find(id, "setLayer");
    if (!b) return false;
    if (layer < 0 || layer > 31) {
        logger().warn("physics: layer {} refused, it must be 0..31", layer);
        return false;
    }
    b->layer = layer;
    // Layer 3 gives bit 8. A body made of parts keeps the bits it has, and only its own layer
    // number changes.
    if (!b->compound()) b->layerBits = 1u << layer;
    return true;
}

int PhysicsWorld::layer(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->layer : -1;
}

bool PhysicsWorld::setGroup(BodyId id, uint32_t group) {
    Body* b = impl_->find(id, "setGroup");
    if (!b) return false;
    if (b->group == group) return true;
    b->group = group;
    impl_->applyFlags(*b);  // re-filters its pairs
    return true;
}

uint64_t PhysicsWorld::userId(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->userId : 0;
}

// Checks and builds before touching the body, so a refusal leaves the old shape in place. The
// empty part list goes with a body that has a single shape.
bool PhysicsWorld::setShape(BodyId id, const ShapeDesc& desc) {
    Impl& w = *impl_;
    Body* b = w.find(id, "setShape");
    if (!b) return false;
    if ((desc.type == ShapeType::Mesh || desc.type == ShapeType::Plane) && b->dynamic()) {
        logger().warn("physics: a dynamic body cannot take a mesh shape");
        return false;
    }
    auto shape = buildShape(desc);
    if (!shape) return false;
    w.replaceShape(*b, std::move(shape), {});
    return true;
}

// As in setShape(), nothing changes until the new shape has been built.
bool PhysicsWorld::setParts(BodyId id, const std::vector<BodyPart>& parts) {
    Impl& w = *impl_;
    Body* b = w.find(id, "setParts");
    if (!b) return false;
    if (parts.empty()) {
        logger().warn("physics: setParts refused, a body needs at least one part");
        return false;
    }
    auto shape = buildParts(parts);
    if (!shape) return false;
    // A body made of parts cannot be a trigger, so the flag goes before the parts come in.
    b->trigger = false;
    w.replaceShape(*b, std::move(shape), parts);
    return true;
}

// Stricter than createBody(): negative or non-finite values are refused and the old material
// stays. Only a restitution above 1 is still accepted, as 1.
bool PhysicsWorld::setMaterial(BodyId id, float friction, float restitution) {
    Body* b = impl_->find(id, "setMaterial");
    if (!b) return false;
    if (!finite(friction) || !finite(restitution) || friction < 0.0f || restitution < 0.0f) {
        logger().warn("physics: material ({}, {}) refused", friction, restitution);
        return false;
    }
    b->rb->setFriction(friction);
    b->rb->setRestitution(std::min(restitution, 1.0f));
    return true;
}

// Follows setMaterial(): negative or non-finite values are refused, and anything above 1 is taken
// as 1.
bool PhysicsWorld::setDamping(BodyId id, float linear, float angular) {
    Body* b = impl_->find(id, "setDamping");
    if (!b) return false;
    if (!finite(linear) || !finite(angular) || linear < 0.0f || angular < 0.0f) {
        logger().warn("physics: damping ({}, {}) refused", linear, angular);
        return false;
    }
    b->rb->setDamping(std::min(linear, 1.0f), std::min(angular, 1.0f));
    return true;
}

// Each locked axis gets factor 0 and each free one 1, in world axes. With y locked, a velocity of
// (3, 2, 0) becomes (3, 0, 0). The setters below multiply by the same factors, so they cannot
// bring a locked axis back to life.
bool PhysicsWorld::setLockedAxes(BodyId id, glm::bvec3 linear, glm::bvec3 angular) {
    Body* b = impl_->find(id, "setLockedAxes");
    if (!b) return false;
    b->lockLinear = linear;
    b->lockAngular = angular;
    btRigidBody& rb = *b->rb;
    rb.setLinearFactor(btVector3(linear.x ? 0 : 1, linear.y ? 0 : 1, linear.z ? 0 : 1));
    rb.setAngularFactor(btVector3(angular.x ? 0 : 1, angular.y ? 0 : 1, angular.z ? 0 : 1));
    // A locked axis stops at once; Bullet's factors alone would let it coast at its old speed.
    rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
    rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
    return true;
}

// Moves the body without changing its velocity, so a dynamic body goes on from the new place at
// its old speed. A zero quaternion is refused like a non-finite one.
bool PhysicsWorld::setPose(BodyId id, const glm::vec3& position, const glm::quat& rotation) {
    Impl& w = *impl_;
    Body* b = w.find(id, "setPose");
    if (!b) return false;
    auto q = cleanRotation(rotation);
    if (!finite(position) || !q) {
        logger().warn("physics: pose refused, position or rotation is not finite");
        return false;
    }
    btTransform t(bt(*q), bt(position));
    btRigidBody& rb = *b->rb;
    rb.setWorldTransform(t);
    // The flag keeps a body that is placed several times from being listed more than once.
    if (!b->moved) {
        b->moved = true;
        w.placed.push_back(id);
    }
    if (b->type != BodyType::Kinematic) {
        // A kinematic body keeps its previous pose as the start of its motion, so that Bullet
        // gives it the velocity of the move and it pushes what it meets; others are placed.
        rb.setInterpolationWorldTransform(t);
    }
    // A body outside the world only takes the pose. One inside needs its bounds brought up to date
    // at once, or queries and pair finding would still see it at the old place.
    if (b->inWorld) {
        if (b->dynamic()) {
            w.world.updateSingleAabb(&rb);
            rb.activate(true);
        } else {
            w.placeInBroadphase(rb);
            // Sleeping bodies do not notice that a static or kinematic one has moved, so those
            // resting on it have to be woken.
            w.wakeAround(*b);
        }
    }
    return true;
}

// An unknown id gives the origin, which a real body can also have; exists() tells the two apart.
glm::vec3 PhysicsWorld::position(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getWorldTransform().getOrigin()) : glm::vec3(0.0f);
}

glm::quat PhysicsWorld::rotation(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getWorldTransform().getRotation()) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

bool PhysicsWorld::setVelocity(BodyId id, const glm::vec3& v) {
    Body* b = impl_->find(id, "setVelocity");
    if (!b) return false;
    if (!finite(v)) {
        logger().warn("physics: velocity refused, it is not finite");
        return false;
    }
    if (!b->dynamic()) return false;  // a static or kinematic body has no velocity of its own
    // The factor drops locked axes: with x locked, (5, 0, 1) is set as (0, 0, 1).
    b->rb->setLinearVelocity(bt(v) * b->rb->getLinearFactor());
    // Setting a velocity does not wake a sleeping body in Bullet, and a sleeping body is not
    // moved.
    b->rb->activate(true);
    return true;
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

bool PhysicsWorld::setAngularVelocity(BodyId id, const glm::vec3& v) {
    Body* b = impl_->find(id, "setAngularVelocity");
    if (!b) return false;
    if (!finite(v)) {
        logger().warn("physics: angular velocity refused, it is not finite");
        return false;
    }
    // Refused without a warning, as in setVelocity().
    if (!b->dynamic()) return false;
    b->rb->setAngularVelocity(bt(v) * b->rb->getAngularFactor());
    b->rb->activate(true);
    return true;
}

glm::vec3 PhysicsWorld::angularVelocity(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

// Linear velocity plus spin crossed with the arm from the body's origin, all in world axes: at
// rest but spinning at (0, 2, 0), a point at arm (1, 0, 0) moves at (0, 0, -2).
glm::vec3 PhysicsWorld::pointVelocity(BodyId id, const glm::vec3& worldPoint) const {
    Body* b = impl_->get(id);
    if (!b || !finite(worldPoint)) return glm::vec3(0.0f);
    btVector3 rel = bt(worldPoint) - b->rb->getWorldTransform().getOrigin();
    return toGlm(b->rb->getVelocityInLocalPoint(rel));
}

// An integer cast to ForceMode, such as 3, matches no case and falls out of the switch. `reported`
// remembers the values already logged.
static bool knownMode(ForceMode mode, std::set<int>& reported) {
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Impulse:
        case ForceMode::VelocityChange:
        case ForceMode::Acceleration:
            return true;
    }
    // Once per value: a caller that passes a bad mode usually does so every step.
    if (reported.insert(static_cast<int>(mode)).second)
        logger().warn(
            "physics: force mode {} is not Force (0), Impulse (1), VelocityChange (2) or "
            "Acceleration (5); such forces are ignored",
            static_cast<int>(mode));
    return false;
}

// The modes differ in whether mass counts and whether the effect is spread over the step. For mass
// 2 and a push of 10, Force accelerates at 5 and Acceleration at 10, both over the next step;
// Impulse adds a speed of 5 and VelocityChange 10, both at once.
bool PhysicsWorld::addForce(BodyId id, const glm::vec3& force, ForceMode mode) {
    Body* b = impl_->find(id, "addForce");
    if (!b) return false;
    if (!finite(force)) {
        logger().warn("physics: force refused, it is not finite");
        return false;
    }
    // The mode is tested first, so an unknown one is reported even when the body is not dynamic.
    if (!knownMode(mode, impl_->reportedForceModes) || !b->dynamic()) return false;
    btRigidBody& rb = *b->rb;
    btVector3 f = bt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            rb.applyCentralForce(f * b->mass);
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Writing the velocity directly bypasses the locked axes, which Bullet applies itself
            // in the force and impulse calls, so the factor is applied here.
            rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
    return true;
}

// The same four modes, but a push away from the centre also turns the body, by way of the arm
// `rel` from its origin to the point in world axes.
bool PhysicsWorld::addForceAtPosition(BodyId id, const glm::vec3& force, const glm::vec3& worldPoint,
                                      ForceMode mode) {
    Body* b = impl_->find(id, "addForceAtPosition");
    if (!b) return false;
    if (!finite(force) || !finite(worldPoint)) {
        logger().warn("physics: force refused, force or point is not finite");
        return false;
    }
    if (!knownMode(mode, impl_->reportedForceModes) || !b->dynamic()) return false;
    btRigidBody& rb = *b->rb;
    btVector3 rel = bt(worldPoint) - rb.getWorldTransform().getOrigin();
    btVector3 f = bt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyForce(f, rel);
            break;
        case ForceMode::Acceleration:
            rb.applyForce(f * b->mass, rel);
            break;
        case ForceMode::Impulse:
            rb.applyImpulse(f, rel);
            break;
        case ForceMode::VelocityChange:
            // Goes through an impulse, not a direct velocity write, so that the spin comes out as
            // well. Multiplying by the mass cancels Bullet's division by it, so the centre gains
            // exactly f.
            rb.applyImpulse(f * b->mass, rel);
            break;
    }
    rb.activate(true);
    return true;
}

bool PhysicsWorld::addTorque(BodyId id, const glm::vec3& torque, ForceMode mode) {
    Body* b = impl_->find(id, "addTorque");
    if (!b) return false;
    if (!finite(torque)) {
        logger().warn("physics: torque refused, it is not finite");
        return false;
    }
    if (!knownMode(mode, impl_->reportedForceModes) || !b->dynamic()) return false;
    btRigidBody& rb = *b->rb;
    btVector3 t = bt(torque);
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(t);
            break;
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(t);
            break;
        // Angular acceleration and velocity change are per unit of inertia: go through the
        // inverse inertia, which is what makes them mass-independent.
        case ForceMode::Acceleration: {
            btVector3 inv = rb.getInvInertiaDiagLocal();
            // The inertia is diagonal only in the body's own axes, so the wanted acceleration is
            // turned into them first; for a rotation the transpose is the inverse.
            btVector3 local = rb.getWorldTransform().getBasis().transpose() * t;
            // Dividing by the inverse inertia multiplies by the inertia: 3 on an axis with inverse
            // 0.5 needs a torque of 6. An inverse of 0 means the axis cannot be turned, and it
            // gets no torque instead of a division by zero.
            btVector3 scaled(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                             inv.z() > 0 ? local.z() / inv.z() : 0);
            rb.applyTorque(rb.getWorldTransform().getBasis() * scaled);
            break;
        }
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            break;
    }
    rb.activate(true);
    return true;
}

// Only a dynamic body can be asleep; static and kinematic bodies and unknown ids give false.
bool PhysicsWorld::isSleeping(BodyId id) const {
    Body* b = impl_->get(id);
    return b && b->dynamic() && !b->rb->isActive();
}

// Empty for a sleeping body as well as for one that is not dynamic, so a caller that copies motion
// back skips whatever the simulation is not moving.
std::optional<PhysicsWorld::Motion> PhysicsWorld::motion(BodyId id) const {
    Body* b = impl_->get(id);
    if (!b || !b->dynamic() || !b->rb->isActive()) return std::nullopt;
    const btTransform& t = b->rb->getWorldTransform();
    return Motion{toGlm(t.getOrigin()), toGlm(t.getRotation()), toGlm(b->rb->getLinearVelocity()),
                  toGlm(b->rb->getAngularVelocity())};
}

void PhysicsWorld::wakeUp(BodyId id) {
    // Unknown ids and bodies that are not dynamic are passed over.
    if (Body* b = impl_->get(id); b && b->dynamic()) b->rb->activate(true);
}

}  // namespace mb
