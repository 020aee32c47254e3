#pragma once
// Where a civilian walks: round a loop of pavement corners. It moves the civilian's trPlayer (the
// point the civilian walks toward) on to the next corner whenever the civilian comes within
// `reach` of it, so the civilian walks the block round and round instead of circling one point.

#include "engine/core/Component.h"

#include <glm/glm.hpp>

#include <vector>

namespace mb::game {

class CivilianRoute : public Component {
    MB_COMPONENT(CivilianRoute)
  public:
    std::vector<glm::vec3> corners;
    int next = 0;  // the corner trPlayer stands on
    float reach = 1.5f;

  protected:
    void onStart() override;
    void onPhysicsStep() override;

  private:
    void place();
};

}  // namespace mb::game
