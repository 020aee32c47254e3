/*
 * Registers its one method by name, so that a clip's event can call it.
 */
#include "game/play/AnimationEventTrigger.h"

#include "engine/core/Log.h"

namespace mb::game {

MB_METHODS(AnimationEventTrigger, Component) {
    table.add("MotherAnimationTrigger", &AnimationEventTrigger::MotherAnimationTrigger);
}

void AnimationEventTrigger::MotherAnimationTrigger() {
    log::info("StartPlayer");
}

}  // namespace mb::game
