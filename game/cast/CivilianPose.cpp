/*
 * Swings a civilian's limbs by taking the shared poseFor() angles for the animator's state and
 * phase and applying them at reduced strength.
 */
#include "game/cast/CivilianPose.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "game/cast/PlayerPose.h"

namespace mb::game {

MB_METHODS(CivilianPose, Component) {}

void CivilianPose::onLateFrame() {
    Animator* animator = animator_.find(*this);
    if (!animator || !body_.find(*transform())) return;
    const AnimatorPose pose = animator->pose();
    const LimbAngles a = poseFor(pose.state, pose.phase, false);
    // Same order as the names in PosedLimbs::find().
    const float degrees[4] = {a.leftArm, a.rightArm, a.leftLeg, a.rightLeg};
    // An angle of 30 degrees becomes 21; missing limbs are skipped.
    for (int i = 0; i < 4; ++i)
        if (body_.limbs[i]) body_.limbs[i]->transform().setLocalRotation(euler(degrees[i] * 0.7f, 0.0f, 0.0f));
}

}  // namespace mb::game
