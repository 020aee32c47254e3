#pragma once
// Goes on to the main menu (build position 2) 5 s of game time after its scene starts, directly,
// without a loading bar.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace mb::game {

class switchScreen : public Component {
    MB_COMPONENT(switchScreen)
  protected:
    void onStart() override;

  private:
    Routine switchLater();
};

}  // namespace mb::game
