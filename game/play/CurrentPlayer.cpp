/*
 * Registers no methods; the component only carries its references.
 */
#include "game/play/CurrentPlayer.h"

namespace mb::game {

MB_METHODS(CurrentPlayer, Component) {}

}  // namespace mb::game
