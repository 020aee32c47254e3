/*
 * Registers no methods; the press lock is static, so all instances share it.
 */
#include "game/play/FightingModeController.h"

namespace mb::game {

MB_METHODS(FightingModeController, Component) {}

}  // namespace mb::game
