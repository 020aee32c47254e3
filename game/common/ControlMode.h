#pragma once
// Where a car's driving input comes from. There is no value 0: a field left unset holds 0, and
// InputSystem treats it like Touch.

namespace mb::game {

enum class ControlMode : int { Keyboard = 1, Touch = 2 };

}  // namespace mb::game
