#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Log.h"
#include "engine/physics/BulletAccess.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace mb {

namespace {

// Marks Bullet objects that belong to this world, so the filters can tell them from objects that
// another part of the engine (the car controller) may add.
constexpr int kOwnTag = 0x6d62;
// A new contact counts once the shapes are within this distance (Bullet keeps points a little
// apart from touching); it then lasts until Bullet drops the last point, so a resting body does
// not flicker in and out of contact.
constexpr float kBeginSlop = 1e-3f;

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

bool finite(float f) {
    return std::isfinite(f);
}
bool finite(const glm::vec3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}
bool finite(const glm::quat& q) {
    return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w);
}

spdlog::logger& logger() {
    return log::get();
}

// A rotation must be finite and not zero; it is normalised here so callers may pass sloppy ones.
std::optional<glm::quat> cleanRotation(const glm::quat& q) {
    if (!finite(q)) return std::nullopt;
    float len = glm::length(q);
    if (len < 1e-6f) return std::nullopt;
    return q / len;
}

float cleanSize(float v, const char* what, bool& warned) {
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

}  // namespace

ShapeDesc ShapeDesc::box(glm::vec3 size, glm::vec3 center) {
    ShapeDesc s;
    s.type = ShapeType::Box;
    s.size = size;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::sphere(float radius, glm::vec3 center) {
    ShapeDesc s;
    s.type = ShapeType::Sphere;
    s.radius = radius;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::capsule(float radius, float height, int axis, glm::vec3 center) {
    ShapeDesc s;
    s.type = ShapeType::Capsule;
    s.radius = radius;
    s.height = height;
    s.axis = axis;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::mesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices) {
    ShapeDesc s;
    s.type = ShapeType::Mesh;
    s.vertices = std::move(vertices);
    s.indices = std::move(indices);
    return s;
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

// Adds the Bullet shape for `d` to `s`; `local` receives where it sits in the body's frame.
static bool addPrimitive(const ShapeDesc& d, Shape& s, btTransform& local) {
    local.setIdentity();
    if (!finite(d.center)) {
        logger().warn("physics: shape refused, its center is not finite");
        return false;
    }
    bool warned = false;
    switch (d.type) {
        case ShapeType::Box: {
            if (!finite(d.size)) {
                logger().warn("physics: box refused, its size is not finite");
                return false;
            }
            glm::vec3 size{cleanSize(d.size.x, "box size", warned), cleanSize(d.size.y, "box size", warned),
                           cleanSize(d.size.z, "box size", warned)};
            glm::vec3 half = size * 0.5f;
            auto box = std::make_unique<btBoxShape>(bt(half));
            // Bullet keeps the margin inside the box; a small box needs a small margin.
            float smallest = std::min({half.x, half.y, half.z});
            box->setMargin(std::min(0.04f, smallest * 0.5f));
            s.primitives.push_back(std::move(box));
            break;
        }
        case ShapeType::Sphere: {
            if (!finite(d.radius)) {
                logger().warn("physics: sphere refused, its radius is not finite");
                return false;
            }
            s.primitives.push_back(
                std::make_unique<btSphereShape>(cleanSize(d.radius, "sphere radius", warned)));
            break;
        }
        case ShapeType::Capsule: {
            if (!finite(d.radius) || !finite(d.height)) {
                logger().warn("physics: capsule refused, its radius or height is not finite");
                return false;
            }
            if (d.axis < 0 || d.axis > 2) {
                logger().warn("physics: capsule refused, axis {} is not 0, 1 or 2", d.axis);
                return false;
            }
            float radius = cleanSize(d.radius, "capsule radius", warned);
            float height = std::max(cleanSize(d.height, "capsule height", warned), 2.0f * radius);
            float segment = height - 2.0f * radius;  // Bullet's height is between the cap centers
            if (d.axis == 0)
                s.primitives.push_back(std::make_unique<btCapsuleShapeX>(radius, segment));
            else if (d.axis == 1)
                s.primitives.push_back(std::make_unique<btCapsuleShape>(radius, segment));
            else
                s.primitives.push_back(std::make_unique<btCapsuleShapeZ>(radius, segment));
            break;
        }
        case ShapeType::Mesh: {
            if (d.indices.empty() || d.indices.size() % 3 != 0) {
                logger().warn("physics: mesh refused, {} indices is not a whole number of triangles",
                              d.indices.size());
                return false;
            }
            for (const auto& v : d.vertices)
                if (!finite(v)) {
                    logger().warn("physics: mesh refused, a vertex is not finite");
                    return false;
                }
            auto triangles = std::make_unique<btTriangleMesh>(true, false);
            int kept = 0;
            for (size_t i = 0; i < d.indices.size(); i += 3) {
                uint32_t ia = d.indices[i], ib = d.indices[i + 1], ic = d.indices[i + 2];
                if (ia >= d.vertices.size() || ib >= d.vertices.size() || ic >= d.vertices.size()) {
                    logger().warn("physics: mesh refused, index out of range ({} vertices)",
                                  d.vertices.size());
                    return false;
                }
                glm::vec3 a = d.vertices[ia] + d.center, b = d.vertices[ib] + d.center,
                          c = d.vertices[ic] + d.center;
                if (glm::length(glm::cross(b - a, c - a)) < 1e-10f) continue;  // no area, nothing to hit
                triangles->addTriangle(bt(a), bt(b), bt(c), true);
                ++kept;
            }
            if (kept == 0) {
                logger().warn("physics: mesh refused, it has no triangle with an area");
                return false;
            }
            // The center is baked into the vertices.
            s.primitives.push_back(std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true));
            s.triangles.push_back(std::move(triangles));
            s.hasMesh = true;
            return true;
        }
    }
    local.setOrigin(bt(d.center));
    return true;
}

static std::unique_ptr<Shape> buildShape(const ShapeDesc& d) {
    auto s = std::make_unique<Shape>();
    btTransform local;
    if (!addPrimitive(d, *s, local)) return nullptr;
    if (local.getOrigin() != btVector3(0, 0, 0)) {
        s->compound = std::make_unique<btCompoundShape>(false, 1);
        s->compound->addChildShape(local, s->primitives.front().get());
    }
    return s;
}

static std::unique_ptr<Shape> buildParts(const std::vector<BodyPart>& parts) {
    // One part at the body's origin is the common case (a collider on the rigid body's own
    // object): no compound, which Bullet would make slower to test.
    if (parts.size() == 1 && parts[0].position == glm::vec3(0.0f) && parts[0].shape.type != ShapeType::Mesh) {
        auto q = cleanRotation(parts[0].rotation);
        if (q && std::abs(q->w) > 1.0f - 1e-7f) return buildShape(parts[0].shape);
    }
    auto s = std::make_unique<Shape>();
    s->parts = true;
    s->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
    for (const BodyPart& p : parts) {
        if (p.shape.type == ShapeType::Mesh) {
            logger().warn("physics: parts refused, a mesh cannot be a part of a moving body");
            return nullptr;
        }
        auto q = cleanRotation(p.rotation);
        if (!finite(p.position) || !q) {
            logger().warn("physics: parts refused, a part's pose is not finite");
            return nullptr;
        }
        btTransform local;
        if (!addPrimitive(p.shape, *s, local)) return nullptr;
        s->compound->addChildShape(btTransform(bt(*q), bt(p.position)) * local, s->primitives.back().get());
    }
    return s;
}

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

static Body* bodyOf(const btCollisionObject* o) {
    if (!o || o->getUserIndex() != kOwnTag) return nullptr;
    return static_cast<Body*>(o->getUserPointer());
}

// Which pairs Bullet should even look at: the rules of ContactEvent, decided before any narrow
// phase work so that the thousands of static walls cost nothing against each other.
static bool interacts(const Body& a, const Body& b) {
    if (!a.collides || !b.collides) return false;
    if (a.type == BodyType::Static && b.type == BodyType::Static) return false;
    if (a.group != 0 && a.group == b.group) return false;
    if (a.trigger || b.trigger) return true;
    return a.dynamic() || b.dynamic();
}

namespace {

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

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Bullet's own flags first: they are at hand, our bodies would be a look-up per pair.
    if (pair.m_algorithm && o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) {
        const Body* a = bodyOf(o0);
        const Body* b = bodyOf(o1);
        if (a && b && !a->dynamic() && !b->dynamic() && !a->moved && !b->moved) return;
    }
    ++static_cast<Dispatcher&>(dispatcher).tested;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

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

// --- ray casts ---------------------------------------------------------------------------------
//
// Bullet finds the candidates (its broadphase tree, by bounds); the ray is then tested against
// boxes, spheres and capsules here, in closed form, and only meshes go through Bullet's own
// narrow phase. Bullet's default convex ray test is off by centimetres on large boxes (a ground
// probe slipping past a road's edge); its GJK one is exact on flat faces but costs a third more
// and misses some slanting hits. The closed forms are exact and cost next to nothing beside the
// broadphase. They test the shape
// as declared (a box's sharp edges, not Bullet's margin-rounded ones).
//
// A shape that has the ray's origin strictly inside it is passed over (a probe that starts in its
// own character's capsule), and the ray goes on to what lies beyond. A ray that starts on a
// surface hits it at distance 0 when it points inward and misses it when it points outward.

// A convex primitive against a ray in the primitive's own frame: `o` the origin, `d` unit.
struct ShapeRay {
    enum class Result { Miss, Hit, Inside } result = Result::Miss;
    btScalar distance = 0;
    btVector3 normal{0, 0, 0};  // outward, in the primitive's frame
};

ShapeRay rayBox(const btVector3& o, const btVector3& d, const btVector3& half) {
    ShapeRay r;
    if (std::abs(o.x()) < half.x() && std::abs(o.y()) < half.y() && std::abs(o.z()) < half.z()) {
        r.result = ShapeRay::Result::Inside;
        return r;
    }
    // Slabs: the ray is inside the box between the last entry and the first exit.
    btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            if (std::abs(o[i]) >= half[i]) return r;  // alongside the slab, never in it
            continue;
        }
        btScalar t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        exit = std::min(exit, t2);
    }
    if (axis < 0 || enter > exit || enter < 0) return r;
    r.result = ShapeRay::Result::Hit;
    r.distance = enter;
    r.normal[axis] = d[axis] > 0 ? -1 : 1;
    return r;
}

ShapeRay raySphere(const btVector3& o, const btVector3& d, btScalar radius) {
    ShapeRay r;
    btScalar c = o.length2() - radius * radius;
    if (c < 0) {
        r.result = ShapeRay::Result::Inside;
        return r;
    }
    btScalar b = o.dot(d), disc = b * b - c;
    if (disc < 0 || b > 0) return r;  // passes by, or points away from it
    r.result = ShapeRay::Result::Hit;
    r.distance = std::max(-b - std::sqrt(disc), btScalar(0));
    r.normal = (o + d * r.distance) / radius;
    return r;
}

// A capsule is its side (a cylinder between the cap centres) and two spheres: the ray enters it
// where it first enters one of them (where it enters the cylinder through an end, it has crossed
// that end's sphere already).
ShapeRay rayCapsule(const btVector3& o, const btVector3& d, int up, btScalar half, btScalar radius) {
    ShapeRay r;
    btVector3 onAxis(0, 0, 0);
    onAxis[up] = std::clamp(o[up], -half, half);
    if ((o - onAxis).length2() < radius * radius) {
        r.result = ShapeRay::Result::Inside;
        return r;
    }
    btVector3 os = o, ds = d;  // across the axis
    os[up] = 0;
    ds[up] = 0;
    btScalar a = ds.length2(), b = os.dot(ds), c = os.length2() - radius * radius;
    if (a > 0 && b < 0) {
        btScalar disc = b * b - a * c;
        if (disc >= 0) {
            btScalar t = std::max((-b - std::sqrt(disc)) / a, btScalar(0));
            btScalar along = o[up] + d[up] * t;
            if (along >= -half && along <= half) {
                r.result = ShapeRay::Result::Hit;
                r.distance = t;
                r.normal = (os + ds * t) / radius;
            }
        }
    }
    for (btScalar end : {-half, half}) {
        btVector3 centre(0, 0, 0);
        centre[up] = end;
        ShapeRay cap = raySphere(o - centre, d, radius);
        if (cap.result == ShapeRay::Result::Hit &&
            (r.result == ShapeRay::Result::Miss || cap.distance < r.distance))
            r = cap;
    }
    return r;
}

// One primitive placed at `where` in the world, against a world ray.
ShapeRay rayPrimitive(const btCollisionShape& shape, const btTransform& where, const btVector3& origin,
                      const btVector3& dir) {
    btVector3 o = where.invXform(origin), d = where.getBasis().transpose() * dir;
    ShapeRay r;
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            r = rayBox(o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            r = raySphere(o, d, static_cast<const btSphereShape&>(shape).getRadius());
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            r = rayCapsule(o, d, capsule.getUpAxis(), capsule.getHalfHeight(), capsule.getRadius());
            break;
        }
        default:
            break;  // not made by this world
    }
    r.normal = where.getBasis() * r.normal;
    return r;
}

