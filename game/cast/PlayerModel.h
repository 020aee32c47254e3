#pragma once
// The player character as the gameplay scene brings it: PlayerModel (tagged "Player", on the layer
// "Player") with a capsule rigid body, a larger trigger volume, the character controller, the input
// component, the player controller, the shared animator and the limb poser, and under it the four
// character bodies; plus the free-look camera rig that follows it and carries the main camera.
//
// Every body is built of primitives in its own proportions and colours, holds its CurrentPlayer
// values (pistol with muzzle flash and laser in the right hand, hand and leg volumes tagged
// "PlayerPunch" and "PlayerLeg") and an Animator whose avatar names it. All four start inactive;
// PlayerController shows the chosen one when the scene starts. PlayerModel also carries the melee
// combo (FightingModeController, with AttackInput for the "Attack" button), and the rig's pivot
// the pistol's hit-scan (ShootingRaycast, on the camera's line of sight). The rope component sits on
// a child of PlayerModel ("RopeGun", aimed up ahead) with the rope leaving from "GunTip".

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "game/actors/FightingModeController.h"
#include "game/play/CharacterInputControl.h"
#include "game/play/GrapplingGun.h"
#include "game/play/PlayerController.h"
#include "platform/character/CameraRig.h"
#include "platform/character/CharacterMotor.h"

#include <glm/glm.hpp>

#include <array>

namespace mb::game {

inline constexpr int kPlayerBodies = 4;
// Each body's name, by character number (the selection screen's order).
inline constexpr std::array<const char*, kPlayerBodies> kPlayerBodyNames{"Brawler", "Runner", "Agent",
                                                                         "Punk"};

struct PlayerBuild {
    SceneObject* model = nullptr;  // "PlayerModel"
    PlayerController* controller = nullptr;
    CharacterMotor* character = nullptr;
    CharacterInputControl* input = nullptr;
    Animator* animator = nullptr;
    FightingModeController* fighting = nullptr;  // the melee combo, with AttackInput beside it
    GrapplingGun* rope = nullptr;  // on "RopeGun", with the rope's line; its gunTip is "GunTip"
    std::array<SceneObject*, kPlayerBodies> bodies{};
    SceneObject* camera = nullptr;  // "PlayerCam", the rig's root
    CameraRig* rig = nullptr;
};

// Builds the character at `position`, facing +z, and its camera rig, in the scene being built.
PlayerBuild buildPlayerModel(glm::vec3 position = glm::vec3(0.0f));

// One character's body alone (the menu shows them), inactive, under `parent`.
SceneObject* buildPlayerBody(int index, Transform& parent);

}  // namespace mb::game
