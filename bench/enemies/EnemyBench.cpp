// The enemies' figures, each beside its baseline in the same run:
//   - one frame of the "GamePlay" scene, headless, with the city baked and its traffic, the player
//     standing in level 0 and 20 enemies round it chasing and punching, beside the same scene with
//     no enemy at all (goal: the whole frame under 1 ms, the enemies' share under 0.3 ms);
//   - the 20 enemies' navigation agents chasing one player over a navmesh, as NavAgent components in
//     a running engine and as the engine's crowd, beside bare dtCrowd with the same agents following
//     the same target (goal: at most 1.2x).

#include "bench/support/BareCrowd.h"
#include "bench/support/BenchAssets.h"
#include "engine/Engine.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavCrowd.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/actors/EnemyController.h"
#include "game/play/GamePlayController.h"
#include "game/scenes/GameScenes.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using mbbench::assets;

constexpr int kEnemies = 20;
constexpr float kDt = 1.0f / 60.0f;
const char* const kTypes[] = {"thug", "brute", "lookout", "thug"};

// Level 0 with its normal-mode enemies replaced by `count` enemies in a ring of 4 to 10 m round the
// player's start, every one of them within sight.
mb::game::GameWorld fightWorld(int count) {
    mb::game::GameWorld world = mb::game::loadGameWorld(assets());
    auto levels = std::make_shared<mb::game::LevelSet>(*world.levels);
    mb::game::LevelDef& level = levels->levels[0];
    level.enemies.clear();
    for (int i = 0; i < count; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        const float radius = 4.0f + 6.0f * static_cast<float>(i % 4) / 3.0f;
        mb::game::LevelItem item;
        item.kind = "enemy";
        item.position = level.playerStart + glm::vec3(radius * std::cos(angle), 0, radius * std::sin(angle));
        item.fields = {{"kind", "enemy"}, {"type", kTypes[i % 4]}, {"lookRadius", 30.0}};
        level.enemies.push_back(item);
    }
    world.levels = levels;
    return world;
}

// The scene running with its briefing closed; `seconds` of play first, so the fight is on.
void runGamePlay(benchmark::State& state, int enemies) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    mb::Prefs::setInt("Mode", 1);  // normal mode: the level's enemy set
    {
        mb::Engine engine;
        mb::game::registerGameScenes(engine, fightWorld(enemies));
        engine.loadSceneNow("GamePlay");
        engine.step(kDt);
        engine.system<mb::UISystem>().findButton("ObjectiveCloseBtn")->click();
        engine.step(kDt, 180);  // 3 s: the ring has closed in
        int punching = 0;
        for (auto* e : engine.findAll<mb::game::EnemyController>())
            punching += e->anim && e->anim->getBool("punch") ? 1 : 0;
        for (auto _ : state) engine.step(kDt);
        state.counters["enemies"] = static_cast<double>(engine.findAll<mb::game::EnemyController>().size());
        state.counters["punching"] = punching;
    }
    mb::Prefs::setBackend(nullptr);
}

void BM_GamePlayFrame_Fighting20(benchmark::State& state) {
    runGamePlay(state, kEnemies);
}
BENCHMARK(BM_GamePlayFrame_Fighting20)->Unit(benchmark::kMicrosecond);

void BM_GamePlayFrame_NoEnemies(benchmark::State& state) {
    runGamePlay(state, 0);
}
BENCHMARK(BM_GamePlayFrame_NoEnemies)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the agents alone

// A square of 60 m with a few posts, the player at its middle and the enemies' starts round it.
const std::shared_ptr<mb::NavMesh>& yard() {
    static const std::shared_ptr<mb::NavMesh> mesh = [] {
        mb::NavMeshBuilder b;
        b.addWalkableQuad({-30, 0, -30}, {30, 0, -30}, {30, 0, 30}, {-30, 0, 30});
        for (glm::vec3 post :
             {glm::vec3(6, 1, 3), glm::vec3(-5, 1, 7), glm::vec3(-4, 1, -6), glm::vec3(7, 1, -5)})
            b.addObstacleBox(post, {0.6f, 1.0f, 0.6f}, glm::quat(1, 0, 0, 0));
        return b.bake({}).mesh;
    }();
    return mesh;
}

