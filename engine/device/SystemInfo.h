#pragma once
// What the game may ask about the device it runs on.

#include <optional>

namespace mb {

class SystemInfo {
  public:
    SystemInfo() = delete;

    // Physical memory in megabytes (MiB), or the override when one is set.
    static int systemMemorySize();
    // Plays as a device with this much memory (the app's --device-memory); nullopt reads the system
    // again. A value below 1 is refused with a warning and clears the override.
    static void setMemoryOverrideMB(std::optional<int> megabytes);
};

}  // namespace mb
