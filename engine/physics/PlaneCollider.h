#pragma once
// Endless flat ground through its object's origin, facing the object's up (+Y): what stands on it
// rests on it, rays from above hit it. It never moves with a rigid body (as a mesh collider, it
// rides along without stopping the body). Far cheaper than a large box: a body on it is tested
// against one plane, not against a box that every body of the city overlaps.

#include "engine/physics/Collider.h"

namespace mb {

class PlaneCollider final : public Collider {
    MB_COMPONENT(PlaneCollider)

  public:
    ShapeDesc shapeDesc(const glm::vec3& scale) const override;

  protected:
    ShapeKey shapeKey() const override;
};

}  // namespace mb
