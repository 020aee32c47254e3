#pragma once
// Poses a civilian's primitive limbs ("Mesh" with "LeftArm", "RightArm", "LeftLeg", "RightLeg") from
// its animator every frame after the animators advanced: a gentler version of the fighters' walking
// swing while it walks, arms down while it stands. Cosmetic only.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "game/cast/BodyParts.h"

namespace mb::game {

class CivilianPose : public Component {
    MB_COMPONENT(CivilianPose)
  protected:
    void onLateFrame() override;

  private:
    // Looked up on the first pose, not every frame: a city holds hundreds of civilians.
    cast::PosedLimbs body_;
    cast::KeptAnimator animator_;
};

}  // namespace mb::game
