// The player's mode switches and action buttons of GamePlayController: getting in and out of a car,
// the pistol, sprint, the rope, the door, the horn and the laser. Their handlers are bound to the
// HUD's buttons by name here, apart from the level flow's table.
#include "game/play/GamePlayController.h"

namespace mb::game {

// No action handler exists yet: the character, the cars and the touch controls they drive come first.
void GamePlayController::describeActions(MethodTable&) {}

}  // namespace mb::game
