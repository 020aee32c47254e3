// The concrete collider shapes: what each one hands the physics world.

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace mb {

MB_METHODS(BoxCollider, Collider) {}
MB_METHODS(SphereCollider, Collider) {}
MB_METHODS(CapsuleCollider, Collider) {}
MB_METHODS(MeshCollider, Collider) {}
MB_METHODS(PlaneCollider, Collider) {}

// The size takes the scale's magnitude while the centre keeps its sign: with scale (-2, 1, 1), a
// unit box centred at (1, 0, 0) becomes (2, 1, 1) in size, centred at (-2, 0, 0).
ShapeDesc BoxCollider::shapeDesc(const glm::vec3& scale) const {
    return ShapeDesc::box(size.get() * glm::abs(scale), center.get() * scale);
}

// The key holds the unscaled values; the scale is not part of it. Fields that a shape does not use
// keep their defaults, so they cannot make two keys differ.
Collider::ShapeKey BoxCollider::shapeKey() const {
    ShapeKey k;
    k.type = ShapeType::Box;
    k.center = center;
    k.size = size;
    return k;
}

// A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 3, 2)
// gives 1.5.
ShapeDesc SphereCollider::shapeDesc(const glm::vec3& scale) const {
    glm::vec3 s = glm::abs(scale);
    return ShapeDesc::sphere(radius * std::max({s.x, s.y, s.z}), center.get() * scale);
}

Collider::ShapeKey SphereCollider::shapeKey() const {
    ShapeKey k;
    k.type = ShapeType::Sphere;
    k.center = center;
    k.radius = radius;
    return k;
}

// For a capsule along y with radius 0.5 and height 2, scale (2, 3, 1) gives radius 0.5 * max(2, 1)
// = 1 and height 2 * 3 = 6.
ShapeDesc CapsuleCollider::shapeDesc(const glm::vec3& scale) const {
    glm::vec3 s = glm::abs(scale);
    // The clamp only keeps s[axis] within the vector.
    int axis = std::clamp(direction.get(), 0, 2);
    float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    // An axis outside 0..2 reaches the world as it is, which refuses it with a warning.
    return ShapeDesc::capsule(radius * across, height * s[axis], direction, center.get() * scale);
}

Collider::ShapeKey CapsuleCollider::shapeKey() const {
    ShapeKey k;
    k.type = ShapeType::Capsule;
    k.center = center;
    k.radius = radius;
    k.height = height;
    k.axis = direction;
    return k;
}

// The plane through the object's origin; scale does not change an endless plane.
ShapeDesc PlaneCollider::shapeDesc(const glm::vec3&) const {
    return ShapeDesc::plane();
}

Collider::ShapeKey PlaneCollider::shapeKey() const {
    ShapeKey k;
    k.type = ShapeType::Plane;
    return k;
}

void MeshCollider::setMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ++revision_;
}

// Scales a copy, so vertices_ stays in the object's frame and can be scaled afresh for another
// scale.
ShapeDesc MeshCollider::shapeDesc(const glm::vec3& scale) const {
    std::vector<glm::vec3> scaled(vertices_);
    for (auto& v : scaled) v *= scale;
    return ShapeDesc::mesh(std::move(scaled), indices_);
}

// The revision stands for the triangles, which spares comparing whole arrays.
Collider::ShapeKey MeshCollider::shapeKey() const {
    ShapeKey k;
    k.type = ShapeType::Mesh;
    k.revision = revision_;
    return k;
}

}  // namespace mb
