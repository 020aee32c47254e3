#include "game/cast/CivilianPose.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "game/cast/PlayerPose.h"

namespace mb::game {

MB_METHODS(CivilianPose, Component) {}

bool CivilianPose::findLimbs() {
    if (mesh_) return true;
    Transform* mesh = transform()->find("Mesh");
    if (!mesh) return false;
    mesh_ = mesh->sceneObject();
    const char* names[4] = {"LeftArm", "RightArm", "LeftLeg", "RightLeg"};
    for (int i = 0; i < 4; ++i)
        if (Transform* t = mesh->find(names[i])) limbs_[i] = t->sceneObject();
    return true;
}

void CivilianPose::onLateFrame() {
    auto* animator = component<Animator>();
    if (!animator || !findLimbs()) return;
    const AnimatorPose pose = animator->pose();
    const LimbAngles a = poseFor(pose.state, pose.phase, false);
    const float degrees[4] = {a.leftArm, a.rightArm, a.leftLeg, a.rightLeg};
    for (int i = 0; i < 4; ++i)
        if (limbs_[i]) limbs_[i]->transform().setLocalRotation(euler(degrees[i] * 0.7f, 0.0f, 0.0f));
}

}  // namespace mb::game
