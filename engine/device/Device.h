#pragma once
// The device services the game calls: opening a web page in the system browser, quitting, the network
// reachability hint and the memory size. All static; main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/device/Reachability.h"

namespace mb {

class Device {
  public:
    using UrlLauncher = std::function<void(const std::string& url)>;

    Device() = delete;

    // Opens an http:// or https:// address (scheme in any case) in the system browser and returns at
    // once. Anything else (another scheme, no scheme, no host, control characters, whitespace) is
    // refused with a logged warning: addresses come from settings and must never reach a shell or a
    // local file handler.
    static void openAddress(std::string_view url);
    // Replaces how an accepted address is opened; an empty function restores the system browser
    // (xdg-open, started without a shell, with the address as its only argument).
    static void setUrlLauncher(UrlLauncher launcher);

    // The host loop ends the program once it sees the request.
    static void quit();
    static bool quitRequested();
    static void clearQuitRequest();

    static Reachability reachability();
    // Forces the answer (the app's --offline); nullopt asks the system again.
    static void setReachabilityOverride(std::optional<Reachability> reachability);

    // Physical memory in megabytes (MiB), or the override when one is set.
    static int memoryMB();
    // Plays as a device with this much memory (the app's --device-memory); nullopt reads the system
    // again. A value below 1 is refused with a warning and clears the override.
    static void setMemoryOverrideMB(std::optional<int> megabytes);
};

}  // namespace mb
