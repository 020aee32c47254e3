#pragma once
// What the command line asked for. Parsed once in main; read by the hosts.

#include <optional>
#include <string>

namespace mb {

struct AppOptions {
    bool headless = false;                // no window, virtual clock
    std::optional<std::string> autoplay;  // a scripted player's mode: "win", "lose" or "lose-by-health"
    std::optional<std::string> scene;     // start in this scene instead of build position 0
    std::optional<int> level;             // stored as "Level" before the first scene
    std::optional<std::string> dataDir;   // where the preferences store lives
    bool offline = false;                 // network reachability reads as none
    std::optional<int> deviceMemoryMB;    // play as a phone with this much memory
    std::optional<std::string> remoteConfig;  // the remote configuration service's address
    std::optional<std::string> screenshot;  // write a PNG after `frames` frames, then exit
    std::optional<int> frames;            // run this many frames, then exit
    std::optional<std::string> record;    // write the run's input and states to this file
    std::optional<std::string> replay;    // play a recorded run back and check it ends the same
    std::string logLevel = "warn";  // the terminal's; the log file keeps information lines too
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
};

}  // namespace mb
