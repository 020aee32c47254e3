#include "app/desktop/PrimitiveMesh.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace mb {
namespace {

// Rings around the Y axis and pole-to-pole stacks (per cap for the capsule, halved) of each detail.
struct Tessellation {
    int slices, stacks;
};
Tessellation tessellation(MeshDetail detail) { return detail == MeshDetail::Fine ? Tessellation{24, 16} : Tessellation{12, 6}; }

void addQuad(MeshData& m, glm::vec3 centre, glm::vec3 u, glm::vec3 v, glm::vec3 normal) {
    // u x v must point along the normal so the two triangles wind outwards.
    auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({centre - u - v, normal});
    m.vertices.push_back({centre + u - v, normal});
    m.vertices.push_back({centre + u + v, normal});
    m.vertices.push_back({centre - u + v, normal});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

MeshData box() {
    MeshData m;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (float s : {1.0f, -1.0f}) {
            glm::vec3 n = axes[a] * s;
            glm::vec3 u = axes[(a + 1) % 3] * 0.5f;
            glm::vec3 v = glm::cross(n, u);  // so that u x v = n * |u|^2
            addQuad(m, n * 0.5f, u, v, n);
        }
    }
    return m;
}

MeshData plane() {
    MeshData m;
    addQuad(m, {0, 0, 0}, {0, 0, 0.5f}, {0.5f, 0, 0}, {0, 1, 0});
    return m;
}

// A surface of revolution around +Y: rings from top to bottom, each ring a (radius, y, normal) profile
// point. Sphere, capsule and cylinder walls are all built from it.
struct ProfilePoint {
    float radius;
    float y;
    glm::vec2 normal;  // (outward, up) in the profile plane
};

void addRevolution(MeshData& m, const std::vector<ProfilePoint>& profile, int slices) {
    auto base = static_cast<uint32_t>(m.vertices.size());
    for (const ProfilePoint& p : profile) {
        for (int s = 0; s <= slices; ++s) {
            float angle = glm::two_pi<float>() * static_cast<float>(s) / slices;
            glm::vec3 radial(std::cos(angle), 0.0f, std::sin(angle));
            m.vertices.push_back({radial * p.radius + glm::vec3(0, p.y, 0),
                                  glm::normalize(radial * p.normal.x + glm::vec3(0, p.normal.y, 0))});
        }
    }
    const auto ring = static_cast<uint32_t>(slices + 1);
    for (uint32_t r = 0; r + 1 < profile.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(slices); ++s) {
            uint32_t a = base + r * ring + s;  // upper ring
            uint32_t b = a + ring;             // lower ring
            // Angle grows from +X towards +Z and rings run downwards, so (a, a+1, b) faces outwards.
            m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
}

void addCap(MeshData& m, float y, float radius, bool up, int slices) {
    auto centre = static_cast<uint32_t>(m.vertices.size());
    glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
    m.vertices.push_back({{0, y, 0}, n});
    for (int s = 0; s <= slices; ++s) {
        float angle = glm::two_pi<float>() * static_cast<float>(s) / slices;
        m.vertices.push_back({{std::cos(angle) * radius, y, std::sin(angle) * radius}, n});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(slices); ++s) {
        uint32_t a = centre + 1 + s;
        if (up)
            m.indices.insert(m.indices.end(), {centre, a + 1, a});
        else
            m.indices.insert(m.indices.end(), {centre, a, a + 1});
    }
}

// Half a sphere's profile, shifted by yOffset: the top half from its pole down to the equator, the
// bottom half from the equator down to its pole, so rings always run from top to bottom.
void appendHemisphere(std::vector<ProfilePoint>& out, float radius, float yOffset, bool top, int stacks) {
    for (int i = 0; i <= stacks; ++i) {
        float t = static_cast<float>(i) / stacks;
        float phi = (top ? 1.0f - t : t) * glm::half_pi<float>();  // latitude, 0 at the equator
        float r = std::cos(phi);
        float y = top ? std::sin(phi) : -std::sin(phi);
        out.push_back({r * radius, y * radius + yOffset, {r, y}});
    }
}

MeshData sphere(Tessellation t) {
    std::vector<ProfilePoint> profile;
    appendHemisphere(profile, 0.5f, 0.0f, true, t.stacks / 2);
    profile.pop_back();  // the equator ring is shared
    appendHemisphere(profile, 0.5f, 0.0f, false, t.stacks / 2);
    MeshData m;
    addRevolution(m, profile, t.slices);
    return m;
}

MeshData capsule(Tessellation t) {
    // Two units tall, one across: hemispheres of radius 0.5 on a one-unit cylinder.
    std::vector<ProfilePoint> profile;
    appendHemisphere(profile, 0.5f, 0.5f, true, t.stacks / 2);
    appendHemisphere(profile, 0.5f, -0.5f, false, t.stacks / 2);
    MeshData m;
    addRevolution(m, profile, t.slices);
    return m;
}

MeshData cylinder(Tessellation t) {
    MeshData m;
    addRevolution(m, {{0.5f, 1.0f, {1, 0}}, {0.5f, -1.0f, {1, 0}}}, t.slices);
    addCap(m, 1.0f, 0.5f, true, t.slices);
    addCap(m, -1.0f, 0.5f, false, t.slices);
    return m;
}

}  // namespace

MeshData buildPrimitiveMesh(PrimitiveShape shape, MeshDetail detail) {
    const Tessellation t = tessellation(detail);
    switch (shape) {
        case PrimitiveShape::Box:
            return box();
        case PrimitiveShape::Sphere:
            return sphere(t);
        case PrimitiveShape::Capsule:
            return capsule(t);
        case PrimitiveShape::Cylinder:
            return cylinder(t);
        case PrimitiveShape::Plane:
            return plane();
    }
    return box();
}

}  // namespace mb