glm::vec3 start(int i) {
    const float angle = 6.2831853f * static_cast<float>(i) / kEnemies;
    const float radius = 12.0f + 3.0f * static_cast<float>(i % 3);
    return {radius * std::cos(angle), 0, radius * std::sin(angle)};
}

// The player walks a slow circle, so every agent's target moves every frame, as in a chase.
glm::vec3 playerAt(int frame) {
    const float t = static_cast<float>(frame) * kDt * 0.3f;
    return {2.0f * std::cos(t), 0, 2.0f * std::sin(t)};
}

mb::NavAgentParams enemyAgent() {
    mb::NavAgentParams p;
    p.radius = 0.4f;
    p.height = 1.8f;
    p.speed = 3.2f;
    p.acceleration = 8.0f;
    p.stoppingDistance = 1.0f;
    return p;
}

// The agents as the enemies have them: NavAgent components in a running engine, each given the
// player's position every frame; each frame a whole engine frame.
void BM_EnemyAgents20_Components(benchmark::State& state) {
    mb::Engine engine;
    engine.system<mb::NavigationSystem>().setMesh(yard());
    std::vector<mb::NavAgent*> agents;
    const mb::NavAgentParams p = enemyAgent();
    for (int i = 0; i < kEnemies; ++i) {
        mb::SceneObject* o = mb::SceneObject::create("Enemy");
        o->transform().setPosition(start(i));
        agents.push_back(o->add<mb::NavAgent>([&](mb::NavAgent& a) {
            a.speed = p.speed;
            a.radius = p.radius;
            a.height = p.height;
            a.acceleration = p.acceleration;
            a.stoppingDistance = p.stoppingDistance;
            a.updateRotation = false;
        }));
    }
    int frame = 0;
    for (auto _ : state) {
        for (mb::NavAgent* a : agents) a->setDestination(playerAt(frame));
        engine.step(kDt);
        ++frame;
    }
    state.counters["agents"] = kEnemies;
}
BENCHMARK(BM_EnemyAgents20_Components)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The engine's crowd under them, without the object model.
void BM_EnemyAgents20_Crowd(benchmark::State& state) {
    mb::NavCrowd crowd(yard(), 64);
    std::vector<mb::NavAgentId> ids;
    for (int i = 0; i < kEnemies; ++i) ids.push_back(crowd.addAgent(start(i), enemyAgent()));
    int frame = 0;
    for (auto _ : state) {
        for (mb::NavAgentId id : ids) crowd.setDestination(id, playerAt(frame));
        crowd.onFrame(kDt);
        ++frame;
    }
    state.counters["agents"] = kEnemies;
}
BENCHMARK(BM_EnemyAgents20_Crowd)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// dtCrowd set up as the engine's crowd sets it up (avoidance, agent parameters). `everyMetres` 0
// gives each agent the player's position every frame, as the enemies' brains do; otherwise a new
// target is asked for only once the player has moved that far from the last one.
void bareDetour(benchmark::State& state, float everyMetres) {
    dtCrowd* crowd = mbbench::bareCrowd(64, yard()->detour());
    const dtCrowdAgentParams p = mbbench::bareAgent(enemyAgent());
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const float ext[3] = {2, 4, 2};
    std::vector<int> idx;
    for (int i = 0; i < kEnemies; ++i) {
        const glm::vec3 s = start(i);
        idx.push_back(crowd->addAgent(&s.x, &p));
    }
    glm::vec3 asked(1e9f);
    int frame = 0;
    unsigned updates = 0;
    for (auto _ : state) {
        const glm::vec3 target = playerAt(frame);
        if (glm::distance(target, asked) > everyMetres) {
            asked = target;
            dtPolyRef ref = 0;
            float pt[3];
            query->findNearestPoly(&target.x, ext, crowd->getFilter(0), &ref, pt);
            for (int i : idx) crowd->requestMoveTarget(i, ref, pt);
        }
        mbbench::bareUpdate(*crowd, kDt, updates);
        ++frame;
    }
    state.counters["agents"] = kEnemies;
    dtFreeCrowd(crowd);
}

void BM_EnemyAgents20_BareDetour(benchmark::State& state) {
    bareDetour(state, 0.0f);
}
BENCHMARK(BM_EnemyAgents20_BareDetour)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_EnemyAgents20_BareDetourEveryHalfMetre(benchmark::State& state) {
    bareDetour(state, 0.5f);
}
BENCHMARK(BM_EnemyAgents20_BareDetourEveryHalfMetre)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
