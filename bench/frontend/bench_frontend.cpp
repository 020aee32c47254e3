// The front end's scenes from a load request to their first frame run (goal: under 20 ms each), and
// the asynchronous load of "GamePlay" behind the last loading screen (goal: the bar set in every
// frame of the load, no frame of the loading scene longer than 16 ms). The load's figures are
// counters: its frames, the longest and the mean frame, and how many frames the bar was set in.

#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/scenes/GameScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using mbbench::assets;

const char* const kScenes[] = {"Consent", "Splash", "MainMenu", "Modepanel", "midloading", "levelselection",
                               "lastloading"};

void BM_FrontEndSceneBuildToFirstFrame(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Prefs::setInt("Policy", 1);
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    const int index = static_cast<int>(state.range(0));
    state.SetLabel(kScenes[index]);
    for (auto _ : state) {
        // Position 0 hands over to the splash in its first frame; that load is not this scene's.
        engine.loadSceneNow(index);
        engine.step();
    }
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_FrontEndSceneBuildToFirstFrame)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// From the last loading screen's third step to the level's first frame: only the load is timed.
void loadBehindLoadingScreen(benchmark::State& state, bool bake) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::game::GameWorld world = mb::game::loadGameWorld(assets());
    world.cityOptions.bakeNavMesh = bake;
    mb::Engine engine;
    mb::game::registerGameScenes(engine, world);
    double longest = 0, total = 0;
    long frames = 0, barSet = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        engine.loadSceneNow("lastloading");
        engine.step();
        mb::Text* label = nullptr;
        engine.forEachObject([&](mb::SceneObject& o) {
            if (o.name == "progressText") label = o.component<mb::Text>();
        });
        label->text.clear();
        const auto start = Clock::now();
        mb::SceneObject::find("LoadingScreen")->callByName("LoadLevel", 7);  // the load starts now
        while (mb::Scenes::active().name == "lastloading") {
            label->text.clear();
            const auto t0 = Clock::now();
            engine.step();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (mb::Scenes::active().name != "lastloading") break;  // the level's own first frame
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
            if (!label->text.empty()) ++barSet;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["longest_ms"] = longest;
    state.counters["mean_ms"] = frames ? total / static_cast<double>(frames) : 0.0;
    state.counters["bar_set_share"] = frames ? static_cast<double>(barSet) / static_cast<double>(frames) : 0.0;
    mb::Prefs::setBackend(nullptr);
}

void BM_GamePlayLoadBehindLoadingScreen(benchmark::State& state) {
    loadBehindLoadingScreen(state, true);
}
BENCHMARK(BM_GamePlayLoadBehindLoadingScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GamePlayLoadBehindLoadingScreenWithoutBake(benchmark::State& state) {
    loadBehindLoadingScreen(state, false);
}
BENCHMARK(BM_GamePlayLoadBehindLoadingScreenWithoutBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
