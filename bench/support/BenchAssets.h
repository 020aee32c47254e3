#pragma once
// What the benchmarks of the game's scenes share: where the assets are, and a logger kept to
// warnings so the scene builds' info lines do not drown the figures.

#include "engine/core/Log.h"

#include <cstdlib>
#include <filesystem>

namespace mbbench {

// $MB_ASSET_DIR, else the source tree's assets (MB_SOURCE_ASSETS, set by the benchmark's target).
inline std::filesystem::path assets() {
    if (const char* env = std::getenv("MB_ASSET_DIR"); env && *env) return env;
    return MB_SOURCE_ASSETS;
}

struct QuietLog {
    QuietLog() { mb::log::setLevel("warn"); }
};
inline const QuietLog quietLog;

}  // namespace mbbench
