#pragma once
// A diagnostic animation event on the character's cut-scene objects.

#include "engine/core/Component.h"

namespace mb::game {

class AnimationEventTrigger : public Component {
    MB_COMPONENT(AnimationEventTrigger)
  public:
    void MotherAnimationTrigger();  // writes "StartPlayer"
};

}  // namespace mb::game
