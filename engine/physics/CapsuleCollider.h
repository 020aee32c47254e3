#pragma once
// A capsule along one of its object's axes. Its height (end to end, caps included, at least twice
// the radius) is scaled by the world scale on that axis, its radius by the larger of the other two.

#include "engine/physics/Collider.h"

namespace mb {

class CapsuleCollider final : public Collider {
    MB_COMPONENT(CapsuleCollider)

  public:
    ColliderValue<glm::vec3> center{*this, glm::vec3(0.0f)};
    ColliderValue<float> radius{*this, 0.5f};
    ColliderValue<float> height{*this, 2.0f};
    ColliderValue<int> direction{*this, 1};  // 0 = x, 1 = y, 2 = z

    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;
};

}  // namespace mb