// Nearest hit over the broadphase's candidates, skipping what the ray cast rules skip.
struct RayQuery final : btBroadphaseRayCallback {
    btVector3 origin, dir;  // dir unit
    btScalar maxDistance = 0;
    uint32_t layerMask = 0;
    bool hitTriggers = false;

    const btCollisionObject* hitObject = nullptr;
    int hitPart = 0;
    btScalar hitDistance = 0;
    btVector3 hitNormal{0, 0, 0};

    RayQuery(const btVector3& from, const btVector3& unitDir, btScalar length)
        : origin(from), dir(unitDir), maxDistance(length), hitDistance(length) {
        // What the broadphase's ray-versus-bounds test expects (as Bullet's own ray test sets it).
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = length;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Body* body = bodyOf(object);
        if (!body || !body->collides || (layerMask & body->layerBits) == 0) return true;
        if (body->trigger && !hitTriggers) return true;
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& where = object->getWorldTransform();
        if (shape->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                int part = body->partOf(i);
                // A part on a masked layer lets the ray through to whatever lies behind it.
                if ((layerMask & (1u << body->layerOf(part))) == 0) continue;
                offer(object, part,
                      rayPrimitive(*compound->getChildShape(i), where * compound->getChildTransform(i),
                                   origin, dir));
            }
        } else if (shape->isConvex()) {
            offer(object, 0, rayPrimitive(*shape, where, origin, dir));
        } else {
            meshRay(object, shape, where);
        }
        return true;
    }

    void offer(const btCollisionObject* object, int part, const ShapeRay& r) {
        if (r.result != ShapeRay::Result::Hit) return;
        if (hitObject ? r.distance >= hitDistance : r.distance > maxDistance) return;
        hitObject = object;
        hitPart = part;
        hitDistance = r.distance;
        hitNormal = r.normal;
    }

    // Meshes: Bullet's triangle ray test, which is exact; a mesh holds no inside to start in.
    void meshRay(const btCollisionObject* object, const btCollisionShape* shape, const btTransform& where) {
        struct Nearest final : btCollisionWorld::RayResultCallback {
            btVector3 normal{0, 0, 0};
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
                m_closestHitFraction = r.m_hitFraction;
                m_collisionObject = r.m_collisionObject;
                normal = normalInWorldSpace
                             ? r.m_hitNormalLocal
                             : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
                return r.m_hitFraction;
            }
        } nearest;
        nearest.m_closestHitFraction = hitDistance / maxDistance;
        btTransform from(btQuaternion::getIdentity(), origin),
            to(btQuaternion::getIdentity(), origin + dir * maxDistance);
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), shape, where,
                                        nearest);
        if (!nearest.hasHit()) return;
        ShapeRay r;
        r.result = ShapeRay::Result::Hit;
        r.distance = nearest.m_closestHitFraction * maxDistance;
        r.normal = nearest.normal;
        offer(object, 0, r);
    }
};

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

