/*
 * Works out limb angles from a state's name and phase, and applies them in each late frame to the
 * body the animator's pose reports. The calculation keeps no state, and the enemies' poses call it
 * too. The component looks the body and its parts up again every frame, so it follows a change of
 * character without being told.
 */
#include "game/cast/PlayerPose.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "game/play/CurrentPlayer.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace mb::game {

MB_METHODS(PlayerLimbPose, Component) {}

namespace {

// A swing of `amplitude` degrees, one cycle per clip.
float swing(float phase, float amplitude) {
    // Full swing at phase 0.25, the opposite at 0.75, and the same value at 0 and 1, so a looping
    // clip joins without a jump.
    return amplitude * std::sin(phase * glm::two_pi<float>());
}

// A blow: out and back once, strongest at `peak` of the clip.
float blow(float phase, float peak, float amplitude) {
    // With `peak` 0.4 and amplitude 100, phases 0.2 and 0.7 both give 50, and phase 1 is back at
    // 0.
    const float t = phase < peak ? phase / peak : 1.0f - (phase - peak) / (1.0f - peak);
    return amplitude * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

// A state without a branch, such as "Shoot", keeps all angles at zero apart from the aiming arm.
LimbAngles poseFor(std::string_view state, float phase, bool aiming) {
    LimbAngles a;
    auto gait = [&](float legs, float arms) {
        a.leftLeg = swing(phase, legs);
        // Each arm swings against the leg on its own side: Walk at phase 0.25 gives left leg 25,
        // right leg -25, left arm -20, right arm 20.
        a.rightLeg = -a.leftLeg;
        a.leftArm = -swing(phase, arms);
        a.rightArm = -a.leftArm;
    };
    if (state == "Idle" || state == "Guard1" || state == "Guard2" || state == "Guard3") {
        gait(0.0f, 3.0f);
        if (state != "Idle") a.leftArm = a.rightArm = -70.0f;  // fists up
    } else if (state == "Walk") {
        gait(25.0f, 20.0f);
    } else if (state == "Run") {
        gait(40.0f, 35.0f);
    } else if (state == "Sprint") {
        gait(55.0f, 50.0f);
    } else if (state == "Jump") {
        a.leftLeg = -35.0f;
        a.rightLeg = 10.0f;
        a.leftArm = a.rightArm = -150.0f;
    } else if (state == "Climb") {
        a.leftArm = -165.0f + swing(phase, 20.0f);
        a.rightArm = -165.0f - swing(phase, 20.0f);
        a.leftLeg = -30.0f + swing(phase, 25.0f);
        a.rightLeg = -30.0f - swing(phase, 25.0f);
    } else if (state == "Crouch") {
        a.leftLeg = a.rightLeg = -60.0f;
        a.leftArm = a.rightArm = -20.0f;
        a.crouch = 0.35f;
    } else if (state == "Punch1" || state == "Punch3") {
        a.leftArm = -70.0f;
        // At its peak the jab reaches -90, level ahead, and the uppercut -170, nearly overhead.
        a.rightArm = -70.0f - blow(phase, 0.4f, state == "Punch3" ? 100.0f : 20.0f);
    } else if (state == "Punch2") {
        a.rightArm = -70.0f;
        a.leftArm = -70.0f - blow(phase, 0.4f, 20.0f);
    } else if (state == "Kick") {
        a.leftArm = a.rightArm = -60.0f;
        a.rightLeg = -blow(phase, 0.4f, 95.0f);
    } else if (state == "Reload") {
        a.rightArm = -60.0f;
        a.leftArm = -60.0f + swing(phase * 2.0f, 15.0f);
    }
    // Comes last to override the state's own right arm. Reload is excepted so that its arm stays
    // at -60.
    if (aiming && state != "Reload") a.rightArm = -90.0f;
    return a;
}

void PlayerLimbPose::onLateFrame() {
    Animator* animator = animator_.find(*this);
    if (!animator) return;
    const AnimatorPose pose = animator->pose();
    SceneObject* body = pose.body.get();
    if (!body || body == sceneObject()) return;  // no body chosen yet
    Transform* mesh = body->transform().find("Mesh");
    if (!mesh) return;
    const auto* parts = body->component<CurrentPlayer>();
    const bool aiming = parts && parts->playerPiston && parts->playerPiston->activeSelf();
    const LimbAngles a = poseFor(pose.state, pose.phase, aiming);
    auto turn = [&](const char* limbName, float degrees) {
        if (Transform* t = mesh->find(limbName)) t->setLocalRotation(euler(degrees, 0.0f, 0.0f));
    };
    turn("LeftArm", a.leftArm);
    turn("RightArm", a.rightArm);
    turn("LeftLeg", a.leftLeg);
    turn("RightLeg", a.rightLeg);
    // Written every frame, even for zero, or the body would stay 0.35 m down after a crouch.
    mesh->setLocalPosition({0.0f, -a.crouch, 0.0f});
}

}  // namespace mb::game
