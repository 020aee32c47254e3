#pragma once
// A box in its object's frame; its size is scaled per axis by the object's world scale.

#include "engine/physics/Collider.h"

namespace mb {

class BoxCollider final : public Collider {
    MB_COMPONENT(BoxCollider)

  public:
    ColliderValue<glm::vec3> center{*this, glm::vec3(0.0f)};
    ColliderValue<glm::vec3> size{*this, glm::vec3(1.0f)};

    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;
};

}  // namespace mb
