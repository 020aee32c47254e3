#pragma once
// On a cut-scene object: the event at the end of its clip hands the scene back to the player.

#include "engine/core/Component.h"

namespace mb::game {

class AnimationController : public Component {
    MB_COMPONENT(AnimationController)
  public:
    // The level controller's PlayerModel becomes active, then the first child of the object tagged
    // "CutScene" becomes inactive.
    void PlayerModelActive();
};

}  // namespace mb::game
