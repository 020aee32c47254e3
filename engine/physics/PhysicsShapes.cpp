// Bullet shapes from the engine's shape descriptions.

#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace mb {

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

// Height is the full length with both caps, and axis 0, 1 or 2 picks x, y or z. The values are
// stored as given; addPrimitive checks them when the shape is built.
ShapeDesc ShapeDesc::capsule(float radius, float height, int axis, glm::vec3 center) {
    ShapeDesc s;
    s.type = ShapeType::Capsule;
    s.radius = radius;
    s.height = height;
    s.axis = axis;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::plane(float height) {
    ShapeDesc d;
    d.type = ShapeType::Plane;
    // The height travels in center.y, the only part of the center that addPrimitive passes to the
    // Bullet plane.
    d.center = {0.0f, height, 0.0f};
    return d;
}

// Each run of three indices is one triangle. Both vectors are taken by value and moved on, so a
// caller that passes temporaries pays for no copy of the data.
ShapeDesc ShapeDesc::mesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices) {
    ShapeDesc s;
    s.type = ShapeType::Mesh;
    s.vertices = std::move(vertices);
    s.indices = std::move(indices);
    return s;
}

// Adds the Bullet shape for `d` to `s`; `local` receives where it sits in the body's frame.
static bool addPrimitive(const ShapeDesc& d, Shape& s, btTransform& local) {
    // Planes and meshes return early with this identity still in place, which is how buildShape
    // knows that they need no compound.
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
            // btBoxShape takes half extents, so a box of size 2 is passed as 1.
            glm::vec3 half = size * 0.5f;
            auto box = std::make_unique<btBoxShape>(bt(half));
            // Bullet keeps the margin inside the box; a small box needs a small margin.
            float smallest = std::min({half.x, half.y, half.z});
            // With a smallest half extent of 0.02 the margin is 0.01; from 0.08 upward it stays at
            // 0.04.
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
            // A capsule cannot be shorter than its two caps. Radius 0.5 with height 2 leaves a
            // segment of 1, while height 0.6 is raised to 1 and leaves a segment of 0, in effect a
            // sphere.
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
        case ShapeType::Plane:
            // Bullet's plane carries its own height; sideways offsets change nothing.
            s.primitives.push_back(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), d.center.y));
            s.hasMesh = true;  // never dynamic, as a mesh
            // Returning here skips setOrigin below; the height is already in the plane's constant
            // and would otherwise count twice.
            return true;
        case ShapeType::Mesh: {
            // The empty list needs its own test, since 0 % 3 is 0 and would pass.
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
                // One bad index refuses the whole mesh, even after good triangles were added: they
                // are still in the local triangle mesh, so the Shape has received nothing.
                if (ia >= d.vertices.size() || ib >= d.vertices.size() || ic >= d.vertices.size()) {
                    logger().warn("physics: mesh refused, index out of range ({} vertices)",
                                  d.vertices.size());
                    return false;
                }
                glm::vec3 a = d.vertices[ia] + d.center, b = d.vertices[ib] + d.center,
                          c = d.vertices[ic] + d.center;
                // The cross product's length is twice the triangle's area, so this also drops
                // triangles that name the same vertex twice.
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
            // The BVH shape keeps a bare pointer to the triangle data and copies nothing, so the
            // Shape must own the data as well. Moving the unique_ptr leaves that address
            // unchanged.
            s.triangles.push_back(std::move(triangles));
            s.hasMesh = true;
            return true;
        }
    }
    local.setOrigin(bt(d.center));
    return true;
}

// Returns nullptr when the description is refused; addPrimitive has logged the reason by then.
std::unique_ptr<Shape> buildShape(const ShapeDesc& d) {
    auto s = std::make_unique<Shape>();
    btTransform local;
    if (!addPrimitive(d, *s, local)) return nullptr;
    if (local.getOrigin() != btVector3(0, 0, 0)) {
        // Bullet centers its boxes, spheres and capsules on their own origin, so an offset needs a
        // compound around the single child. The compound does not own the child; primitives does.
        s->compound = std::make_unique<btCompoundShape>(false, 1);
        s->compound->addChildShape(local, s->primitives.front().get());
    }
    return s;
}

std::unique_ptr<Shape> buildParts(const std::vector<BodyPart>& parts) {
    // One part at the body's origin is the common case (a collider on the rigid body's own
    // object): no compound, which Bullet would make slower to test.
    if (parts.size() == 1 && parts[0].position == glm::vec3(0.0f) && parts[0].shape.type != ShapeType::Mesh &&
        parts[0].shape.type != ShapeType::Plane) {
        auto q = cleanRotation(parts[0].rotation);
        // A quaternion and its negative are the same turn, hence abs. A rotation that yields no
        // value falls through to the loop, which warns and refuses it.
        if (q && std::abs(q->w) > 1.0f - 1e-7f) return buildShape(parts[0].shape);
    }
    auto s = std::make_unique<Shape>();
    s->parts = true;
    s->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
    for (const BodyPart& p : parts) {
        // A lone mesh or plane is kept off the shortcut above and ends here too.
        if (p.shape.type == ShapeType::Mesh || p.shape.type == ShapeType::Plane) {
            logger().warn("physics: parts refused, a mesh or a plane cannot be a part of a moving body");
            return nullptr;
        }
        auto q = cleanRotation(p.rotation);
        if (!finite(p.position) || !q) {
            logger().warn("physics: parts refused, a part's pose is not finite");
            return nullptr;
        }
        btTransform local;
        if (!addPrimitive(p.shape, *s, local)) return nullptr;
        // The shape's own center is applied first, then the part's pose: a center of (0, 2, 0) in
        // a part at (1, 0, 0) turned 90 degrees about z lands at (-1, 0, 0). Each pass adds
        // exactly one primitive and one child, so child i belongs to parts[i].
        s->compound->addChildShape(btTransform(bt(*q), bt(p.position)) * local, s->primitives.back().get());
    }
    return s;
}

}  // namespace mb
