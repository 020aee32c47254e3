#pragma once
// The melee combo. Presses of the attack button (OnClick) advance a three-blow combo on the player
// character's animator through the bools "hit1", "hit2" and "hit3"; the blows land through the
// character's fist and leg volumes, which its clips switch on and off. Each accepted press locks
// further presses (clickCounter) until the blow's clip releases it (PlayerController::ActiveCounter)
// or the combo ends, maxComboDelay seconds of game time after the last accepted press, which also
// clears the three bools. The combo state is class-wide.
//
// AttackInput beside it turns the named button "Attack" (the keyboard's F, a click of the left mouse
// button away from the on-screen buttons, a game controller's X, the scripted player) into OnClick,
// the same handler the on-screen attack button calls.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace mb {
class CharacterMotor;
class CameraRig;
}  // namespace mb

namespace mb::game {

class FightingModeController : public Component {
    MB_COMPONENT(FightingModeController)
  public:
    inline static int noOfClicks = 0;  // accepted presses in the current combo
    float lastClickedTime = 0.0f;      // game time of the last accepted press
    float maxComboDelay = 1.0f;
    Ref<CharacterMotor> tpc;                  // the character whose animator the combo drives
    inline static bool clickCounter = false;  // press lock

    void OnClick();

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    void setHit(const char* name, bool value);
};

// On the player character: a press of the button "Attack" is one OnClick of the scene's melee
// controller, while the character has its fists out (the pistol takes the left mouse button for
// itself) and the game is not paused (an on-screen button under the pause panel is not reachable
// either).
class AttackInput : public Component {
    MB_COMPONENT(AttackInput)
  public:
    static constexpr const char* kButton = "Attack";
    Ref<FightingModeController> fighting;  // found at scene start when left empty
    Ref<CameraRig> rig;                    // its weaponActive flag means the pistol is drawn

  protected:
    void onStart() override;
    void onFrame() override;
};

}  // namespace mb::game
