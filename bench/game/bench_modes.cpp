// The player's modes in the "GamePlay" scene: one frame while the player drives a car through the
// traffic with the civilians of the streets near the car switched on (goal: the whole frame under
// 1 ms), and the rope's per-frame cost once attached (a small world of ground, a wall and the
// character, with the rope hanging and without).

#include "bench/support/BenchAssets.h"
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
    mb::SceneObject* car = mb::SceneObject::find("ParkedCar_0")->transform().getChild(0)->getChild(0)->sceneObject();
    mb::SceneObject::find("PlayerModel")
        ->transform()
        .setPosition(car->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position());
    mb::Physics::syncTransforms();
    engine.step(0.02, 3);
    ui.findButton("GetinBtn")->click();
    engine.step();
    ui.findButton("GasBtn")->pointerDown();
    engine.step(1.0 / 60.0, 60);  // up to speed, the switches around the car caught up
    int frames = 0;
    for (auto _ : state) {
        engine.step();
        // A turn every four seconds, so the run keeps going round the blocks however long it lasts.
        ++frames;
        if (frames % 240 == 0) ui.findButton("SteerRightBtn")->pointerDown();
        if (frames % 240 == 25) ui.findButton("SteerRightBtn")->pointerUp(true);
    }
    state.counters["civilians"] = liveCivilians(engine);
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
