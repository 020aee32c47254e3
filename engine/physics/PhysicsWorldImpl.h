#pragma once

// Internal to engine/physics: what stands behind a PhysicsWorld. Its parts live in one .cpp file
// each: the world and its joints (PhysicsWorld.cpp), the body interface (PhysicsBodies.cpp), shapes
// (PhysicsShapes.cpp), ray casts (PhysicsRays.cpp) and contacts (PhysicsContacts.cpp). Only those
// files include this header, and with it Bullet's.

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace mb {

// Marks Bullet objects that belong to this world, so the filters can tell them from objects that
// another part of the engine (the car controller) may add.
constexpr int kOwnTag = 0x6d62;
// A new contact counts once the shapes are within this distance (Bullet keeps points a little
// apart from touching); it then lasts until Bullet drops the last point, so a resting body does
// not flicker in and out of contact.
constexpr float kBeginSlop = 1e-3f;

inline btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

inline bool finite(float f) {
    return std::isfinite(f);
}
inline bool finite(const glm::vec3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}
inline bool finite(const glm::quat& q) {
    return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w);
}

inline spdlog::logger& logger() {
    return log::get();
}

// A rotation must be finite and not zero; it is normalised here so callers may pass sloppy ones.
inline std::optional<glm::quat> cleanRotation(const glm::quat& q) {
    if (!finite(q)) return std::nullopt;
    float len = glm::length(q);
    if (len < 1e-6f) return std::nullopt;
    return q / len;
}

inline float cleanSize(float v, const char* what, bool& warned) {
    if (v < 0.0f) {
        if (!warned) logger().warn("physics: negative {} {} taken as {}", what, v, -v);
        warned = true;
        v = -v;
    }
    if (v < ShapeDesc::kMinSize) {
        if (!warned) logger().warn("physics: {} {} raised to {}", what, v, ShapeDesc::kMinSize);
        warned = true;
        v = ShapeDesc::kMinSize;
    }
    return v;
}

// ---------------------------------------------------------------------------------------------

// Bullet shapes built from a ShapeDesc, or from the parts of a compound body.
struct Shape {
    bool parts = false;  // a compound of parts
    bool hasMesh = false;
    std::vector<std::unique_ptr<btTriangleMesh>> triangles;
    std::vector<std::unique_ptr<btCollisionShape>> primitives;
    std::unique_ptr<btCompoundShape> compound;  // the parts, or one shape off the body's origin

    btCollisionShape* get() const { return compound ? compound.get() : primitives.front().get(); }
    // One shape: its own inertia, wherever it sits; parts: Bullet's estimate from their bounds.
    btVector3 inertia(float mass) const {
        btVector3 i(0, 0, 0);
        if (parts)
            compound->calculateLocalInertia(mass, i);
        else
            primitives.front()->calculateLocalInertia(mass, i);
        return i;
    }
};

// The Bullet shape for a description, or for the parts of a compound body; null (with a logged
// warning) when the description is refused.
std::unique_ptr<Shape> buildShape(const ShapeDesc& d);
std::unique_ptr<Shape> buildParts(const std::vector<BodyPart>& parts);

// ---------------------------------------------------------------------------------------------

struct Body {
    BodyId id;
    BodyType type = BodyType::Static;
    float mass = 1.0f;
    bool trigger = false;
    bool enabled = true;
    bool useGravity = true;
    int layer = 0;
    uint64_t userId = 0;
    uint32_t group = 0;
    bool collides = true;
    glm::bvec3 lockLinear{false}, lockAngular{false};
    std::unique_ptr<Shape> shape;
    std::vector<uint64_t> partUsers;  // per part of a compound body
    std::vector<int> partLayers;
    uint32_t layerBits = 1;  // the layers of the body or of any of its parts
    std::unique_ptr<btRigidBody> rb;
    bool inWorld = false;
    int pairs = 0;       // contacts currently tracked
    bool moved = false;  // placed by setPose since the last step's narrow phase

