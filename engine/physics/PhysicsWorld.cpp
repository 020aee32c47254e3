// The physics world: Bullet's world and its bodies' place in it, spring joints, the step and
// the debug outlines. The parts behind it are listed in PhysicsWorldImpl.h.

#include "engine/physics/PhysicsWorldImpl.h"

#include "engine/physics/BulletAccess.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>

namespace mb {

namespace {

struct LineCollector final : btIDebugDraw {
    std::vector<DebugLine>* out = nullptr;
    glm::vec3 colour{1.0f};
    void drawLine(const btVector3& from, const btVector3& to, const btVector3&) override {
        out->push_back({toGlm(from), toGlm(to), colour});
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char* text) override { logger().warn("physics: bullet: {}", text); }
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return DBG_DrawWireframe; }
};

// Islands of the moving bodies only; the same islands as Bullet's own, which walks every object.
class MovingIslands final : public btSimulationIslandManager {
  public:
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        const std::vector<btRigidBody*>* movers = static_cast<MovingWorld*>(world)->movers();
        if (!movers) return btSimulationIslandManager::updateActivationState(world, dispatcher);
        int index = 0;
        for (btRigidBody* o : *movers) {
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1);
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }

    void storeIslandActivationState(btCollisionWorld* world) override {
        const std::vector<btRigidBody*>* movers = static_cast<MovingWorld*>(world)->movers();
        if (!movers) return btSimulationIslandManager::storeIslandActivationState(world);
        int index = 0;
        for (btRigidBody* o : *movers) {
            if (!o->isStaticOrKinematicObject()) {
                o->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }
};

}  // namespace

MovingWorld::MovingWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                         btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    if (m_ownsIslandManager) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
    }
    m_islandManager = new (btAlignedAlloc(sizeof(MovingIslands), 16)) MovingIslands;
    m_ownsIslandManager = true;
}

const std::vector<btRigidBody*>* MovingWorld::movers() {
    if (foreign_ > 0) return nullptr;
    if (moversStale_) {
        movers_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) movers_.push_back(m_nonStaticRigidBodies[i]);
        std::sort(movers_.begin(), movers_.end(), [](const btRigidBody* a, const btRigidBody* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        moversStale_ = false;
    }
    return &movers_;
}

// Static bodies are never active (Bullet puts them to sleep as they come in, and nothing here wakes
// them), so Bullet's walk would refresh only the moving ones. Placed statics and kinematic bodies
// are refreshed by setPose, the only thing that moves them (a step leaves them where they are), so
// only the dynamic ones are left.
void MovingWorld::updateAabbs() {
    const std::vector<btRigidBody*>* list = movers();
    if (!list || m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
    for (btRigidBody* o : *list)
        if (o->isActive() && !o->isKinematicObject()) updateSingleAabb(o);
}

void MovingWorld::saveKinematicState(btScalar timeStep) {
    if (foreign_ > 0) return btDiscreteDynamicsWorld::saveKinematicState(timeStep);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

// A static body is in no island; Bullet's walk would mark it so at every step, this does it once.
void MovingWorld::arrived(btCollisionObject* o) {
    moversStale_ = true;
    if (o->isStaticObject()) {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
    }
}

void MovingWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    if (!btRigidBody::upcast(o)) ++foreign_;
    arrived(o);
}

void MovingWorld::removeCollisionObject(btCollisionObject* o) {
    if (!btRigidBody::upcast(o)) --foreign_;
    btDiscreteDynamicsWorld::removeCollisionObject(o);
    moversStale_ = true;
}

void MovingWorld::addRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::addRigidBody(body);
    arrived(body);
}

void MovingWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    arrived(body);
}

void MovingWorld::removeRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    moversStale_ = true;
}

PhysicsWorld::Impl::Impl() {
    world.setGravity(bt(gravity));
    // Only moving bodies need their bounds refreshed each step; static ones are refreshed
    // when placed.
    world.setForceUpdateAllAabbs(false);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    dispatcher.setNearCallback(&nearCallback);
}

