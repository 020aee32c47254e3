// The way into a level as a player takes it: in the "levelselection" scene, MISSIONS and then the
// first level's button; the "lastloading" scene comes up, runs its three timed steps of the bar
// (3 x 4.5 s of game time) and loads "GamePlay" asynchronously behind them; timed up to the end of
// GamePlay's first frame (goal: under 0.5 s beside the direct load's 144 ms). The clock is virtual,
// 1/60 s a frame, so the designed waits cost only the loading scene's own frames; what is left is
// the work a player waits for beyond them.
//
// wait:0 lets the frames go on while the navmesh bakes on its worker, as the window does; wait:1
// holds the frame that starts the bake until it is done, as a headless run does.
//
// Counters, each a mean per pass: choice_ms the frame of the press (and the loading scene's build
// at its end), steps_ms and step_frames the loading scene's frames up to the third step, load_ms and
// load_frames from there to the end of GamePlay's first frame, longest_ms the longest frame of the
// whole way.

#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/common/SceneSignals.h"
#include "game/frontend/LoadingScreens.h"
#include "game/scenes/GameScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using mbbench::assets;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void BM_LevelChoiceToFirstGamePlayFrame(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Prefs::setInt("Policy", 1);
    mb::Engine engine;
    engine.setWaitForLoadWork(state.range(0) != 0);
    mb::game::registerGameScenes(engine, assets());
    mb::UISystem& ui = engine.system<mb::UISystem>();
    double choice = 0, steps = 0, load = 0, longest = 0;
    long stepFrames = 0, loadFrames = 0;
    for (auto _ : state) {
        mb::game::SceneSignals::resetAllSignals();
        engine.loadSceneNow("levelselection");
        engine.step(1.0 / 60.0, 2);
        ui.findButton("MissionsBtn")->click();
        engine.step();

        const auto start = Clock::now();
        auto frame = [&] {
            const auto t0 = Clock::now();
            engine.step();
            const double ms = msSince(t0);
            longest = std::max(longest, ms);
            return ms;
        };
        ui.findButton("Level_0")->click();
        choice += frame();
        if (mb::Scenes::active().name != "lastloading") {
            state.SkipWithError("the level's button did not bring up the loading scene");
            break;
        }
        const auto screens = engine.findAll<mb::game::lastloading>();
        mb::Image* bar = screens.empty() ? nullptr : screens.front()->sliderImg.get();
        if (!bar) {
            state.SkipWithError("the loading scene has no bar");
            break;
        }
        // The third step fills the bar past half and starts the load in the same frame.
        while (bar->fillAmount() < 0.5f && mb::Scenes::active().name == "lastloading") {
            steps += frame();
            ++stepFrames;
        }
        const auto loadStart = Clock::now();
        while (mb::Scenes::active().name != "GamePlay") {
            frame();
            ++loadFrames;
            if (loadFrames > 1000000) break;
        }
        frame();  // GamePlay's first frame
        ++loadFrames;
        load += msSince(loadStart);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["choice_ms"] = choice / n;
    state.counters["steps_ms"] = steps / n;
    state.counters["step_frames"] = static_cast<double>(stepFrames) / n;
    state.counters["load_ms"] = load / n;
    state.counters["load_frames"] = static_cast<double>(loadFrames) / n;
    state.counters["longest_ms"] = longest;
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_LevelChoiceToFirstGamePlayFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("wait")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
