#pragma once
// Opening the game's preferences store in its data folder. The app calls this once at start and hands
// the store to Prefs; an error text means the game cannot keep progress and should stop. The app closes
// the store itself at the end, to hear whether anything could not be saved.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/prefs/SqlitePrefs.h"

namespace mb {

inline constexpr const char* kPrefsFileName = "prefs.sqlite";
inline constexpr const char* kDataFolderName = "metrobrawl";

struct PrefsOpenResult {
    std::unique_ptr<SqlitePrefs> store;  // empty exactly when `error` is set
    std::string error;                   // says which path and why, ready to print
    std::filesystem::path dir;           // the data folder used or tried
    std::filesystem::path file;          // the store file that was opened or tried
    std::filesystem::path setAside;      // where a damaged store file was moved, if it was
};

// $XDG_DATA_HOME/metrobrawl when that is an absolute path, else ~/.local/share/metrobrawl; empty when
// neither XDG_DATA_HOME nor a home directory can be found.
std::filesystem::path defaultDataDirectory();

// The data folder for a folder the player named: the folder itself when it does not exist yet, is
// empty, or holds a store (or only what a store leaves: its -wal, -shm, copies set aside); else
// "metrobrawl" inside it, so the game never scatters its files among someone else's (`--data-dir /`,
// a home folder). `note` says so when it is the latter.
std::filesystem::path dataFolderFor(const std::filesystem::path& given, std::string& note);

// Opens (creating folders and file as needed) the store in the data folder for `dataDir` (see
// dataFolderFor), or in the default folder. The folder is locked for as long as the store is open: a
// second copy of the game on it gets an error. The store is only ever a regular file in that folder,
// opened without following links: anything else in its place (a link, a pipe, a folder, a device),
// and a damaged store file, is renamed to "prefs.sqlite.damaged-<UTC time>" with a warning and a fresh
// store is made; nothing outside the folder is opened. A -wal or -shm that is not a regular file, a
// store this user cannot write and a store another program keeps locked are errors. Never throws.
PrefsOpenResult openPrefsStore(const std::optional<std::filesystem::path>& dataDir = std::nullopt);

}  // namespace mb
