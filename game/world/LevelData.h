#pragma once
// The eleven levels' tables, read from assets/levels.json when the scenes are registered. A bad file
// stops start-up: the loader throws LevelDataError with one message that names the file and what is
// wrong with it.
//
// Limits, checked as the file is read (the shipped file: 43 KB, 11 levels, at most 9 content, 12
// enemy and 14 easy-task items a level, texts under 110 characters, nesting 7 deep):
//   file 256 KB; nesting 64; any text in the file 1024 bytes; 32 levels (those after the 11th are
//   ignored); 64 items in each of a level's "content", "enemies" and "easyTask"; "objective" and
//   "easyObjective" 400 characters; a level's or an item's "name" 64.

#include "game/common/ContentKinds.h"
#include "game/common/JsonRead.h"

#include <glm/glm.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game {

class LevelDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LevelDef {
    std::string name;    // the district, for messages and readers of the file
    float timer = 0.0f;  // countdown, seconds
    int killTarget = 0;
    std::string objective;      // normal mode
    std::string easyObjective;  // easy mode
    glm::vec3 playerStart{0.0f};
    std::vector<LevelItem> content;   // the level's own group, in both modes
    std::vector<LevelItem> enemies;   // normal mode's enemy set ("enemies", may be left out)
    std::vector<LevelItem> easyTask;  // easy mode's task group
};

struct LevelSet {
    std::vector<LevelDef> levels;  // at least 11
};

inline constexpr const char* kLevelsFileName = "levels.json";

inline constexpr JsonLimits kLevelsFileLimits{256 * 1024, 64, 1024};
inline constexpr size_t kMaxLevels = 32;
inline constexpr size_t kMaxGroupItems = 64;
inline constexpr size_t kMaxTextLength = 400;
inline constexpr size_t kMaxNameLength = 64;

// Reads and checks a levels file. Every item's kind must be registered in ContentKinds first. Throws
// LevelDataError.
LevelSet loadLevels(const std::filesystem::path& file);
// The same for text already in memory; `source` names it in messages.
LevelSet parseLevels(std::string_view text, const std::string& source);

}  // namespace mb::game
