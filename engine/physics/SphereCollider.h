#pragma once
// A sphere; its radius is scaled by the largest axis of the object's world scale.

#include "engine/physics/Collider.h"

namespace mb {

class SphereCollider final : public Collider {
    MB_COMPONENT(SphereCollider)

  public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;

    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;
};

}  // namespace mb
