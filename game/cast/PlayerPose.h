#pragma once
// Poses the shown body's primitive limbs from the character animator's state and phase, so the
// clips read on screen: legs and arms swing with walking and running, a jab throws the right arm,
// a kick the right leg, the climb reaches up hand over hand, a drawn pistol is held out to aim.
//
// It looks the limbs up by name under the avatar's body ("Mesh" with "LeftArm", "RightArm",
// "LeftLeg", "RightLeg"), every frame after the animators advanced. Cosmetic only: no game rule reads
// a limb's pose.

#include "engine/core/Component.h"
#include "game/cast/BodyParts.h"

#include <string_view>

namespace mb::game {

struct LimbAngles {
    float leftArm = 0.0f, rightArm = 0.0f, leftLeg = 0.0f,
          rightLeg = 0.0f;  // degrees about x; negative lifts forward
    float crouch = 0.0f;    // metres the body sinks
};

// The pose of a state at a phase 0..1 of its clip; `aiming` holds the right arm out.
LimbAngles poseFor(std::string_view state, float phase, bool aiming);

class PlayerLimbPose : public Component {
    MB_COMPONENT(PlayerLimbPose)
  protected:
    void onLateFrame() override;

  private:
    cast::KeptAnimator animator_;
};

}  // namespace mb::game
