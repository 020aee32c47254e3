#pragma once
// Static helpers over the preferences store: the two sound switches and two counters of their own.
// A component class only so that it sits with the others; nothing makes one.

#include "engine/core/Component.h"

namespace mb::game {

class Constant : public Component {
    MB_COMPONENT(Constant)
  public:
    // Kept for the scenes that know it; nothing reads or writes it.
    inline static int SelectedLevel = 1;

    // The switches are stored inverted: a 0 (or nothing stored) means on.
    static bool IsSoundOn();
    static bool IsMusicOn();

    static int GetTotalLevelsUnlock();
    // Adds one, but never beyond 20.
    static void SetTotalLevelsUnlock();

    static int GetTotalStars();
    // Adds a signed amount (no bound either way) and flushes the store at once.
    static void SetTotalStars(int newCount);

  private:
    static void Initialize();
};

}  // namespace mb::game
