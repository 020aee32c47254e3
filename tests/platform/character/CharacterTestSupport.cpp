/*
 * Holds the MB_METHODS definition for FixedControls, with an empty body.
 */
#include "CharacterTestSupport.h"

namespace mb::chartest {

MB_METHODS(FixedControls, Component) {}

}  // namespace mb::chartest
