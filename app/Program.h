#pragma once
// Everything the program does after its command line is parsed.

#include "app/AppOptions.h"
#include "app/desktop/DesktopHost.h"
#include "engine/core/Engine.h"

#include <filesystem>

namespace mb {

// `driver` plays the part of a player on top of the devices (tests): its `after` runs after every
// frame and ends the run by returning false. A replay or a recording brings hooks of its own and
// leaves it out.
int runProgram(const AppOptions& options, const FrameHooks& driver = {});

// Runs `frames` frames (forever when empty) of the engine on its virtual clock at 60 frames per
// second (or the hooks' durations), until the game asks to quit or the hooks end the run. Returns the
// number of frames run.
long runHeadless(Engine& engine, std::optional<int> frames, const FrameHooks& hooks = {});

// An installed game's data: <prefix>/share/metrobrawl beside <prefix>/bin/metrobrawl, when it holds
// the levels file; empty for the build tree's program.
std::filesystem::path installedDataDirectory();
// Where the game's data files are: $MB_ASSET_DIR, else the installed data, else the source tree's
// assets folder.
std::filesystem::path assetDirectory();
// Where the generated sounds are: $MB_SOUND_DIR, else the installed data, else the build tree's
// generated/sounds.
std::filesystem::path soundDirectory();

// Where the log files are: $XDG_STATE_HOME/metrobrawl, else ~/.local/state/metrobrawl.
std::filesystem::path stateDirectory();
inline constexpr const char* kLogFileName = "metrobrawl.log";
inline constexpr int kLogRunsKept = 3;

// The build list: the game's scenes in their build positions.
void registerScenes(Engine& engine, const std::filesystem::path& assets);

}  // namespace mb
