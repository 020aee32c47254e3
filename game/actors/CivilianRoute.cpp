/*
 * Steps an index round the corners and moves the walker's trPlayer object to the chosen one, at
 * the start and on each arrival.
 */
#include "game/actors/CivilianRoute.h"

#include "game/actors/CivilianController.h"

namespace mb::game {

MB_METHODS(CivilianRoute, Component) {}

void CivilianRoute::place() {
    auto* walker = component<CivilianController>();
    if (!walker || !walker->trPlayer || corners.empty()) return;
    // The second modulo handles negatives, since % keeps the sign: with 4 corners, 4 becomes 0 and
    // -1 becomes 3.
    next = (next % static_cast<int>(corners.size()) + static_cast<int>(corners.size())) %
           static_cast<int>(corners.size());
    walker->trPlayer->transform().setPosition(corners[static_cast<size_t>(next)]);
}

void CivilianRoute::onStart() {
    place();
}

void CivilianRoute::onPhysicsStep() {
    auto* walker = component<CivilianController>();
    if (!walker || !walker->trPlayer || corners.empty()) return;
    if (glm::distance(transform()->position(), walker->trPlayer->transform().position()) >= reach) return;
    ++next;
    place();
}

}  // namespace mb::game