PairKey pairKey(BodyId a, int partA, BodyId b, int partB) {
    uint64_t x = (static_cast<uint64_t>(a.index) << 16) | static_cast<uint64_t>(partA);
    uint64_t y = (static_cast<uint64_t>(b.index) << 16) | static_cast<uint64_t>(partB);
    return x < y ? PairKey{x, y} : PairKey{y, x};
}

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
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

    Impl() {
        world.setGravity(bt(gravity));
        // Only moving bodies need their bounds refreshed each step; static ones are refreshed
        // when placed.
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(&nearCallback);
    }

    ~Impl() {
        for (auto& b : slots)
            if (b && b->inWorld) world.removeRigidBody(b->rb.get());
    }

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

    void addToWorld(Body& b) {
        if (b.inWorld || !b.enabled) return;
        world.addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        b.inWorld = true;
        if (b.dynamic()) b.rb->activate(true);
        if (b.type != BodyType::Dynamic) wakeAround(b);
    }

    void removeFromWorld(Body& b) {
        if (!b.inWorld) return;
        world.removeRigidBody(b.rb.get());
        b.inWorld = false;
    }

    // Sleeping bodies are not tested against static ones, so a wall or trigger placed onto a
    // sleeping body would go unnoticed: wake whatever sleeps inside the new bounds.
    void wakeAround(Body& b) {
        if (!b.inWorld || !anySleeper()) return;
        struct Waker final : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (auto* rb = btRigidBody::upcast(o);
                    rb && !rb->isStaticOrKinematicObject() && !rb->isActive())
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
    bool anySleeper() {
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
    void applyFlags(Body& b) {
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
        rb.setAngularFactor(
            btVector3(b.lockAngular.x ? 0 : 1, b.lockAngular.y ? 0 : 1, b.lockAngular.z ? 0 : 1));
        rb.updateInertiaTensor();
        if (was) addToWorld(b);
    }

    void replaceShape(Body& b, std::unique_ptr<Shape> shape, const std::vector<BodyPart>& parts) {
        const bool was = b.inWorld;
        removeFromWorld(b);  // frees the pairs that point at the old shape
        b.shape = std::move(shape);
        b.rb->setCollisionShape(b.shape->get());
        b.setParts(parts);
        applyFlags(b);
        if (was) addToWorld(b);
        remapParts(b);
    }

    // Ends every tracked contact of `b` now; the events go out with the next step.
    void endContactsOf(Body& b) {
        if (b.pairs == 0) return;
        std::vector<std::pair<PairKey, ContactEvent>> ends;
        for (auto it = pairs.begin(); it != pairs.end();) {
            const Pair& p = it->second;
            if (p.a == b.id || p.b == b.id) {
                ends.emplace_back(it->first, endEvent(p));
                release(p);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& e : ends) pendingEnds.push_back(e.second);
    }

    void release(const Pair& p) {
        if (Body* a = get(p.a)) --a->pairs;
        if (Body* b = get(p.b)) --b->pairs;
    }

    static ContactEvent endEvent(const Pair& p) {
        ContactEvent e;
        e.phase = ContactEvent::Phase::End;
        e.kind = p.kind;
        e.a = p.a;
        e.b = p.b;
        e.userA = p.userA;
        e.userB = p.userB;
        return e;
    }

    void applySprings() {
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

    // After a body's parts changed: contacts of parts that remain (same user id) carry on under
    // their new part numbers; the others end.
    void remapParts(Body& b) {
        if (b.pairs == 0) return;
        std::vector<std::pair<PairKey, ContactEvent>> ends;
        std::vector<Pair> kept;
        for (auto it = pairs.begin(); it != pairs.end();) {
            Pair p = it->second;
            if (p.a != b.id && p.b != b.id) {
                ++it;
                continue;
            }
            const bool isA = p.a == b.id;
            const uint64_t user = isA ? p.userA : p.userB;
            int part = -1;
            if (!b.compound()) {
                if (user == b.userId) part = 0;
            } else {
                for (size_t i = 0; i < b.partUsers.size() && part < 0; ++i)
                    if (b.partUsers[i] == user) part = static_cast<int>(i);
            }
            if (part < 0) {
                ends.emplace_back(it->first, endEvent(p));
                release(p);
            } else {
                (isA ? p.partA : p.partB) = part;
                kept.push_back(p);
            }
            it = pairs.erase(it);
        }
        for (const Pair& p : kept) pairs.emplace(pairKey(p.a, p.partA, p.b, p.partB), p);
        std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& e : ends) pendingEnds.push_back(e.second);
    }

    void track(Body& b0, int p0, Body& b1, int p1, ContactEvent::Kind kind, const btManifoldPoint& cp,
               std::vector<ContactEvent>& begins, std::vector<std::pair<PairKey, ContactEvent>>& ends) {
        const PairKey key = pairKey(b0.id, p0, b1.id, p1);
        auto it = pairs.find(key);
        if (it != pairs.end()) {
            if (it->second.kind == kind) {
                it->second.stamp = stepCount;
                return;
            }
            // A trigger switched on or off mid-contact: one kind of contact ends, the other may begin.
            ends.emplace_back(key, endEvent(it->second));
            release(it->second);
            pairs.erase(it);
        }
        if (cp.getDistance() > kBeginSlop) return;
        const bool swap = b1.id.index < b0.id.index;
        Body& a = swap ? b1 : b0;
        Body& b = swap ? b0 : b1;
        const int pa = swap ? p1 : p0, pb = swap ? p0 : p1;
        pairs.emplace(key, Pair{a.id, b.id, pa, pb, a.userOf(pa), b.userOf(pb), kind, stepCount});
        ++a.pairs;
        ++b.pairs;
        ContactEvent e;
        e.phase = ContactEvent::Phase::Begin;
        e.kind = kind;
        e.a = a.id;
        e.b = b.id;
        e.userA = a.userOf(pa);
        e.userB = b.userOf(pb);
        // Bullet's normal points from body1 to body0.
        const glm::vec3 normal = toGlm(cp.m_normalWorldOnB);
        e.normal = swap ? -normal : normal;
        e.point = toGlm(cp.getPositionWorldOnB() + cp.m_normalWorldOnB * (cp.getDistance() * 0.5f));
        begins.push_back(e);
    }

    void collectContacts() {
        ++stepCount;
        std::vector<ContactEvent> begins;
        std::vector<std::pair<PairKey, ContactEvent>> ends;
        struct Group {
            int partA, partB, deepest;
        };
        std::vector<Group> groups;
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            Body* b0 = bodyOf(m->getBody0());
            Body* b1 = bodyOf(m->getBody1());
            if (!b0 || !b1) continue;
            const auto kind =
                (b0->trigger || b1->trigger) ? ContactEvent::Kind::Trigger : ContactEvent::Kind::Collision;
            if (kind == ContactEvent::Kind::Collision && !b0->dynamic() && !b1->dynamic()) continue;
            if (!b0->multiPart() && !b1->multiPart()) {
                int deepest = 0;
                for (int k = 1; k < points; ++k)
                    if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance())
                        deepest = k;
                track(*b0, 0, *b1, 0, kind, m->getContactPoint(deepest), begins, ends);
                continue;
            }
            // The points of one manifold may belong to several pairs of parts of compound bodies.
            groups.clear();
            for (int k = 0; k < points; ++k) {
                const btManifoldPoint& cp = m->getContactPoint(k);
                const int p0 = b0->partOf(cp.m_index0), p1 = b1->partOf(cp.m_index1);
                auto g = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group& x) { return x.partA == p0 && x.partB == p1; });
                if (g == groups.end())
                    groups.push_back({p0, p1, k});
                else if (cp.getDistance() < m->getContactPoint(g->deepest).getDistance())
                    g->deepest = k;
            }
            for (const Group& g : groups)
                track(*b0, g.partA, *b1, g.partB, kind, m->getContactPoint(g.deepest), begins, ends);
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->second.stamp != stepCount) {
                ends.emplace_back(it->first, endEvent(it->second));
                release(it->second);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& e : ends) events.push_back(e.second);
        events.insert(events.end(), begins.begin(), begins.end());
    }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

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

    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, body->shape->get());
    info.m_startWorldTransform = btTransform(bt(*rotation), bt(desc.position));
    info.m_friction = finite(desc.friction) ? std::max(0.0f, desc.friction) : 0.6f;
    info.m_restitution = finite(desc.restitution) ? std::clamp(desc.restitution, 0.0f, 1.0f) : 0.0f;
    info.m_linearDamping = finite(desc.linearDamping) ? std::clamp(desc.linearDamping, 0.0f, 1.0f) : 0.0f;
    info.m_angularDamping = finite(desc.angularDamping) ? std::clamp(desc.angularDamping, 0.0f, 1.0f) : 0.05f;
    body->rb = std::make_unique<btRigidBody>(info);
    body->rb->setUserIndex(kOwnTag);
    body->rb->setUserPointer(body.get());

    uint32_t slot;
    if (!w.freeSlots.empty()) {
        slot = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(w.slots.size());
        w.slots.emplace_back();
        w.generations.push_back(0);
    }
    body->id = BodyId{slot + 1, ++w.generations[slot]};
    Body& b = *body;
    w.slots[slot] = std::move(body);
    ++w.liveBodies;
    w.applyFlags(b);
    w.addToWorld(b);
    return b.id;
}

