/*
 * Turns an enemy animator's state and phase into limb angles and a body lean, then writes them as
 * rotations about x in each late frame. The pose function keeps no state. The component adds one
 * latch, which is set on death and from then on forces the death pose whatever the animator plays.
 */
#include "game/cast/EnemyPose.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

#include <algorithm>

namespace mb::game {

MB_METHODS(EnemyLimbPose, Component) {}

namespace {

// Out and back once, strongest at `peak` of the clip.
float blow(float phase, float peak, float amplitude) {
    // Two straight ramps meet at 1 where the phase equals `peak`, which must stay below 1 to keep
    // the divisor from zero.
    const float t = phase < peak ? phase / peak : 1.0f - (phase - peak) / (1.0f - peak);
    return amplitude * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

EnemyPose enemyPoseFor(std::string_view state, float phase) {
    EnemyPose p;
    LimbAngles& a = p.limbs;
    if (state == "Punch") {
        // Fists up, then the right one straight out while its volume is on (0.35..0.55 of the clip).
        a.leftArm = -60.0f;
        a.rightArm = -50.0f - blow(phase, 0.45f, 45.0f);
        a.leftLeg = 10.0f;
        a.rightLeg = -10.0f;
    } else if (state == "Kick") {
        a.leftArm = a.rightArm = -50.0f;
        a.rightLeg = -blow(phase, 0.48f, 95.0f);
    } else if (state == "Hit") {
        a.leftArm = a.rightArm = -25.0f;
        p.lean = 18.0f * (1.0f - phase);
    } else if (state == "Die") {
        // The fall is over at 55% of the clip and the clamp holds it there. Squaring makes the
        // body tip faster as it goes: at phase 0.275 `fall` is 0.5 and the lean only 22.5 degrees.
        const float fall = std::clamp(phase / 0.55f, 0.0f, 1.0f);
        p.lean = 90.0f * fall * fall;
        a.leftArm = a.rightArm = -160.0f * fall;
        a.leftLeg = -10.0f * fall;
        a.rightLeg = 8.0f * fall;
    } else {
        a = poseFor(state, phase, false);  // idle, walk and run as the player's
    }
    return p;
}

void EnemyLimbPose::onLateFrame() {
    Animator* animator = animator_.find(*this);
    if (!animator || !body_.find(*transform())) return;
    const AnimatorPose pose = animator->pose();
    // Latched before the pose is chosen. Afterwards another state gets phase 1.0, the finished
    // fall.
    if (pose.state == "Die") down_ = true;
    const EnemyPose p = down_ ? enemyPoseFor("Die", pose.state == "Die" ? pose.phase : 1.0f)
                              : enemyPoseFor(pose.state, pose.phase);
    const float angles[4] = {p.limbs.leftArm, p.limbs.rightArm, p.limbs.leftLeg, p.limbs.rightLeg};
    for (int i = 0; i < 4; ++i)
        if (SceneObject* limb = body_.limbs[i].get())
            limb->transform().setLocalRotation(euler(angles[i], 0.0f, 0.0f));
    // The lean counts backward as positive, opposite to this rotation, hence the minus.
    if (SceneObject* mesh = body_.mesh.get()) mesh->transform().setLocalRotation(euler(-p.lean, 0.0f, 0.0f));
}

}  // namespace mb::game
