#pragma once
// The store as the game sees it: static calls, read and written at the moment a value is needed.
// The app opens the durable store and installs it with setBackend(); until then (and in tests that
// install nothing) a process-wide MemoryPrefs answers, so no call ever finds the store missing.

#include <memory>
#include <string_view>

#include "engine/prefs/PrefsBackend.h"

namespace mb {

class Prefs {
  public:
    Prefs() = delete;

    static int getInt(std::string_view key, int defaultValue = 0);
    static void setInt(std::string_view key, int value);
    static bool hasKey(std::string_view key);
    static void save();

    // Null goes back to the process-wide MemoryPrefs. The host installs null again before it exits, so
    // the durable store closes while logging still works. Main thread only.
    static void setBackend(std::shared_ptr<PrefsBackend> backend);
    static PrefsBackend& backend();
};

}  // namespace mb
