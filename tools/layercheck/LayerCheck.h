#pragma once
// The layering rules of the source tree, checked on its #include lines:
//   - layers run downward only: app -> game -> platform -> engine (tools sit beside app; tests and
//     benchmarks may include anything);
//   - inside game/, a room includes only itself and the rooms listed before it in game/ROOMS;
//   - the window, GPU, sound, physics, navigation, database and HTTP libraries are included only in
//     the folders that wrap them.

#include <filesystem>
#include <string>
#include <vector>

namespace mbtools {

struct LayerViolation {
    std::string file;  // relative to the root, with '/'
    int line = 0;
    std::string include;
    std::string why;
};

// Checks every .h and .cpp under root/{engine,platform,game,app,tools}. A missing or empty game/ROOMS
// is itself reported as a violation, so a broken list can never pass everything.
std::vector<LayerViolation> checkLayers(const std::filesystem::path& root);

}  // namespace mbtools
