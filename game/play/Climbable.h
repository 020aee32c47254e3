#pragma once
// Marks a surface the character may climb. No fields and no behaviour: the climbing code looks for
// it on what it touches.

#include "engine/core/Component.h"

namespace mb::game {

class Climbable : public Component {
    MB_COMPONENT(Climbable)
};

}  // namespace mb::game
