// The busiest level of assets/levels.json, found in the file (the level and mode whose groups hold
// the most enemies, civilians and cars), not named here: one whole frame of its "GamePlay" scene
// with the navmesh baked and the traffic on, 1/60 s of game time a frame, beside the same level
// standing idle. drive:0 the player stands at the level's start with the briefing closed; drive:1
// the player has taken the parked car nearest the start and drives it round a traffic route with
// the traffic, the civilians of the streets round the car live.
//
// Counters: x_real_time is game seconds per wall second (each frame's 1/60 s over its wall time), the
// level's enemies, civilians and traffic cars live at the end, car_mps the car's mean speed over the
// run (0 standing: a car stuck against a wall would show here), hold_ups how often the driver had
// to back off from something in the way, and driving whether the player still drives at the end.

#include "bench/support/BenchAssets.h"
#include "bench/support/RouteDriver.h"
#include "engine/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/actors/CivilianController.h"
#include "game/actors/EnemyController.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/common/SceneSignals.h"
#include "game/scenes/GameScenes.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

using mbbench::assets;
constexpr double kFrame = 1.0 / 60.0;

struct Busiest {
    int level = 0;
    int mode = 1;  // the "Mode" key: 0 easy (the easy task group), 1 normal (the enemy set)
    int actors = 0;
    std::string name;
};

// Enemies, civilians and cars among the items a level plays in a mode.
int actorsIn(const std::vector<mb::game::LevelItem>& items) {
    int n = 0;
    for (const auto& item : items) n += item.kind == "enemy" || item.kind == "civilian" || item.kind == "car";
    return n;
}

Busiest busiest(const mb::game::LevelSet& levels) {
    Busiest best;
    best.actors = -1;
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const mb::game::LevelDef& d = levels.levels[i];
        const int both = actorsIn(d.content);
        for (int mode : {1, 0}) {
            const int n = both + actorsIn(mode == 0 ? d.easyTask : d.enemies);
            if (n > best.actors) best = {static_cast<int>(i), mode, n, d.name};
        }
    }
    return best;
}

template <class T>
int live(mb::Engine& engine) {
    int n = 0;
    for (T* c : engine.findAll<T>()) n += c->sceneObject()->isActiveInTree();
    return n;
}

// The parked car nearest to `at`, or null.
mb::SceneObject* nearestParkedCar(glm::vec3 at) {
    mb::SceneObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (int i = 0;; ++i) {
        mb::SceneObject* spot = mb::SceneObject::find(fmt::format("ParkedCar_{}", i));
        if (!spot) break;
        mb::SceneObject* car = spot->transform().getChild(0)->getChild(0)->sceneObject();
        const float d = glm::distance(car->transform().position(), at);
        if (d < bestDistance) bestDistance = d, best = car;
    }
    return best;
}

void BM_BusiestLevelFrame(benchmark::State& state) {
    const bool drive = state.range(0) != 0;
    const mb::game::GameWorld world = mb::game::loadGameWorld(assets());
    const Busiest b = busiest(*world.levels);
    state.SetLabel(fmt::format("level {} {}, {} mode, {} in the file", b.level, b.name,
                               b.mode ? "normal" : "easy", b.actors));
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Prefs::setInt("Level", b.level);
    mb::Prefs::setInt("TotalLevels", b.level);
    mb::Prefs::setInt("Mode", b.mode);
    mb::game::SceneSignals::resetAllSignals();
    {
        mb::Engine engine;
        mb::game::registerGameScenes(engine, world);
        engine.loadSceneNow("GamePlay");
        engine.step();
        mb::UISystem& ui = engine.system<mb::UISystem>();
        ui.findButton("ObjectiveCloseBtn")->click();
        engine.step();
        mb::SceneObject* player = mb::SceneObject::find("PlayerModel");
        mb::SceneObject* car = nullptr;
        if (drive) {
            car = nearestParkedCar(player->transform().position());
            if (!car) {
                state.SkipWithError("the city has no parked car");
                return;
            }
            player->transform().setPosition(
                car->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position());
            mb::Physics::syncTransforms();
            engine.step(0.02, 3);
            ui.findButton("GetinBtn")->click();
            engine.step();
        }
        std::optional<mbbench::RouteDriver> driver;
        if (car) {
            driver.emplace(ui, *car);
            if (!driver->ready()) {
                state.SkipWithError("the city has no traffic route");
                return;
            }
        }
        for (int i = 0; i < 120; ++i) {  // under way; the switches round the player caught up
            if (driver) driver->drive(kFrame);
            engine.step(kFrame);
        }
        const double before = driver ? driver->travelled() : 0.0;
        long frames = 0;
        for (auto _ : state) {
            if (driver) driver->drive(kFrame);
            engine.step(kFrame);
            ++frames;
        }
        const double travelled = driver ? driver->travelled() - before : 0.0;
        state.counters["x_real_time"] =
            benchmark::Counter(kFrame, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["enemies"] = live<mb::game::EnemyController>(engine);
        state.counters["civilians"] = live<mb::game::CivilianController>(engine);
        state.counters["traffic"] = live<mb::game::TrafficVehicleAI>(engine);
        state.counters["car_mps"] = frames ? travelled / (static_cast<double>(frames) * kFrame) : 0.0;
        state.counters["hold_ups"] = driver ? driver->holdUps() : 0;
        state.counters["driving"] = mb::game::SceneSignals::driveMode ? 1 : 0;
    }
    mb::game::SceneSignals::resetAllSignals();
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_BusiestLevelFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("drive")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