void PhysicsWorld::destroyBody(BodyId id) {
    Impl& w = *impl_;
    Body* b = w.get(id);
    if (!b) return;  // destroying twice is harmless
    w.endContactsOf(*b);
    w.removeFromWorld(*b);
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

bool PhysicsWorld::setEnabled(BodyId id, bool enabled) {
    Body* b = impl_->find(id, "setEnabled");
    if (!b) return false;
    if (b->enabled == enabled) return true;
    b->enabled = enabled;
    if (enabled) {
        impl_->addToWorld(*b);
    } else {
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
        b->rb->updateInertiaTensor();
    }
    return true;
}

float PhysicsWorld::mass(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? b->mass : 0.0f;
}

bool PhysicsWorld::setUseGravity(BodyId id, bool useGravity) {
    Body* b = impl_->find(id, "setUseGravity");
    if (!b) return false;
    b->useGravity = useGravity;
    btRigidBody& rb = *b->rb;
    if (b->dynamic() && useGravity) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(bt(impl_->gravity));
        rb.activate(true);
    } else {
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

bool PhysicsWorld::setShape(BodyId id, const ShapeDesc& desc) {
    Impl& w = *impl_;
    Body* b = w.find(id, "setShape");
    if (!b) return false;
    if (desc.type == ShapeType::Mesh && b->dynamic()) {
        logger().warn("physics: a dynamic body cannot take a mesh shape");
        return false;
    }
    auto shape = buildShape(desc);
    if (!shape) return false;
    w.replaceShape(*b, std::move(shape), {});
    return true;
}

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
    b->trigger = false;
    w.replaceShape(*b, std::move(shape), parts);
    return true;
}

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
    if (!b->moved) {
        b->moved = true;
        w.placed.push_back(id);
    }
    if (b->type != BodyType::Kinematic) {
        // A kinematic body keeps its previous pose as the start of its motion, so that Bullet
        // gives it the velocity of the move and it pushes what it meets; others are placed.
        rb.setInterpolationWorldTransform(t);
    }
    if (b->inWorld) {
        w.world.updateSingleAabb(&rb);
        if (b->dynamic())
            rb.activate(true);
        else
            w.wakeAround(*b);
    }
    return true;
}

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
    b->rb->setLinearVelocity(bt(v) * b->rb->getLinearFactor());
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
    if (!b->dynamic()) return false;
    b->rb->setAngularVelocity(bt(v) * b->rb->getAngularFactor());
    b->rb->activate(true);
    return true;
}

