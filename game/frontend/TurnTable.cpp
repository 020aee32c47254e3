/*
 * Advances the rotation by frame time, so the turning rate does not depend on the frame rate.
 */
#include "game/frontend/TurnTable.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace mb::game {

MB_METHODS(TurnTable, Component) {}

void TurnTable::onFrame() {
    transform()->rotate({0.0f, degreesPerSecond * Time::frameDuration(), 0.0f});
}

}  // namespace mb::game
