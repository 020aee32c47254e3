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

#include <iterator>
#include <limits>
#include <optional>
#include <utility>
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

// The benchmark's own driver at the car's controls: round the traffic route whose lane passes
// nearest the car, steering for the next waypoint with the steering buttons and holding about
// 10 m/s on the throttle, as a player keeping to the streets would.
class RouteDriver {
  public:
    RouteDriver(mb::UISystem& ui, mb::SceneObject& car) : ui_(ui), car_(car) {
        const glm::vec3 at = car.transform().position();
        float best = std::numeric_limits<float>::max();
        for (int r = 0;; ++r) {
            std::vector<glm::vec3> points;
            for (int i = 0;; ++i) {
                mb::SceneObject* w = mb::SceneObject::find(fmt::format("Waypoint_{}_{}", r, i));
                if (!w) break;
                points.push_back(w->transform().position());
            }
            if (points.empty()) break;
            for (size_t i = 0; i < points.size(); ++i)
                if (const float d = glm::distance(points[i], at); d < best) {
                    best = d;
                    route_ = points;
                    next_ = (i + 1) % points.size();
                }
        }
        last_ = at;
    }
    bool ready() const { return !route_.empty(); }

    // Once a frame: `dt` seconds since the last.
    void drive(double dt) {
        const glm::vec3 at = car_.transform().position();
        const double speed = glm::distance(at, last_) / dt;
        travelled_ += glm::distance(at, last_);
        last_ = at;
        glm::vec3 to = route_[next_] - at;
        to.y = 0;
        if (glm::length(to) < 8.0f) {
            next_ = (next_ + 1) % route_.size();
            to = route_[next_] - at;
            to.y = 0;
        }
        glm::vec3 ahead = car_.transform().forward();
        ahead.y = 0;
        // Positive: the waypoint lies to the right (y up, +Z ahead, +X right).
        float side = glm::cross(glm::normalize(ahead), glm::normalize(to)).y;
        if (glm::dot(ahead, to) < 0) side = side < 0 ? -1.0f : 1.0f;  // behind: a full turn
        // Held up (by a car ahead, a wall, a crowd): back off for a second, wheels the other way,
        // then on again.
        stuckFor_ = speed < 1.0 && backing_ <= 0 ? stuckFor_ + dt : 0.0;
        if (stuckFor_ > 1.5) {
            backing_ = 1.0;
            stuckFor_ = 0;
            ++holdUps_;
        }
        const bool back = backing_ > 0;
        if (back) {
            backing_ -= dt;
            side = -side;
        }
        // Releases first: the gas and the brake both write the one throttle input, so a pedal let
        // go after the other was pressed would leave the car coasting.
        const std::pair<const char*, bool> controls[] = {{"SteerRightBtn", side > 0.12f},
                                                         {"SteerLeftBtn", side < -0.12f},
                                                         {"GasBtn", !back && speed < 10.0},
                                                         {"BrakeBtn", back || speed > 13.0}};
        for (bool pressing : {false, true})
            for (size_t i = 0; i < std::size(controls); ++i)
                if (controls[i].second == pressing) press(controls[i].first, down_[i], pressing);
    }
    int holdUps() const { return holdUps_; }
    double travelled() const { return travelled_; }

  private:
    void press(const char* name, bool& down, bool want) {
        if (want == down) return;
        down = want;
        if (want)
            ui_.findButton(name)->pointerDown();
        else
            ui_.findButton(name)->pointerUp(true);
    }
    mb::UISystem& ui_;
    mb::SceneObject& car_;
    std::vector<glm::vec3> route_;
    size_t next_ = 0;
    glm::vec3 last_{0.0f};
    double travelled_ = 0;
    double stuckFor_ = 0, backing_ = 0;
    int holdUps_ = 0;
    bool down_[4] = {};
};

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
        std::optional<RouteDriver> driver;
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
