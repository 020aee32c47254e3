#pragma once
// The melee controller. For now only its press lock: while it is set the attack button's presses are
// ignored, and the character's punch and kick clips release it when a blow has gone far enough for
// the next press to be taken (PlayerController::ActiveCounter). The combo itself comes with the melee
// controls.

#include "engine/core/Component.h"

namespace mb::game {

class FightingModeController : public Component {
    MB_COMPONENT(FightingModeController)
  public:
    inline static bool clickCounter = false;
};

}  // namespace mb::game
