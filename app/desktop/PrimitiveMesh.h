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

// Round shapes come in two tessellations: the fine one for what is large on screen, the coarse one
// (half the triangles or fewer) for what is small there, where its edges are within a pixel or so of
// the fine one's. Boxes and planes are the same in both.
enum class MeshDetail { Fine, Coarse };

MeshData buildPrimitiveMesh(PrimitiveShape shape, MeshDetail detail = MeshDetail::Fine);

}  // namespace mb
