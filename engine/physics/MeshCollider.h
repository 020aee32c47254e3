#pragma once
// Static triangles (ground, roads, building shells) in the object's frame, scaled by its world
// scale. A mesh never carries a rigid body: under one it only rides along with its transform.
// Rays hit it from either side.

#include "engine/physics/Collider.h"

#include <vector>

namespace mb {

class MeshCollider final : public Collider {
    MB_COMPONENT(MeshCollider)

  public:
    // Triangles as index triples into `vertices`; the world takes the new mesh at the next step.
    void setMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }

    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;

  private:
    std::vector<glm::vec3> vertices_;
    std::vector<uint32_t> indices_;
    uint64_t revision_ = 0;
};

}  // namespace mb