PhysicsWorld::Impl::~Impl() {
    for (auto& b : slots)
        if (b && b->inWorld) world.removeRigidBody(b->rb.get());
}

void PhysicsWorld::Impl::addToWorld(Body& b) {
    if (b.inWorld || !b.enabled) return;
    world.addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    if (b.dynamic()) b.rb->activate(true);
    if (b.type != BodyType::Dynamic) wakeAround(b);
}

void PhysicsWorld::Impl::removeFromWorld(Body& b) {
    if (!b.inWorld) return;
    world.removeRigidBody(b.rb.get());
    b.inWorld = false;
}

// A body placed at every step (a driven car, a walking character) mostly goes on the way it went.
// Its box in the broadphase is stretched ahead by half its size, so that it travels several steps
// before the broadphase tree must change and be searched again for new neighbours (that search was
// a tenth of a level's frame). Bodies that Bullet moves keep tight boxes: a pile of falling ones
// would only meet more pairs that do not touch.
void PhysicsWorld::Impl::placeInBroadphase(btRigidBody& rb) {
    broadphase.setVelocityPrediction(1.0f);
    world.updateSingleAabb(&rb);
    broadphase.setVelocityPrediction(0.0f);
}

// Sleeping bodies are not tested against static ones, so a wall or trigger placed onto a
// sleeping body would go unnoticed: wake whatever sleeps inside the new bounds.
void PhysicsWorld::Impl::wakeAround(Body& b) {
    if (!b.inWorld || !anySleeper()) return;
    struct Waker final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (auto* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject() && !rb->isActive())
                rb->activate(true);
            return true;
        }
    } waker;
    btVector3 lo, hi;
    b.rb->getCollisionShape()->getAabb(b.rb->getWorldTransform(), lo, hi);
    broadphase.aabbTest(lo, hi, waker);
}

// Whether some dynamic body sleeps, which is what wakeAround looks for: a kinematic or
// static body placed at every step (a spinning pickup) then costs no broadphase search.
// Bodies fall asleep only during a step, so the answer holds until the next one.
bool PhysicsWorld::Impl::anySleeper() {
    if (!sleepersKnown) {
        sleepers = false;
        const auto& moving = world.getNonStaticRigidBodies();
        for (int i = 0; i < moving.size() && !sleepers; ++i)
            sleepers = !moving[i]->isStaticOrKinematicObject() && !moving[i]->isActive();
        sleepersKnown = true;
    }
    return sleepers;
}

