#pragma once
// Turns its object slowly about the vertical: the characters on show in the menu.

#include "engine/core/Component.h"

namespace mb::game {

class TurnTable : public Component {
    MB_COMPONENT(TurnTable)
  public:
    float degreesPerSecond = 30.0f;

  protected:
    void onFrame() override;
};

}  // namespace mb::game
