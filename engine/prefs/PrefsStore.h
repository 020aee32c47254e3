#pragma once
// Opening the game's preferences store in its data directory. The app calls this once at start and
// hands the store to Prefs; an error text means the game cannot keep progress and should stop.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/prefs/PrefsBackend.h"

namespace mb {

inline constexpr const char* kPrefsFileName = "prefs.sqlite";

struct PrefsOpenResult {
    std::unique_ptr<PrefsBackend> store;  // empty exactly when `error` is set
    std::string error;                    // says which path and why, ready to print
    std::filesystem::path file;           // the store file that was opened or tried
};

// $XDG_DATA_HOME/metrobrawl when that is an absolute path, else ~/.local/share/metrobrawl; empty when
// neither XDG_DATA_HOME nor a home directory can be found.
std::filesystem::path defaultDataDirectory();

// Opens (creating directories and file as needed) the store in `dataDir`, or in the default directory.
// A damaged store file is renamed to "prefs.sqlite.damaged-<UTC time>" with a warning and a fresh one is
// used. Never throws.
PrefsOpenResult openPrefsStore(const std::optional<std::filesystem::path>& dataDir = std::nullopt);

}  // namespace mb
