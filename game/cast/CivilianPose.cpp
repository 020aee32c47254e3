#include "game/cast/CivilianPose.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "game/cast/PlayerPose.h"

#include <utility>

namespace mb::game {

MB_METHODS(CivilianPose, Component) {}

void CivilianPose::onLateFrame() {
    auto* animator = component<Animator>();
    Transform* mesh = transform()->find("Mesh");
    if (!animator || !mesh) return;
    const AnimatorPose pose = animator->pose();
    const LimbAngles a = poseFor(pose.state, pose.phase, false);
    for (auto [limbName, degrees] : {std::pair{"LeftArm", a.leftArm}, std::pair{"RightArm", a.rightArm},
                                     std::pair{"LeftLeg", a.leftLeg}, std::pair{"RightLeg", a.rightLeg}})
        if (Transform* t = mesh->find(limbName)) t->setLocalRotation(euler(degrees * 0.7f, 0.0f, 0.0f));
}

}  // namespace mb::game