glm::vec3 PhysicsWorld::angularVelocity(BodyId id) const {
    Body* b = impl_->get(id);
    return b ? toGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

glm::vec3 PhysicsWorld::pointVelocity(BodyId id, const glm::vec3& worldPoint) const {
    Body* b = impl_->get(id);
    if (!b || !finite(worldPoint)) return glm::vec3(0.0f);
    btVector3 rel = bt(worldPoint) - b->rb->getWorldTransform().getOrigin();
    return toGlm(b->rb->getVelocityInLocalPoint(rel));
}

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

bool PhysicsWorld::addForce(BodyId id, const glm::vec3& force, ForceMode mode) {
    Body* b = impl_->find(id, "addForce");
    if (!b) return false;
    if (!finite(force)) {
        logger().warn("physics: force refused, it is not finite");
        return false;
    }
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
            rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
    return true;
}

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
            btVector3 local = rb.getWorldTransform().getBasis().transpose() * t;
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

bool PhysicsWorld::isSleeping(BodyId id) const {
    Body* b = impl_->get(id);
    return b && b->dynamic() && !b->rb->isActive();
}

std::optional<PhysicsWorld::Motion> PhysicsWorld::motion(BodyId id) const {
    Body* b = impl_->get(id);
    if (!b || !b->dynamic() || !b->rb->isActive()) return std::nullopt;
    const btTransform& t = b->rb->getWorldTransform();
    return Motion{toGlm(t.getOrigin()), toGlm(t.getRotation()), toGlm(b->rb->getLinearVelocity()),
                  toGlm(b->rb->getAngularVelocity())};
}

void PhysicsWorld::wakeUp(BodyId id) {
    if (Body* b = impl_->get(id); b && b->dynamic()) b->rb->activate(true);
}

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

const std::vector<ContactEvent>& PhysicsWorld::events() const {
    return impl_->events;
}

PhysicsWorld::NarrowPhase PhysicsWorld::narrowPhase() const {
    const Impl& w = *impl_;
    return {w.dispatcher.tested, static_cast<size_t>(w.dispatcher.getNumManifolds())};
}

std::vector<ContactEvent> PhysicsWorld::takeQueuedEnds() {
    std::vector<ContactEvent> out;
    out.swap(impl_->pendingEnds);
    return out;
}

std::optional<RayHit> PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance, uint32_t layerMask, bool hitTriggers) const {
    Impl& w = *impl_;
    if (!finite(origin) || !finite(direction)) {
        logger().warn("physics: ray cast refused, origin or direction is not finite");
        return std::nullopt;
    }
    float len = glm::length(direction);
    if (len < 1e-6f) {
        logger().warn("physics: ray cast refused, its direction has no length");
        return std::nullopt;
    }
    if (std::isnan(maxDistance) || maxDistance < 0.0f) {
        logger().warn("physics: ray cast refused, maximum distance {} is not a distance", maxDistance);
        return std::nullopt;
    }
    maxDistance = std::min(maxDistance, kMaxRayDistance);
    if (maxDistance == 0.0f) return std::nullopt;
    // Bounds move with the bodies only at the start of a step; a ray after a step needs them now.
    if (w.aabbsStale) {
        w.world.updateAabbs();
        w.aabbsStale = false;
    }
    glm::vec3 dir = direction / len;
    RayQuery query(bt(origin), bt(dir), maxDistance);
    query.layerMask = layerMask;
    query.hitTriggers = hitTriggers;
    w.world.getBroadphase()->rayTest(bt(origin), bt(origin + dir * maxDistance), query);
    if (!query.hitObject) return std::nullopt;
    const Body* body = bodyOf(query.hitObject);
    RayHit hit;
    hit.body = body->id;
    hit.userId = body->userOf(query.hitPart);
    hit.distance = query.hitDistance;
    hit.point = origin + dir * hit.distance;
    btVector3 n = query.hitNormal;
    hit.normal = n.length2() > 0 ? toGlm(n.normalized()) : -dir;
    if (glm::dot(hit.normal, dir) > 0) hit.normal = -hit.normal;
    return hit;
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
