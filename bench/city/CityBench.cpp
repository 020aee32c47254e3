// The city of the gameplay scene:
//   - building it from assets/city.json up to its first frame, navmesh bake included (goal: under
//     1 s); beside it the same build without the bake, to show where the time goes;
//   - one frame with 50 traffic cars driving their routes on the navmesh, each frame exactly one
//     physics step (goal: under 1 ms); beside it the same city standing still (no traffic).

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

// The game's city with its traffic raised (or lowered) to `cars`, spread over the routes by length.
mb::game::CityLayout withTraffic(int cars) {
    mb::game::CityLayout l = layout();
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
    size_t objects = 0;
    for (auto _ : state) {
        mb::Engine engine;
        engine.addScene("City", [&](mb::Scene& s) {
            mb::game::CityBuildOptions options;
            options.bakeNavMesh = bake;
            mb::game::buildCity(s, layout(), options);
        });
        engine.loadSceneNow("City");
        engine.step();
        objects = engine.activeScene()->objects().size();
        if (bake && !engine.system<mb::NavigationSystem>().mesh()) state.SkipWithError("no navmesh");
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_CityBuild)->Arg(1)->Arg(0)->ArgName("bake")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CityFrame(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    mb::Engine engine;
    const mb::game::CityLayout l = withTraffic(cars);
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
BENCHMARK(BM_CityFrame)->Arg(50)->Arg(0)->ArgName("cars")->Unit(benchmark::kMicrosecond);

}  // namespace
