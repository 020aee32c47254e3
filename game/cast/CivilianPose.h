#pragma once
// Poses a civilian's primitive limbs ("Mesh" with "LeftArm", "RightArm", "LeftLeg", "RightLeg") from
// its animator every frame after the animators advanced: a gentler version of the fighters' walking
// swing while it walks, arms down while it stands. Cosmetic only.

#include "engine/core/Component.h"

namespace mb::game {

class CivilianPose : public Component {
    MB_COMPONENT(CivilianPose)
  protected:
    void onLateFrame() override;
};

}  // namespace mb::game
