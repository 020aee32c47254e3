// The "GamePlay" scene: from a load request to its first frame run (goal: under 50 ms without
// navigation baking; a load after the first gets the last bake back, the fresh-bake twin bakes each
// time), and one frame of the scene standing idle with the HUD up (goal: under 0.1 ms).

#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/scenes/GameScenes.h"
#include "game/world/LevelData.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using mbbench::assets;

void BM_GamePlayBuildToFirstFrame(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    for (auto _ : state) {
        engine.loadSceneNow("GamePlay");
        engine.step();
    }
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayBuildToFirstFrame)->Unit(benchmark::kMillisecond);

// The same with the navmesh bake kept from the last load forgotten each time: the first level of a
// run, which bakes (the loads above after the first get the kept mesh back, as a next level does).
void BM_GamePlayBuildToFirstFrameFreshBake(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    for (auto _ : state) {
        engine.system<mb::NavigationSystem>().bakeCache()->clear();
        engine.loadSceneNow("GamePlay");
        engine.step();
    }
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayBuildToFirstFrameFreshBake)->Unit(benchmark::kMillisecond);

// The same scene without the navmesh bake, and without the bake and the traffic, registered under
// names of their own beside the real one.
void registerVariants(mb::Engine& engine) {
    auto levels = std::make_shared<const mb::game::LevelSet>(mb::game::loadLevels(assets() / mb::game::kLevelsFileName));
    auto city = std::make_shared<const mb::game::CityLayout>(mb::game::loadCityLayout(assets() / mb::game::kCityFileName));
    engine.addScene("GamePlayNoBake", [levels, city](mb::Scene& s) {
        mb::game::buildGamePlayScene(s, *levels, *city, {.bakeNavMesh = false, .traffic = true});
    });
    engine.addScene("GamePlayNoBakeNoTraffic", [levels, city](mb::Scene& s) {
        mb::game::buildGamePlayScene(s, *levels, *city, {.bakeNavMesh = false, .traffic = false});
    });
}

void BM_GamePlayBuildToFirstFrameWithoutBake(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    registerVariants(engine);
    for (auto _ : state) {
        engine.loadSceneNow("GamePlayNoBake");
        engine.step();
    }
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayBuildToFirstFrameWithoutBake)->Unit(benchmark::kMillisecond);

void BM_GamePlayIdleFrame(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    engine.loadSceneNow("GamePlay");
    engine.step();
    engine.system<mb::UISystem>().findButton("ObjectiveCloseBtn")->click();
    engine.step();
    for (auto _ : state) engine.step();  // the countdown runs; 180 s outlasts any measurement
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayIdleFrame)->Unit(benchmark::kMicrosecond);

// The idle frame without traffic: the player, the city's colliders and the HUD.
void BM_GamePlayIdleFrameWithoutTraffic(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    registerVariants(engine);
    engine.loadSceneNow("GamePlayNoBakeNoTraffic");
    engine.step();
    engine.system<mb::UISystem>().findButton("ObjectiveCloseBtn")->click();
    engine.step();
    for (auto _ : state) engine.step();
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayIdleFrameWithoutTraffic)->Unit(benchmark::kMicrosecond);

}  // namespace
