// The city of the gameplay scene:
//   - building it from assets/city.json up to its first frame, navmesh bake included (goal: under
//     1 s); beside it the same build without the bake, to show where the time goes;
//   - one frame with 50 traffic cars driving their routes on the navmesh, each frame exactly one
//     physics step (goal: under 1 ms); beside it the same city standing still (no traffic).
// Both at 1x, 4x and 16x the city's area (twice and four times its blocks across and along, the
// same traffic): "objects/s" of a build stays flat when it grows linearly, and a still city's frame
// should not grow at all.

#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/world/City.h"

#include <benchmark/benchmark.h>

namespace {

using mbbench::assets;

const mb::game::CityLayout& layout() {
    static const mb::game::CityLayout l = mb::game::loadCityLayout(assets() / mb::game::kCityFileName);
    return l;
}

// The game's city at `size` times its area (a whole multiple of its blocks across and along).
mb::game::CityLayout grown(int size) {
    mb::game::CityLayout l = layout();
    const int side = size >= 16 ? 4 : size >= 4 ? 2 : 1;
    l.grid.columns *= side;
    l.grid.rows *= side;
    return l;
}

// The game's city with its traffic raised (or lowered) to `cars`, spread over the routes by length.
mb::game::CityLayout withTraffic(int cars, int size = 1) {
    mb::game::CityLayout l = grown(size);
    int total = 0;
    for (const auto& r : l.routes) total += r.cars;
    int given = 0;
    for (size_t i = 0; i < l.routes.size(); ++i) {
        auto& r = l.routes[i];
        r.cars = i + 1 == l.routes.size() ? cars - given : r.cars * cars / std::max(total, 1);
        given += r.cars;
    }
    return l;
}

void BM_CityBuild(benchmark::State& state) {
    const bool bake = state.range(0) != 0;
    const mb::game::CityLayout l = grown(static_cast<int>(state.range(1)));
    size_t objects = 0;
    for (auto _ : state) {
        mb::Engine engine;
        engine.addScene("City", [&](mb::Scene& s) {
            mb::game::CityBuildOptions options;
            options.bakeNavMesh = bake;
            mb::game::buildCity(s, l, options);
        });
        engine.loadSceneNow("City");
        engine.step();
        objects = engine.activeScene()->objects().size();
        if (bake && !engine.system<mb::NavigationSystem>().mesh()) state.SkipWithError("no navmesh");
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CityBuild)->ArgsProduct({{1, 0}, {1, 4, 16}})->ArgNames({"bake", "x"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CityFrame(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    mb::Engine engine;
    const mb::game::CityLayout l = withTraffic(cars, static_cast<int>(state.range(1)));
    mb::game::CityBuildOptions options;
    options.traffic = cars > 0;
    engine.addScene("City", [&](mb::Scene& s) { mb::game::buildCity(s, l, options); });
    engine.loadSceneNow("City");
    engine.step(0.02, 100);  // under way: agents placed, paths planned
    const auto driving = engine.findAll<mb::game::TrafficVehicleAI>();
    if (static_cast<int>(driving.size()) != cars) state.SkipWithError("wrong number of traffic cars");
    for (auto _ : state) engine.step(0.02);  // one frame, one physics step
    state.counters["cars"] = static_cast<double>(driving.size());
}
BENCHMARK(BM_CityFrame)->ArgsProduct({{50, 0}, {1, 4, 16}})->ArgNames({"cars", "x"})->Unit(benchmark::kMicrosecond);

}  // namespace
