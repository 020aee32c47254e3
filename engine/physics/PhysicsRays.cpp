#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace mb {

namespace {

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

}  // namespace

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

}  // namespace mb
