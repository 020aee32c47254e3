// The "GamePlay" scene: from a load request to its first frame run (goal: under 50 ms without
// navigation baking), and one frame of the scene standing idle with the HUD up (goal: under 0.1 ms).

#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/UI.h"
#include "game/scenes/GameScenes.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using mbbench::assets;

void BM_GamePlayBuildToFirstFrame(benchmark::State& state) {
    mb::PlayerPrefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    for (auto _ : state) {
        engine.loadSceneNow("GamePlay");
        engine.step();
    }
    mb::PlayerPrefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayBuildToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_GamePlayIdleFrame(benchmark::State& state) {
    mb::PlayerPrefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    engine.loadSceneNow("GamePlay");
    engine.step();
    engine.system<mb::UISystem>().findButton("ObjectiveCloseBtn")->Click();
    engine.step();
    for (auto _ : state) engine.step();  // the countdown runs; 180 s outlasts any measurement
    mb::PlayerPrefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
