#pragma once
// Geometry of the engine's primitive shapes, built once on the CPU and uploaded by the renderer.
// Sizes follow the engine's unit convention: every shape is centred on its origin, one unit across;
// capsule and cylinder stand two units tall along +Y; the plane lies in XZ facing +Y.

#include "engine/render/RenderFrame.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace mb {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles; (b-a)x(c-a) points along the outward normal
};

inline constexpr int kPrimitiveShapeCount = 5;

MeshData buildPrimitiveMesh(PrimitiveShape shape);

}  // namespace mb
