/*
 * Registers no methods, since the component serves only as a marker.
 */
#include "game/play/Climbable.h"

namespace mb::game {

MB_METHODS(Climbable, Component) {}

}  // namespace mb::game
