#pragma once
// A sphere; its radius is scaled by the largest axis of the object's world scale.

#include "engine/physics/Collider.h"

namespace mb {

class SphereCollider final : public Collider {
    MB_COMPONENT(SphereCollider)

  public:
    ColliderValue<glm::vec3> center{*this, glm::vec3(0.0f)};
    ColliderValue<float> radius{*this, 0.5f};

    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;
};

}  // namespace mb