    bool dynamic() const { return type == BodyType::Dynamic; }
    bool compound() const { return !partUsers.empty(); }
    // A contact point's or ray hit's part: Bullet numbers compound children in the order added.
    bool multiPart() const { return partUsers.size() > 1; }
    int partOf(int index) const {
        return multiPart() && index >= 0 && index < static_cast<int>(partUsers.size()) ? index : 0;
    }
    uint64_t userOf(int part) const { return compound() ? partUsers[static_cast<size_t>(part)] : userId; }
    int layerOf(int part) const { return compound() ? partLayers[static_cast<size_t>(part)] : layer; }
    void setParts(const std::vector<BodyPart>& parts) {
        partUsers.clear();
        partLayers.clear();
        layerBits = parts.empty() ? 1u << layer : 0u;
        for (const BodyPart& p : parts) {
            int l = p.layer >= 0 && p.layer <= 31 ? p.layer : 0;
            partUsers.push_back(p.userId);
            partLayers.push_back(l);
            layerBits |= 1u << l;
        }
    }
};

inline Body* bodyOf(const btCollisionObject* o) {
    if (!o || o->getUserIndex() != kOwnTag) return nullptr;
    return static_cast<Body*>(o->getUserPointer());
}

// Which pairs Bullet should even look at: the rules of ContactEvent, decided before any narrow
// phase work so that the thousands of static walls cost nothing against each other.
inline bool interacts(const Body& a, const Body& b) {
    if (!a.collides || !b.collides) return false;
    if (a.type == BodyType::Static && b.type == BodyType::Static) return false;
    if (a.group != 0 && a.group == b.group) return false;
    if (a.trigger || b.trigger) return true;
    return a.dynamic() || b.dynamic();
}

struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Body* a = bodyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const Body* b = bodyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (a && b) return interacts(*a, *b);
        return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
               (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    }
};

// Narrow phase of a pair whose bodies are both static or kinematic and neither of which was
// placed since the last step: nothing can have changed between them, so Bullet's manifold from
// the last test still holds (a parked car's trigger lying on the road would otherwise be tested
// box against box at every step for the same answer). Only setPose moves such bodies; a body that
// changes its shape, kind, group or enabled state leaves the broadphase and comes back, which
// makes its pairs anew (without an algorithm, so they are tested at once).
struct Dispatcher final : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    size_t tested = 0;  // pairs handed to the narrow phase this step
};

// The near callback that skips such pairs (PhysicsContacts.cpp).
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

struct Joint {
    JointId id;
    SpringJointDesc desc;
};

struct Pair {
    BodyId a, b;  // a has the lower slot
    int partA = 0, partB = 0;
    uint64_t userA = 0, userB = 0;
    ContactEvent::Kind kind = ContactEvent::Kind::Collision;
    uint64_t stamp = 0;
};

// A contact is between two parts (a whole body is part 0) of two bodies.
struct PairKey {
    uint64_t lo = 0, hi = 0;
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend bool operator<(const PairKey& x, const PairKey& y) {
        return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
    }
};

struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<uint64_t>()(k.lo * 0x9E3779B97F4A7C15ull ^ k.hi);
    }
};

inline PairKey pairKey(BodyId a, int partA, BodyId b, int partB) {
    uint64_t x = (static_cast<uint64_t>(a.index) << 16) | static_cast<uint64_t>(partA);
    uint64_t y = (static_cast<uint64_t>(b.index) << 16) | static_cast<uint64_t>(partB);
    return x < y ? PairKey{x, y} : PairKey{y, x};
}

// Bullet's world without its walks over every collision object at every step (bounds, kinematic
// states, islands): static bodies never move by themselves and never join an island, so only the
// moving ones (dynamic and kinematic rigid bodies) are looked at, in the order of the world's
// array, as Bullet's own walks meet them, so that a step gives the same result. A still city then
// costs a step nothing, whatever its size. Should something else put another kind of collision
// object into the world, Bullet's own walks are used again.
class MovingWorld final : public btDiscreteDynamicsWorld {
  public:
    MovingWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* config);

    void updateAabbs() override;
    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

    // The moving bodies by their index in the world's array; null when Bullet's walks are needed.
    const std::vector<btRigidBody*>* movers();

  protected:
    void saveKinematicState(btScalar timeStep) override;

  private:
    void arrived(btCollisionObject* o);
    std::vector<btRigidBody*> movers_;
    bool moversStale_ = true;
    int foreign_ = 0;  // collision objects that are not rigid bodies
};

