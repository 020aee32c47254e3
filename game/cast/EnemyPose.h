#pragma once
// Poses an enemy's primitive limbs from its animator's state and phase, as PlayerLimbPose does for
// the player: walking and running swing arms and legs, a punch throws the right arm, a kick the right
// leg, a hit rocks the body back, and a death lays it on its back. Once it has died it stays down,
// even when a later hit plays "Hit" on the body again.
//
// It looks the limbs up under the body's "Mesh" ("LeftArm", "RightArm", "LeftLeg", "RightLeg"), every
// frame after the animators advanced. Cosmetic only, except that the hand and leg volumes ride on
// the limbs, so a punch reaches as far as the arm is thrown.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "game/cast/BodyParts.h"
#include "game/cast/PlayerPose.h"

#include <string_view>

namespace mb::game {

struct EnemyPose {
    LimbAngles limbs;
    float lean = 0.0f;  // degrees the whole body tips back about its feet (90: lying on its back)
};

// The pose of an enemy state at a phase 0..1 of its clip.
EnemyPose enemyPoseFor(std::string_view state, float phase);

class EnemyLimbPose : public Component {
    MB_COMPONENT(EnemyLimbPose)
  protected:
    void onLateFrame() override;

  private:
    bool down_ = false;  // it has died: the body stays lying
    // The mesh and its four limbs, found by name once: a body keeps its parts for life.
    cast::PosedLimbs body_;
    cast::KeptAnimator animator_;
};

}  // namespace mb::game
