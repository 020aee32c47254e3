/*
 * Supplies the method block for NavMeshSource, a Component, and leaves it empty.
 */
#include "engine/nav/NavMeshSource.h"

namespace mb {

MB_METHODS(NavMeshSource, Component) {}

}  // namespace mb
