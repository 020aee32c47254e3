#pragma once
// Marks a scene object for the navmesh bake: either ground agents walk on (the top face of its box)
// or a solid obstacle that cuts the mesh (the whole box). The box is `size` around `center`, in the
// object's local space, so a unit box primitive scaled by the transform needs no settings.

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace mb {

class NavMeshSource final : public Component {
    MB_COMPONENT(NavMeshSource)

  public:
    bool walkable = false;  // true: ground, roads, pavements; false: buildings, walls
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
};

}  // namespace mb
