/*
 * Compares the distance to the tagged player with ActiveDistance each frame and switches AiObj on
 * the result.
 */
#include "game/actors/AIDetector.h"

#include "game/common/SceneSignals.h"

#include <glm/glm.hpp>

namespace mb::game {

MB_METHODS(AIDetector, Component) {}

void AIDetector::onStart() {
    player = SceneObject::findWithTag("Player");
}

void AIDetector::onFrame() {
    // changePlayer holds the last driveMode acted on, so the tag search runs once per flip.
    if (SceneSignals::driveMode && !changePlayer) {
        changePlayer = true;
        player = SceneObject::findWithTag("Player");
    } else if (!SceneSignals::driveMode && changePlayer) {
        changePlayer = false;
        player = SceneObject::findWithTag("Player");
    }
    if (!AiObj) return;
    // With nobody to measure to, nobody is near.
    const bool near = player && glm::distance(player->transform().position(), transform()->position()) <
                                    ActiveDistance;
    // Strict comparison: at exactly ActiveDistance, AiObj goes inactive.
    if (AiObj->activeSelf() != near) AiObj->setActive(near);
}

}  // namespace mb::game