// Bullet's pools for contact manifolds and pair algorithms, sized for a city's worth of touching
// pairs rather than Bullet's 4,096 each (3.6 MB written up front); past the pool, Bullet allocates.
inline btDefaultCollisionConstructionInfo collisionPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{collisionPools()};
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    MovingWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;

    std::vector<std::unique_ptr<Body>> slots;  // index = id.index - 1; null when free
    std::vector<uint32_t> generations;
    std::vector<uint32_t> freeSlots;
    size_t liveBodies = 0;

    std::vector<Joint> joints;  // index = id.index - 1; desc.a empty when free
    std::vector<uint32_t> jointGenerations;

    std::unordered_map<PairKey, Pair, PairKeyHash> pairs;
    std::vector<ContactEvent> pendingEnds;
    std::vector<ContactEvent> events;
    std::vector<BodyId> placed;                    // bodies with `moved` set
    bool sleepersKnown = false, sleepers = false;  // see anySleeper()
    uint64_t stepCount = 0;
    bool aabbsStale = false;
    std::set<int> reportedForceModes;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    Impl();
    ~Impl();

    Body* get(BodyId id) const {
        if (!id.valid() || id.index > slots.size()) return nullptr;
        Body* b = slots[id.index - 1].get();
        return b && generations[id.index - 1] == id.generation ? b : nullptr;
    }

    Body* find(BodyId id, const char* op) const {
        Body* b = get(id);
        if (!b) logger().warn("physics: {} on an unknown body ({}:{})", op, id.index, id.generation);
        return b;
    }

    Joint* getJoint(JointId id) {
        if (!id.valid() || id.index > joints.size()) return nullptr;
        Joint& j = joints[id.index - 1];
        return j.desc.a.valid() && j.id == id ? &j : nullptr;
    }

    // --- the world (PhysicsWorld.cpp)
    void addToWorld(Body& b);
    void removeFromWorld(Body& b);
    // Sleeping bodies are not tested against static ones, so a wall or trigger placed onto a
    // sleeping body would go unnoticed: wake whatever sleeps inside the new bounds.
    void wakeAround(Body& b);
    // Whether some dynamic body sleeps, which is what wakeAround looks for: a kinematic or
    // static body placed at every step (a spinning pickup) then costs no broadphase search.
    // Bodies fall asleep only during a step, so the answer holds until the next one.
    bool anySleeper();
    // Brings the Bullet body in line with the flags. Bullet only reads a body's kind when it is
    // added to the world, so a body in the world is taken out and put back.
    void applyFlags(Body& b);
    void replaceShape(Body& b, std::unique_ptr<Shape> shape, const std::vector<BodyPart>& parts);
    void applySprings();
    // Refreshes the broadphase box of a body placed from outside (see PhysicsWorld.cpp).
    void placeInBroadphase(btRigidBody& rb);

    // --- contacts (PhysicsContacts.cpp)
    // Ends every tracked contact of `b` now; the events go out with the next step.
    void endContactsOf(Body& b);
    void release(const Pair& p);
    static ContactEvent endEvent(const Pair& p);
    // After a body's parts changed: contacts of parts that remain (same user id) carry on under
    // their new part numbers; the others end.
    void remapParts(Body& b);
    void track(Body& b0, int p0, Body& b1, int p1, ContactEvent::Kind kind, const btManifoldPoint& cp,
               std::vector<ContactEvent>& begins, std::vector<std::pair<PairKey, ContactEvent>>& ends);
    void collectContacts();
};

}  // namespace mb
