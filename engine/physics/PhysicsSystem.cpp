#include "engine/physics/PhysicsSystem.h"

#include "engine/core/SteppedPoses.h"

#include "engine/core/SameBits.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SpringJoint.h"

#include <cmath>

namespace mb {

namespace {

constexpr size_t kOut = SIZE_MAX;

// Bodies carry the id of their collider, so an event or a hit finds its component through the
// engine's weak handles: a collider that is gone reads as nullptr.
uint64_t userOf(const Object& o) {
    ObjectId id = o.id();
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}

Collider* colliderOf(uint64_t user) {
    ObjectId id{static_cast<uint32_t>(user >> 32), static_cast<uint32_t>(user & 0xffffffffu)};
    return dynamic_cast<Collider*>(detail::lookup(id));
}

// Field comparisons are to the bit (sameBits): a NaN equals itself, so a bad value is refused once,
// not at every step.

bool sameJoint(const SpringJointDesc& x, const SpringJointDesc& y) {
    return x.a == y.a && x.b == y.b && sameBits(x.anchor, y.anchor) &&
           sameBits(x.connectedAnchor, y.connectedAnchor) && sameBits(x.minDistance, y.minDistance) &&
           sameBits(x.maxDistance, y.maxDistance) && sameBits(x.spring, y.spring) && sameBits(x.damper, y.damper);
}

bool samePair(const ContactEvent& x, const ContactEvent& y) {
    return x.kind == y.kind && ((x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a));
}

glm::bvec3 lockedPosition(AxisLocks c) {
    return {has(c, AxisLocks::FreezePositionX), has(c, AxisLocks::FreezePositionY),
            has(c, AxisLocks::FreezePositionZ)};
}

glm::bvec3 lockedRotation(AxisLocks c) {
    return {has(c, AxisLocks::FreezeRotationX), has(c, AxisLocks::FreezeRotationY),
            has(c, AxisLocks::FreezeRotationZ)};
}

}  // namespace

template <class T>
void PhysicsSystem::eraseSlot(std::vector<T*>& list, T& item) {
    size_t i = item.slot_;
    list[i] = list.back();
    list[i]->slot_ = i;
    list.pop_back();
    item.slot_ = kOut;
}

PhysicsSystem& PhysicsSystem::get() {
    return Engine::current().system<PhysicsSystem>();
}

PhysicsSystem* PhysicsSystem::find() {
    return Engine::exists() ? Engine::current().findSystem<PhysicsSystem>() : nullptr;
}

RigidBody* PhysicsSystem::attachmentOf(const Collider& c) {
    for (const Transform* t = c.transform(); t; t = t->parent())
        for (const auto& comp : t->sceneObject()->components())
            if (comp->kind() == ComponentKind::RigidBody)
                if (auto* r = static_cast<RigidBody*>(comp.get()); r->slot_ != kOut) return r;
    return nullptr;
}

// ------------------------------------------------------------------------- coming and going

void PhysicsSystem::add(Collider& c) {
    if (c.slot_ != kOut) return;
    c.slot_ = colliders_.size();
    colliders_.push_back(&c);
    ++epoch_;
    c.synced_ = Collider::Synced{};
    c.synced_.transform = c.transform();
    c.synced_.transform->countColliders(1);
    c.synced_.mesh = c.shapeKey().type == ShapeType::Mesh || c.shapeKey().type == ShapeType::Plane;
    c.synced_.rigidbody = attachmentOf(c);
    // Into the world at once, so that a ray cast before the next step finds the new collider.
    syncCollider(c);
    if (RigidBody* r = c.synced_.rigidbody.get(); r && c.synced_.role == Collider::Role::Part) {
        gatherParts(*r);
        syncRigidbody(*r, true);
    }
    deliverQueuedEnds();
}

void PhysicsSystem::changed(Collider& c) {
    if (c.slot_ == kOut || c.synced_.changed) return;
    c.synced_.changed = true;
    changed_.push_back(&c);
}

void PhysicsSystem::remove(Collider& c) {
    if (c.slot_ == kOut) return;
    if (c.synced_.changed) std::erase(changed_, &c);
    eraseSlot(colliders_, c);
    c.synced_.transform->countColliders(-1);
    ++epoch_;
    const bool wasPart = c.synced_.role == Collider::Role::Part;
    RigidBody* r = c.synced_.rigidbody.get();
    const BodyId own = c.synced_.body;
    c.synced_ = Collider::Synced{};
    if (own.valid()) world_.destroyBody(own);
    // A part leaves its rigid body's shape now, so that its contacts end now.
    if (wasPart && r && r->slot_ != kOut) {
        gatherParts(*r);
        syncRigidbody(*r, true);
    }
    deliverQueuedEnds();
}

void PhysicsSystem::add(RigidBody& r) {
    if (r.slot_ != kOut) return;
    r.slot_ = bodies_.size();
    bodies_.push_back(&r);
    ++epoch_;  // its colliders become its parts at the next sync
    r.synced_ = RigidBody::Synced{};
    r.synced_.system = this;
    r.synced_.group = nextGroup_++;
}

void PhysicsSystem::remove(RigidBody& r) {
    if (r.slot_ == kOut) return;
    // Its contacts end while it is still the rigid body of its colliders, so that its own object
    // hears the exits it heard the enters of.
    if (r.synced_.body.valid()) {
        world_.destroyBody(r.synced_.body);
        r.synced_.body = {};
        deliverQueuedEnds();
    }
    if (r.slot_ == kOut) return;  // a handler took it out meanwhile
    eraseSlot(bodies_, r);
    ++epoch_;
    r.synced_ = RigidBody::Synced{};
    r.pending_.clear();
    // Its colliders stand where they are, as static colliders (or parts of a rigid body above).
    for (Collider* c : colliders_)
        if (c->synced_.rigidbody.get() == &r) {
            c->synced_.rigidbody = attachmentOf(*c);
            if (RigidBody* above = rigidbodyOf(*c)) above->synced_.regather = true;
            syncCollider(*c);
        }
}

void PhysicsSystem::add(SpringJoint& j) {
    if (j.slot_ != kOut) return;
    j.slot_ = joints_.size();
    joints_.push_back(&j);
    j.joint_ = {};
    j.warned_ = false;
}

void PhysicsSystem::remove(SpringJoint& j) {
    if (j.slot_ == kOut) return;
    eraseSlot(joints_, j);
    world_.removeJoint(j.joint_);
    j.joint_ = {};
}

// ------------------------------------------------------------------------- sync

// Solid boxes, spheres and capsules make up their rigid body's shape; triggers and meshes ride.
RigidBody* PhysicsSystem::rigidbodyOf(const Collider& c) {
    RigidBody* r = c.synced_.rigidbody.get();
    return r && r->slot_ != kOut ? r : nullptr;
}

bool PhysicsSystem::isPart(const Collider& c, const RigidBody* r) {
    return r && !c.isTrigger && !c.synced_.mesh;
}

int PhysicsSystem::layerOf(Collider& c) {
    const int layer = c.sceneObject()->layer;
    if (layer >= 0 && layer <= 31) return layer;
    if (!c.synced_.warnedLayer)
        log::get().warn("physics: '{}' is on layer {}, outside 0..31; 0 is used", c.name(), layer);
    c.synced_.warnedLayer = true;
    return 0;
}

// Branches without colliders in the world are passed over: a character's moved limbs cost nothing.
template <class F>
void PhysicsSystem::forCollidersUnder(Transform& t, F&& f) {
    if (t.collidersBelow() == 0) return;
    for (const auto& comp : t.sceneObject()->components())
        if (comp->kind() == ComponentKind::Collider)
            if (auto* c = static_cast<Collider*>(comp.get()); c->slot_ != kOut) f(*c);
    for (Transform* child : t.children()) forCollidersUnder(*child, f);
}

// A rigid body's parts lie on its object and below it.
void PhysicsSystem::gatherParts(RigidBody& r) {
    r.synced_.gathered.clear();
    forCollidersUnder(*r.transform(), [&](Collider& c) {
        if (rigidbodyOf(c) == &r && isPart(c, &r)) r.synced_.gathered.push_back(&c);
    });
}

void PhysicsSystem::takeUp(Collider& c, bool attach) {
    if (c.synced_.visit == syncCount_) {
        if (attach) visits_[c.synced_.visitIndex].attach = true;
        return;
    }
    c.synced_.visit = syncCount_;
    c.synced_.visitIndex = visits_.size();
    visits_.push_back({&c, attach});
}

void PhysicsSystem::syncTransforms() {
    // What changed since the last sync; every other collider stands as the world has it.
    ++syncCount_;
    visits_.clear();
    Transform::takeMoved(moved_);
    for (Transform* t : moved_)
        if (t) forCollidersUnder(*t, [&](Collider& c) { takeUp(c, false); });
    for (Collider* c : changed_) {
        c->synced_.changed = false;
        takeUp(*c, false);
    }
    changed_.clear();
    // A rigid body that came: the colliders under it may be its parts or riders now.
    for (RigidBody* r : bodies_)
        if (r->synced_.arrived) {
            r->synced_.arrived = false;
            r->synced_.regather = true;
            forCollidersUnder(*r->transform(), [&](Collider& c) { takeUp(c, true); });
        }
    // Only a new parent anywhere can have put a moved collider under another rigid body.
    const uint64_t hierarchy = Transform::hierarchyRevision();
    const bool reparented = hierarchy != hierarchySeen_;
    hierarchySeen_ = hierarchy;
    for (size_t i = 0; i < visits_.size(); ++i) {
        Collider* c = visits_[i].collider;
        if (c->slot_ == kOut) continue;
        const uint64_t revision = c->synced_.transform->worldRevision();
        RigidBody* before = rigidbodyOf(*c);
        RigidBody* r = before;
        // Which rigid body it belongs to: looked at again when it moved after a reparenting or a
        // rigid body came above it. A rigid body on its own object is as near as one can be.
        const bool attach = visits_[i].attach || (reparented && revision != c->synced_.revision &&
                                                  !(r && r->sceneObject() == c->sceneObject()));
        if (attach) {
            c->synced_.rigidbody = attachmentOf(*c);
            r = rigidbodyOf(*c);
        }
        // A rigid body gathers its parts again when one came, went or changed its rigid body (or,
        // after a reparenting, maybe its place among them); one that moved or changed is placed
        // again from the list it has.
        const bool part = isPart(*c, r);
        if (before != r || part != (c->synced_.role == Collider::Role::Part) || (attach && part)) {
            if (before) before->synced_.regather = true;
            if (r) r->synced_.regather = true;
        } else if (part) {
            r->synced_.partsChanged = true;
        }
        syncCollider(*c, r, revision);
    }
    for (RigidBody* r : bodies_) {
        RigidBody::Synced& s = r->synced_;
        const bool regather = s.regather || !s.body.valid();
        if (regather) gatherParts(*r);
        const bool parts = regather || s.partsChanged;
        s.regather = s.partsChanged = false;
        syncRigidbody(*r, parts, true);
    }
    for (SpringJoint* j : joints_) syncJoint(*j);
    settled_ = epoch_;
    // Colliders that became parts left their own bodies; their contacts end here.
    deliverQueuedEnds();
}

void PhysicsSystem::syncCollider(Collider& c) {
    syncCollider(c, rigidbodyOf(c), c.synced_.transform->worldRevision());
}

void PhysicsSystem::syncCollider(Collider& c, RigidBody* r, uint64_t revision) {
    using Role = Collider::Role;
    Collider::Synced& s = c.synced_;
    if (isPart(c, r)) {
        // Its rigid body's shape holds it; an own body it had (it was static) goes.
        if (s.body.valid()) world_.destroyBody(s.body);
        s.body = {};
        s.role = Role::Part;
        s.revision = revision;
        return;
    }
    const bool moved = revision != s.revision;
    // Unmoved and unchanged, as almost every wall is at almost every step.
    if (!moved && c.isTrigger == s.trigger && (r ? Role::Rider : Role::Static) == s.role && s.body.valid() &&
        c.sceneObject()->layer == s.layer && sameBits(c.friction.get(), s.friction) &&
        sameBits(c.bounciness.get(), s.bounciness) && c.shapeKey() == s.shape)
        return;
    const Collider::ShapeKey key = c.shapeKey();
    Transform& t = *s.transform;
    const Role role = r ? Role::Rider : Role::Static;
    const BodyType type = r ? BodyType::Kinematic : BodyType::Static;
    const uint32_t group = r ? r->synced_.group : 0;
    const int layer = layerOf(c);
    const glm::vec3 scale = moved ? t.lossyScale() : s.scale;

    if (!s.body.valid()) {
        // A shape the world refused stays refused until its values change (one warning, not one a step).
        if (s.failed && key == s.shape && sameBits(scale, s.scale)) return;
        BodyDesc d;
        d.shape = c.shapeDesc(scale);
        d.type = type;
        d.position = t.position();
        d.rotation = t.rotation();
        d.trigger = c.isTrigger;
        d.layer = layer;
        d.userId = userOf(c);
        d.group = group;
        d.friction = c.friction;
        d.restitution = c.bounciness;
        s.body = world_.createBody(d);
        s.failed = !s.body.valid();
        s.role = role;
        s.shape = key;
        s.scale = scale;
        s.revision = revision;
        s.trigger = c.isTrigger;
        s.layer = layer;
        s.friction = c.friction;
        s.bounciness = c.bounciness;
        s.type = type;
        s.group = group;
        return;
    }
    if (type != s.type) {
        world_.setType(s.body, type);
        s.type = type;
    }
    if (group != s.group) {
        world_.setGroup(s.body, group);
        s.group = group;
    }
    if (c.isTrigger != s.trigger) {
        world_.setTrigger(s.body, c.isTrigger);
        s.trigger = c.isTrigger;
    }
    if (layer != s.layer) {
        world_.setLayer(s.body, layer);
        s.layer = layer;
    }
    if (!(key == s.shape) || !sameBits(scale, s.scale)) {
        world_.setShape(s.body, c.shapeDesc(scale));
        s.shape = key;
        s.scale = scale;
    }
    if (!sameBits(c.friction.get(), s.friction) || !sameBits(c.bounciness.get(), s.bounciness)) {
        world_.setMaterial(s.body, c.friction, c.bounciness);
        s.friction = c.friction;
        s.bounciness = c.bounciness;
    }
    if (moved) {
        world_.setPose(s.body, t.position(), t.rotation());
        s.revision = revision;
    }
    s.role = role;
}

void PhysicsSystem::syncRigidbody(RigidBody& r, bool parts, bool freshRevisions) {
    RigidBody::Synced& s = r.synced_;
    Transform& t = *r.transform();

    // The parts as they are now, in the body's frame.
    std::vector<RigidBody::Part>& now = scratchParts_;
    now.clear();
    bool partsChanged = false;
    if (parts) {
        // A part whose transform kept its revision kept its place in the body: its transform is
        // the body's or below it, so a move of the body changes the part's revision too.
        bool placed = false;
        glm::vec3 origin{0.0f};
        glm::quat toBody{1.0f, 0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < s.gathered.size(); ++i) {
            Collider* c = s.gathered[i];
            Transform& ct = *c->transform();
            RigidBody::Part p;
            p.collider = c;
            p.key = c->shapeKey();
            p.layer = layerOf(*c);
            p.revision = freshRevisions ? c->synced_.revision : ct.worldRevision();
            if (i < s.parts.size() && s.parts[i].revision == p.revision &&
                s.parts[i].collider.id() == c->id()) {
                p.scale = s.parts[i].scale;
                p.position = s.parts[i].position;
                p.rotation = s.parts[i].rotation;
            } else {
                if (!placed) {
                    origin = t.position();
                    toBody = glm::inverse(t.rotation());
                    placed = true;
                }
                p.scale = ct.lossyScale();
                if (&ct != &t) {
                    p.position = toBody * (ct.position() - origin);
                    p.rotation = toBody * ct.rotation();
                }
            }
            now.push_back(p);
        }
        partsChanged = now.size() != s.parts.size();
        for (size_t i = 0; i < now.size() && !partsChanged; ++i) {
            const RigidBody::Part &x = now[i], &y = s.parts[i];
            partsChanged = x.collider.id() != y.collider.id() || !(x.key == y.key) ||
                           !sameBits(x.scale, y.scale) || x.layer != y.layer ||
                           glm::length(x.position - y.position) > 1e-5f ||
                           std::abs(glm::dot(x.rotation, y.rotation)) < 1.0f - 1e-6f;
        }
        // Unchanged (within the tolerance): the world's poses stand for the transforms as they are now.
        if (!partsChanged)
            for (size_t i = 0; i < now.size(); ++i) s.parts[i].revision = now[i].revision;
    }
    auto describe = [&](const std::vector<RigidBody::Part>& list) {
        std::vector<BodyPart> out;
        for (const RigidBody::Part& p : list) {
            BodyPart b;
            b.shape = p.collider->shapeDesc(p.scale);
            b.position = p.position;
            b.rotation = p.rotation;
            b.userId = userOf(*p.collider);
            b.layer = p.layer;
            out.push_back(std::move(b));
        }
        return out;
    };
    // Between touching nothing and having parts the body is made anew (it has no contacts to lose
    // on the first side); otherwise its parts are replaced and contacts of parts that stay go on.
    const bool remake =
        !s.body.valid() || !world_.exists(s.body) || (partsChanged && (now.empty() || s.parts.empty()));
    if (remake) {
        if (s.body.valid()) world_.destroyBody(s.body);
        BodyDesc d;
        if (parts) d.parts = describe(now);
        if (d.parts.empty()) {
            d.shape = ShapeDesc::sphere(0.5f);  // for its inertia only
            d.collides = false;
        } else {
            d.friction = now.front().collider->friction;
            d.restitution = now.front().collider->bounciness;
        }
        d.type = r.isKinematic ? BodyType::Kinematic : BodyType::Dynamic;
        d.position = t.position();
        d.rotation = t.rotation();
        d.group = s.group;
        s.body = world_.createBody(d);
        if (!s.body.valid() && !d.parts.empty()) {
            // A part the world refused (its collider said why): carry on without parts.
            d.parts.clear();
            d.shape = ShapeDesc::sphere(0.5f);
            d.collides = false;
            s.body = world_.createBody(d);
        }
        s.parts = d.parts.empty() ? std::vector<RigidBody::Part>{} : now;
        s.fresh = true;
    } else if (partsChanged) {
        if (world_.setParts(s.body, describe(now))) {
            world_.setMaterial(s.body, now.front().collider->friction, now.front().collider->bounciness);
            s.fresh = true;  // new inertia: the props go in again
        }
        s.parts = now;
    }
    const BodyId b = s.body;
    if (!b.valid()) return;
    if (s.fresh || r.isKinematic != s.isKinematic)
        world_.setType(b, r.isKinematic ? BodyType::Kinematic : BodyType::Dynamic);
    if (s.fresh || !sameBits(r.mass, s.mass)) world_.setMass(b, r.mass);
    if (s.fresh || r.useGravity != s.useGravity) world_.setUseGravity(b, r.useGravity);
    if (s.fresh || !sameBits(r.drag, s.drag) || !sameBits(r.angularDrag, s.angularDrag))
        world_.setDamping(b, r.drag, r.angularDrag);
    if (s.fresh || r.constraints != s.constraints)
        world_.setLockedAxes(b, lockedPosition(r.constraints), lockedRotation(r.constraints));
    const uint64_t revision = t.worldRevision();
    if (s.fresh || revision != s.revision) {
        world_.setPose(b, t.position(), t.rotation());
        s.revision = revision;
    }
    if (s.fresh || !sameBits(r.velocity, s.velocity)) world_.setVelocity(b, r.velocity);
    if (s.fresh || !sameBits(r.angularVelocity, s.angularVelocity))
        world_.setAngularVelocity(b, r.angularVelocity);
    s.mass = r.mass;
    s.useGravity = r.useGravity;
    s.isKinematic = r.isKinematic;
    s.drag = r.drag;
    s.angularDrag = r.angularDrag;
    s.constraints = r.constraints;
    s.velocity = r.velocity;
    s.angularVelocity = r.angularVelocity;
    s.fresh = false;
    applyPending(r);
}

void PhysicsSystem::applyPending(RigidBody& r) {
    if (r.pending_.empty() || !r.synced_.body.valid()) return;
    const BodyId b = r.synced_.body;
    for (const auto& f : r.pending_) {
        switch (f.kind) {
            case RigidBody::PendingForce::Kind::Force:
                world_.addForce(b, f.value, f.mode);
                break;
            case RigidBody::PendingForce::Kind::ForceAt:
                world_.addForceAtPosition(b, f.value, f.point, f.mode);
                break;
            case RigidBody::PendingForce::Kind::Torque:
                world_.addTorque(b, f.value, f.mode);
                break;
        }
    }
    r.pending_.clear();
    r.velocity = r.synced_.velocity = world_.velocity(b);
    r.angularVelocity = r.synced_.angularVelocity = world_.angularVelocity(b);
}

BodyId PhysicsSystem::syncNow(RigidBody& r) {
    if (r.slot_ == kOut) return {};
    if (epoch_ != settled_ || !r.synced_.body.valid())
        syncTransforms();
    else
        syncRigidbody(r, false);
    return r.synced_.body;
}

void PhysicsSystem::syncJoint(SpringJoint& j) {
    RigidBody* r = j.component<RigidBody>();
    if (!r || r->slot_ == kOut || !r->synced_.body.valid()) {
        if (!j.warned_)
            log::get().warn("physics: the spring joint on '{}' needs an enabled RigidBody on its object",
                            j.name());
        j.warned_ = true;
        world_.removeJoint(j.joint_);
        j.joint_ = {};
        return;
    }
    j.warned_ = false;
    const BodyId a = r->synced_.body;
    RigidBody* other = j.connectedBody.get();
    const BodyId b = other && other->slot_ != kOut ? other->synced_.body : BodyId{};
    const bool fresh = !world_.exists(j.joint_);
    if (fresh && j.autoConfigureConnectedAnchor) {
        glm::vec3 worldAnchor =
            world_.position(a) + world_.rotation(a) * (j.anchor * r->transform()->lossyScale());
        if (b.valid())
            j.connectedAnchor = (glm::inverse(world_.rotation(b)) * (worldAnchor - world_.position(b))) /
                                other->transform()->lossyScale();
        else
            j.connectedAnchor = worldAnchor;
    }
    SpringJointDesc d;
    d.a = a;
    d.anchor = j.anchor * r->transform()->lossyScale();
    d.b = b;
    d.connectedAnchor = b.valid() ? j.connectedAnchor * other->transform()->lossyScale() : j.connectedAnchor;
    d.minDistance = j.minDistance;
    d.maxDistance = j.maxDistance;
    d.spring = j.spring;
    d.damper = j.damper;
    if (fresh)
        j.joint_ = world_.addSpringJoint(d);
    else if (!sameJoint(d, j.synced_))
        world_.setSpringJoint(j.joint_, d);
    j.synced_ = d;
}

// ------------------------------------------------------------------------- the step

void PhysicsSystem::fixedStep(float dt) {
    syncTransforms();
    if (!world_.step(dt)) return;
    writeBack();
    delivering_.clear();
    for (const ContactEvent& e : world_.events()) delivering_.push_back({e, false});
    for (next_ = 0; next_ < delivering_.size(); ++next_) {
        if (delivering_[next_].cancelled) continue;
        const ContactEvent e = delivering_[next_].event;
        deliver(e);
    }
    delivering_.clear();
    next_ = 0;
}

void PhysicsSystem::writeBack() {
    SteppedPoses& poses = Engine::current().system<SteppedPoses>();  // drawn between two steps
    poses.beginStep();
    for (RigidBody* r : bodies_) {
        const auto motion = world_.motion(r->synced_.body);
        if (!motion) {  // asleep, kinematic or gone: its transform stays as it is
            if (r->isKinematic) steppedKinematic(*r, poses);
            continue;
        }
        Transform& t = *r->transform();
        const Pose before{t.position(), t.rotation()};
        t.setPosition(motion->position);
        t.setRotation(motion->rotation);
        poses.moved(t, before);
        r->synced_.revision = r->synced_.restRevision = t.worldRevision();
        r->synced_.restPosition = motion->position;
        r->synced_.restRotation = motion->rotation;
        r->velocity = r->synced_.velocity = motion->velocity;
        r->angularVelocity = r->synced_.angularVelocity = motion->angularVelocity;
    }
}

namespace {

// Under another body it rides along, and is drawn with that body's pose.
bool ridesOnABody(const Transform& t) {
    return t.parent() && t.parent()->sceneObject()->componentInParent<RigidBody>();
}

}  // namespace

void PhysicsSystem::rest(RigidBody& r) {
    const Transform& t = *r.transform();
    r.synced_.restPosition = t.position();
    r.synced_.restRotation = t.rotation();
    r.synced_.restRevision = t.worldRevision();
}

// A kinematic body that the game moved during the step (the character climbing a wall, a civilian
// walking) is drawn between where it stood and where it went, as a dynamic body is.
void PhysicsSystem::steppedKinematic(RigidBody& r, SteppedPoses& poses) {
    RigidBody::Synced& s = r.synced_;
    Transform& t = *r.transform();
    if (t.worldRevision() == s.restRevision) return;
    const bool known = s.restRevision != ~0ull;
    const Pose before{s.restPosition, s.restRotation};
    rest(r);
    if (known && !ridesOnABody(t)) poses.moved(t, before);
}

// One moved in the frame instead is drawn where it is; its next step starts from there.
void PhysicsSystem::afterLateUpdate(float) {
    for (RigidBody* r : bodies_)
        if (r->isKinematic && r->transform()->worldRevision() != r->synced_.restRevision) rest(*r);
}

// ------------------------------------------------------------------------- events

void PhysicsSystem::deliver(const ContactEvent& e) {
    Collider* a = colliderOf(e.userA);
    Collider* b = colliderOf(e.userB);
    if (!a || !b) return;
    if (e.phase == ContactEvent::Phase::End) {
        send(*a, *b, e, true);
        send(*b, *a, e, false);
        return;
    }
    current_ = Current{true, e, false, false, false};
    current_.sentA = true;
    send(*a, *b, e, true);
    if (!current_.broken) {
        current_.sentB = true;
        send(*b, *a, e, false);
    }
    const Current done = current_;
    current_ = Current{};
    if (!done.broken) return;
    // A handler broke the contact while its enter went out: whoever heard the enter hears the exit.
    ContactEvent end = e;
    end.phase = ContactEvent::Phase::End;
    a = colliderOf(e.userA);
    b = colliderOf(e.userB);
    if (!a || !b) return;
    if (done.sentA) send(*a, *b, end, true);
    if (done.sentB) send(*b, *a, end, false);
}

void PhysicsSystem::deliverQueuedEnds() {
    for (const ContactEvent& e : world_.takeQueuedEnds()) {
        if (current_.active && samePair(current_.event, e)) {
            current_.broken = true;
            continue;
        }
        // An enter of this contact still waiting in the step's list: neither goes out.
        bool waiting = false;
        for (size_t k = next_ + 1; k < delivering_.size(); ++k) {
            Delivery& d = delivering_[k];
            if (!d.cancelled && d.event.phase == ContactEvent::Phase::Begin && samePair(d.event, e)) {
                d.cancelled = true;
                waiting = true;
                break;
            }
        }
        if (!waiting) deliver(e);
    }
}

void PhysicsSystem::send(Collider& self, Collider& other, const ContactEvent& e, bool selfIsA) {
    std::vector<Ref<Component>> receivers;
    for (const auto& comp : self.sceneObject()->components()) receivers.emplace_back(comp.get());
    if (RigidBody* r = attachmentOf(self); r && r->sceneObject() != self.sceneObject())
        for (const auto& comp : r->sceneObject()->components()) receivers.emplace_back(comp.get());
    const bool begin = e.phase == ContactEvent::Phase::Begin;
    Collision collision;
    if (e.kind == ContactEvent::Kind::Collision) {
        collision.collider = other;
        if (begin) {
            collision.point = e.point;
            collision.normal = selfIsA ? e.normal : -e.normal;
        }
    }
    for (const Ref<Component>& ref : receivers) {
        Component* comp = ref.get();
        if (!comp || !comp->isLive()) continue;
        if (e.kind == ContactEvent::Kind::Trigger) {
            if (begin)
                comp->onTriggerBegin(other);
            else
                comp->onTriggerEnd(other);
        } else {
            if (begin)
                comp->onCollisionBegin(collision);
            else
                comp->onCollisionEnd(collision);
        }
    }
}

// ------------------------------------------------------------------------- queries

std::optional<PhysicsSystem::Hit> PhysicsSystem::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                                         float maxDistance, uint32_t layerMask) const {
    auto hit = world_.raycast(origin, direction, maxDistance, layerMask, queriesHitTriggers);
    if (!hit) return std::nullopt;
    Collider* c = colliderOf(hit->userId);
    if (!c) return std::nullopt;
    return Hit{c, hit->point, hit->normal, hit->distance};
}

}  // namespace mb