// Brings the Bullet body in line with the flags. Bullet only reads a body's kind when it is
// added to the world, so a body in the world is taken out and put back.
void PhysicsWorld::Impl::applyFlags(Body& b) {
    bool was = b.inWorld;
    removeFromWorld(b);
    btRigidBody& rb = *b.rb;
    btVector3 inertia(0, 0, 0);
    if (b.dynamic()) {
        inertia = b.shape->inertia(b.mass);
        rb.setMassProps(b.mass, inertia);
    } else {
        rb.setMassProps(0, inertia);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    }
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b.type == BodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (b.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb.setCollisionFlags(flags);
    if (b.type == BodyType::Kinematic)
        rb.forceActivationState(DISABLE_DEACTIVATION);
    else
        rb.forceActivationState(ACTIVE_TAG);
    if (b.dynamic() && b.useGravity) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(bt(gravity));
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    rb.setLinearFactor(btVector3(b.lockLinear.x ? 0 : 1, b.lockLinear.y ? 0 : 1, b.lockLinear.z ? 0 : 1));
    rb.setAngularFactor(btVector3(b.lockAngular.x ? 0 : 1, b.lockAngular.y ? 0 : 1, b.lockAngular.z ? 0 : 1));
    rb.updateInertiaTensor();
    if (was) addToWorld(b);
}

void PhysicsWorld::Impl::replaceShape(Body& b, std::unique_ptr<Shape> shape,
                                      const std::vector<BodyPart>& parts) {
    const bool was = b.inWorld;
    removeFromWorld(b);  // frees the pairs that point at the old shape
    b.shape = std::move(shape);
    b.rb->setCollisionShape(b.shape->get());
    b.setParts(parts);
    applyFlags(b);
    if (was) addToWorld(b);
    remapParts(b);
}

void PhysicsWorld::Impl::applySprings() {
    for (Joint& j : joints) {
        if (!j.desc.a.valid()) continue;
        const SpringJointDesc& d = j.desc;
        Body* a = get(d.a);
        Body* b = d.b.valid() ? get(d.b) : nullptr;
        if (!a || !a->inWorld || (b && !b->inWorld)) continue;
        const btTransform& ta = a->rb->getWorldTransform();
        btVector3 pa = ta * bt(d.anchor);
        btVector3 pb = b ? b->rb->getWorldTransform() * bt(d.connectedAnchor) : bt(d.connectedAnchor);
        btVector3 delta = pb - pa;
        float dist = delta.length();
        float excess = dist > d.maxDistance   ? dist - d.maxDistance
                       : dist < d.minDistance ? dist - d.minDistance
                                              : 0.0f;
        if (excess == 0.0f) continue;
        // Both ends on one point: any direction will do to push them apart.
        btVector3 dir = dist > 1e-6f ? delta / dist : btVector3(0, 1, 0);
        btVector3 ra = pa - ta.getOrigin();
        btVector3 va = a->rb->getVelocityInLocalPoint(ra);
        btVector3 rbv(0, 0, 0), vb(0, 0, 0);
        if (b) {
            rbv = pb - b->rb->getWorldTransform().getOrigin();
            vb = b->rb->getVelocityInLocalPoint(rbv);
        }
        float rate = (vb - va).dot(dir);
        btVector3 force = dir * (d.spring * excess + d.damper * rate);
        if (a->dynamic()) {
            a->rb->activate(true);
            a->rb->applyForce(force, ra);
        }
        if (b && b->dynamic()) {
            b->rb->activate(true);
            b->rb->applyForce(-force, rbv);
        }
    }
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// ---------------------------------------------------------------------------------------------

static std::optional<SpringJointDesc> cleanJoint(const SpringJointDesc& in, const PhysicsWorld::Impl& w) {
    SpringJointDesc d = in;
    if (!w.get(d.a)) {
        logger().warn("physics: spring joint refused, its body is unknown");
        return std::nullopt;
    }
    if (d.b.valid() && !w.get(d.b)) {
        logger().warn("physics: spring joint refused, its connected body is unknown");
        return std::nullopt;
    }
    if (d.b == d.a) {
        logger().warn("physics: spring joint refused, it connects a body to itself");
        return std::nullopt;
    }
    if (!finite(d.anchor) || !finite(d.connectedAnchor) || !finite(d.minDistance) || !finite(d.maxDistance) ||
        !finite(d.spring) || !finite(d.damper)) {
        logger().warn("physics: spring joint refused, a value is not finite");
        return std::nullopt;
    }
    if (d.minDistance < 0 || d.maxDistance < 0 || d.spring < 0 || d.damper < 0) {
        logger().warn("physics: spring joint: negative distance, spring or damper raised to 0");
        d.minDistance = std::max(d.minDistance, 0.0f);
        d.maxDistance = std::max(d.maxDistance, 0.0f);
        d.spring = std::max(d.spring, 0.0f);
        d.damper = std::max(d.damper, 0.0f);
    }
    if (d.minDistance > d.maxDistance) {
        logger().warn("physics: spring joint: minimum distance {} above maximum {}, swapped", d.minDistance,
                      d.maxDistance);
        std::swap(d.minDistance, d.maxDistance);
    }
    return d;
}

JointId PhysicsWorld::addSpringJoint(const SpringJointDesc& desc) {
    Impl& w = *impl_;
    auto d = cleanJoint(desc, w);
    if (!d) return {};
    size_t slot = 0;
    while (slot < w.joints.size() && w.joints[slot].desc.a.valid()) ++slot;
    if (slot == w.joints.size()) {
        w.joints.emplace_back();
        w.jointGenerations.push_back(0);
    }
    JointId id{static_cast<uint32_t>(slot + 1), ++w.jointGenerations[slot]};
    w.joints[slot] = Joint{id, *d};
    return id;
}

bool PhysicsWorld::setSpringJoint(JointId id, const SpringJointDesc& desc) {
    Joint* j = impl_->getJoint(id);
    if (!j) {
        logger().warn("physics: setSpringJoint on an unknown joint");
        return false;
    }
    auto d = cleanJoint(desc, *impl_);
    if (!d) return false;
    j->desc = *d;
    return true;
}

void PhysicsWorld::removeJoint(JointId id) {
    if (Joint* j = impl_->getJoint(id)) j->desc = SpringJointDesc{};
}

bool PhysicsWorld::exists(JointId id) const {
    return impl_->getJoint(id) != nullptr;
}

// ---------------------------------------------------------------------------------------------

void PhysicsWorld::setGravity(const glm::vec3& g) {
    if (!finite(g)) {
        logger().warn("physics: gravity refused, it is not finite");
        return;
    }
    Impl& w = *impl_;
    w.gravity = g;
    w.world.setGravity(bt(g));  // skips bodies that opted out of gravity
    for (auto& b : w.slots)
        if (b && b->dynamic()) b->rb->activate(true);
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

bool PhysicsWorld::step(float dt) {
    Impl& w = *impl_;
    if (!finite(dt) || dt <= 0.0f || dt > 1.0f) {
        logger().warn("physics: step of {} s refused, it must be in (0, 1]", dt);
        return false;
    }
    w.events.clear();
    w.events.swap(w.pendingEnds);
    w.applySprings();
    w.dispatcher.tested = 0;
    w.world.stepSimulation(dt, 0);  // no sub-steps: exactly one step of dt
    w.sleepersKnown = false;
    for (BodyId id : w.placed)
        if (Body* b = w.get(id)) b->moved = false;
    w.placed.clear();
    w.aabbsStale = true;
    w.collectContacts();
    return true;
}

PhysicsWorld::NarrowPhase PhysicsWorld::narrowPhase() const {
    const Impl& w = *impl_;
    return {w.dispatcher.tested, static_cast<size_t>(w.dispatcher.getNumManifolds())};
}

std::vector<DebugLine> PhysicsWorld::debugLines() const {
    Impl& w = *impl_;
    std::vector<DebugLine> lines;
    LineCollector drawer;
    drawer.out = &lines;
    w.world.setDebugDrawer(&drawer);
    for (const auto& b : w.slots) {
        if (!b || !b->inWorld || !b->collides) continue;
        // Triggers yellow, static grey, kinematic blue, dynamic green (dim when asleep).
        if (b->trigger)
            drawer.colour = {1.0f, 0.85f, 0.2f};
        else if (b->type == BodyType::Static)
            drawer.colour = {0.6f, 0.6f, 0.6f};
        else if (b->type == BodyType::Kinematic)
            drawer.colour = {0.3f, 0.5f, 1.0f};
        else
            drawer.colour = b->rb->isActive() ? glm::vec3(0.2f, 1.0f, 0.3f) : glm::vec3(0.1f, 0.5f, 0.15f);
        w.world.debugDrawObject(b->rb->getWorldTransform(), b->rb->getCollisionShape(), btVector3(1, 1, 1));
    }
    w.world.setDebugDrawer(nullptr);
    return lines;
}

// ---------------------------------------------------------------------------------------------

btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& world) {
    return world.impl_->world;
}

btRigidBody* bulletBody(PhysicsWorld& world, BodyId id) {
    Body* b = world.impl_->get(id);
    return b ? b->rb.get() : nullptr;
}

}  // namespace mb
