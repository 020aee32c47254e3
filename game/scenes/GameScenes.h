#pragma once
// The build list: every scene of the game at its build position, and the builders the app and the
// tests use.

#include "engine/core/Engine.h"
#include "game/world/City.h"
#include "game/world/CityLayout.h"
#include "game/world/LevelData.h"

#include <filesystem>
#include <memory>

namespace mb::game {

// Build positions 0, 2, 5 and 7 are fixed (loaders name them by number); the others only by name.
inline constexpr const char* kConsentScene = "Consent";                // 0; the name is never used
inline constexpr const char* kSplashScene = "Splash";                  // 1
inline constexpr const char* kMainMenuScene = "MainMenu";              // 2
inline constexpr const char* kModePanelScene = "Modepanel";            // 3
inline constexpr const char* kMidLoadingScene = "midloading";          // 4
inline constexpr const char* kLevelSelectionScene = "levelselection";  // 5
inline constexpr const char* kLastLoadingScene = "lastloading";        // 6
inline constexpr const char* kGamePlayScene = "GamePlay";              // 7

// Registers every kind of level content the game's rooms build (pickups, markers, ...), as
// registerGameScenes does before it reads the levels; a test that parses levels calls it first.
void registerContentKinds();

// Reads `assetDir`/levels.json and city.json and adds the eight scenes to the engine's build list. Throws
// LevelDataError or CityLayoutError, with a message naming the file and the problem, when a file is bad.
// Position 0 is the consent gate, which goes on to the splash.
void registerGameScenes(Engine& engine, const std::filesystem::path& assetDir);

// What the gameplay scene is built over: the levels, the city and how much of it to build. Tests and
// benchmarks load it once and may shrink the city before registering the scenes over it.
struct GameWorld {
    std::shared_ptr<const LevelSet> levels;
    std::shared_ptr<const CityLayout> city;
    CityBuildOptions cityOptions;
};
// Reads `assetDir`'s levels and city files (the content kinds registered first). Throws as above.
GameWorld loadGameWorld(const std::filesystem::path& assetDir);
void registerGameScenes(Engine& engine, const GameWorld& world);

// The "GamePlay" scene for a set of levels in a city. The options leave out the navmesh bake or the
// traffic (benchmarks compare the scene with and without them).
void buildGamePlayScene(Scene& scene, const LevelSet& levels, const CityLayout& city,
                        const CityBuildOptions& options = {});

// The seven scenes before play, at build positions 0 to 6; the menus show the levels' names.
void registerFrontEndScenes(Engine& engine, std::shared_ptr<const LevelSet> levels);

// The surviving audio controller with its two sources and the game's clips, as a scene brings it.
SceneObject* buildSoundController();

}  // namespace mb::game
