#pragma once
// The scene pieces of the player's three control sets, as the gameplay scene brings them: the HUD's
// button sets laid out for a landscape phone and wired to the level controller's handlers, their
// keyboard and game-controller bindings, the driving camera, the vehicle-input bridge and the
// level's cut-scenes. Every piece is handed to the level controller's inspector values.
//
//   on foot, fists   ATTACK (bottom right), SPRINT, ROPE, GUN (draw), beside JUMP and CROUCH
//   on foot, pistol  FIRE (bottom right), RELOAD, LASER, FISTS (holster), the AMMO strip
//   driving          LEFT and RIGHT (bottom left), GAS (bottom right), BRAKE, HAND BRAKE, HORN
//   beside a car     GET IN; beside a door OPEN DOOR; while driving GET OUT (bottom centre)
//
// The fists' and the pistol's sets hang under the touch controls' root, so hiding that root for the
// drive hides them too while their own switches stay as they were.
//
//   keys             E get in / out, Q draw / holster, left mouse (off the buttons) or Ctrl fire,
//                    R reload, Shift sprint, G rope, H horn, T door; W/S gas and brake, A/D steer,
//                    Space the hand brake while driving

#include "engine/core/SceneObject.h"
#include "game/play/GamePlayController.h"
#include "platform/touch/TouchControls.h"

namespace mb::game {

struct PlayerModesParts {
    SceneObject* vehicleCam = nullptr;  // "VehicleCam", inactive
    SceneObject* cutScenes = nullptr;   // tagged "CutScene"; [0] the win cut-scene, inactive
    SceneObject* vehicleInput = nullptr;  // "VehicleInputManager", with VehicleInputControls
    SceneObject* keys = nullptr;        // carries ActionKeys
};

// Builds the pieces under `canvas` (the HUD's control sets, after the touch controls and before the
// panels that cover them) and in the scene, and sets the controller's fields. `touch` is the on-foot
// stick and buttons (the controller's cF2Controls).
PlayerModesParts buildPlayerModes(GamePlayController& c, Transform& canvas, const TouchControlsParts& touch);

}  // namespace mb::game
