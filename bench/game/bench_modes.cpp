// The player's modes in the "GamePlay" scene: one frame while the player drives a car round a
// traffic route through the traffic with the civilians of the streets near the car switched on
// (goal: the whole frame under 1 ms; car_mps the car's mean speed, hold_ups how often the driver
// backed off from something in its way), and the rope's per-frame cost once attached (a small
// world of ground, a wall and the character, with the rope hanging and without).

#include "bench/support/BenchAssets.h"
#include "bench/support/RouteDriver.h"
#include "engine/Engine.h"
#include "engine/core/Layers.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/actors/CivilianController.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/cast/PlayerModel.h"
#include "game/play/GamePlayController.h"
#include "game/scenes/GameScenes.h"

#include <benchmark/benchmark.h>

namespace {

using mbbench::assets;

int liveCivilians(mb::Engine& engine) {
    int n = 0;
    engine.forEachObject([&](mb::SceneObject& o) {
        if (o.isActiveInTree() && o.component<mb::game::CivilianController>()) ++n;
    });
    return n;
}

void BM_GamePlayDrivingThroughTraffic(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::registerGameScenes(engine, assets());
    engine.loadSceneNow("GamePlay");
    engine.step();
    mb::UISystem& ui = engine.system<mb::UISystem>();
    ui.findButton("ObjectiveCloseBtn")->click();
    engine.step();
    // Up to the level's parked car, in, and away down the avenue on the throttle.
    mb::SceneObject* car =
        mb::SceneObject::find("ParkedCar_0")->transform().getChild(0)->getChild(0)->sceneObject();
    mb::SceneObject::find("PlayerModel")
        ->transform()
        .setPosition(
            car->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position());
    mb::Physics::syncTransforms();
    engine.step(0.02, 3);
    ui.findButton("GetinBtn")->click();
    engine.step();
    mbbench::RouteDriver driver(ui, *car);
    if (!driver.ready()) return state.SkipWithError("the city has no traffic route");
    for (int i = 0; i < 60; ++i) {  // up to speed, the switches around the car caught up
        driver.drive(1.0 / 60.0);
        engine.step();
    }
    const double before = driver.travelled();
    long frames = 0;
    for (auto _ : state) {
        driver.drive(1.0 / 60.0);
        engine.step();
        ++frames;
    }
    state.counters["civilians"] = liveCivilians(engine);
    state.counters["car_mps"] =
        frames ? (driver.travelled() - before) * 60.0 / static_cast<double>(frames) : 0.0;
    state.counters["hold_ups"] = driver.holdUps();
    state.counters["driving"] = mb::game::GamePlayController::driveMode ? 1 : 0;
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_GamePlayDrivingThroughTraffic)->Unit(benchmark::kMicrosecond);

// A frame of the small rope world; with range(0) the rope hangs from the wall ahead.
void BM_RopeWorldFrame(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Engine engine;
    mb::game::PlayerBuild player;
    engine.addScene("Rope", [&](mb::Scene&) {
        mb::game::buildSoundController();
        auto box = [](const char* name, glm::vec3 centre, glm::vec3 size) {
            mb::SceneObject* o = mb::SceneObject::create(name);
            o->transform().setPosition(centre);
            o->add<mb::BoxCollider>()->size = size;
            return o;
        };
        box("Ground", {0, -0.5f, 0}, {400, 1, 400});
        box("Facade", {0, 40, 20.5f}, {60, 80, 1})->layer = mb::Layers::index("Wall");
        player = mb::game::buildPlayerModel();
    });
    engine.loadSceneNow("Rope");
    engine.step();
    if (state.range(0)) mb::game::GamePlayController::ropePress = true;
    engine.step(1.0 / 60.0, 30);
    for (auto _ : state) engine.step();
    state.counters["joints"] = player.rope && player.rope->joint ? 1 : 0;
    mb::game::GamePlayController::resetAllSignals();
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(BM_RopeWorldFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
