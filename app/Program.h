#pragma once
// Everything the program does after its command line is parsed.

#include "app/AppOptions.h"
#include "app/desktop/DesktopHost.h"
#include "engine/core/Engine.h"

#include <filesystem>

namespace mb {

int runProgram(const AppOptions& options);

// Runs `frames` frames (forever when empty) of the engine on its virtual clock at 60 frames per
// second (or the hooks' durations), until the game asks to quit or the hooks end the run. Returns the
// number of frames run.
long runHeadless(Engine& engine, std::optional<int> frames, const FrameHooks& hooks = {});

// Where the game's data files are: $MB_ASSET_DIR, else the source tree's assets folder.
std::filesystem::path assetDirectory();
// Where the generated sounds are: $MB_SOUND_DIR, else the build tree's generated/sounds.
std::filesystem::path soundDirectory();

// The build list: the game's scenes in their build positions.
void registerScenes(Engine& engine, const std::filesystem::path& assets);

}  // namespace mb
