#pragma once
// The device services the game calls by their engine names: opening a web page in the system browser,
// quitting, and the network reachability hint. All static; main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/device/NetworkReachability.h"

namespace mb {

class Application {
  public:
    using UrlLauncher = std::function<void(const std::string& url)>;

    Application() = delete;

    // Opens an http:// or https:// address (scheme in any case) in the system browser and returns at
    // once. Anything else (another scheme, no scheme, no host, control characters, whitespace) is
    // refused with a logged warning: addresses come from settings and must never reach a shell or a
    // local file handler.
    static void OpenURL(std::string_view url);
    // Replaces how an accepted address is opened; an empty function restores the system browser
    // (xdg-open, started without a shell, with the address as its only argument).
    static void setUrlLauncher(UrlLauncher launcher);

    // The host loop ends the program once it sees the request.
    static void Quit();
    static bool quitRequested();
    static void clearQuitRequest();

    static NetworkReachability internetReachability();
    // Forces the answer (the app's --offline); nullopt asks the system again.
    static void setReachabilityOverride(std::optional<NetworkReachability> reachability);
};

}  // namespace mb
