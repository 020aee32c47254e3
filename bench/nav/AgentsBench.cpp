// Navigation agents at 1x, 4x and 16x: 100, 400 and 1,600 walkers on a grid city of 1x, 4x and 16x
// the area (10 x 10 blocks of 20 m with 6 m streets at 1x, four buildings a block), so that the
// agents stand as thick on the streets at every size. Each walks 60 to 100 m to a goal it cannot
// reach within the run (2 m/s for 300 frames of 1/60 s). One iteration is one frame, three ways in
// the same run: NavAgent components in a running engine (a whole engine frame; the agents move and
// turn their transforms), the engine's NavCrowd alone, and bare dtCrowd set up as NavCrowd sets it
// up (avoidance, agent parameters, the capacity NavigationSystem picks), with the same agents,
// trips and mesh.
//
// "agent_frame" is the time per agent per frame: flat across the sizes when the cost grows
// linearly with the agents, rising when it grows faster.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BareCrowd.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavCrowd.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavigationSystem.h"

namespace {

constexpr int kAgents = 100;  // at 1x
constexpr int kBlocks = 10;   // across and along at 1x
constexpr float kPitch = 26.0f, kBlock = 20.0f;
constexpr int kFrames = 300;
constexpr float kDt = 1.0f / 60.0f;

int side(int scale) {
    return kBlocks * static_cast<int>(std::lround(std::sqrt(static_cast<double>(scale))));
}

std::shared_ptr<mb::NavMesh> bakeCity(int scale) {
    const int n = side(scale);
    const float half = 0.5f * kPitch * static_cast<float>(n);
    mb::NavMeshBuilder b;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float x0 = -half + kPitch * static_cast<float>(x),
                        z0 = -half + kPitch * static_cast<float>(z);
            b.addWalkableQuad({x0, 0, z0}, {x0 + kPitch, 0, z0}, {x0 + kPitch, 0, z0 + kPitch},
                              {x0, 0, z0 + kPitch});
            // Four buildings in the block's corners, the block starting 3 m in from the cell's corner.
            for (int k = 0; k < 4; ++k) {
                const float cx = x0 + 3.0f + ((k & 1) ? kBlock - 4.0f : 4.0f);
                const float cz = z0 + 3.0f + ((k & 2) ? kBlock - 4.0f : 4.0f);
                b.addObstacleBox({cx, 6.0f, cz}, {3.5f, 6.0f, 3.5f});
            }
        }
    mb::NavBakeResult r = b.bake({});
    return r.mesh;
}

struct Trip {
    glm::vec3 from, to;
};

struct World {
    std::shared_ptr<mb::NavMesh> mesh;
    std::vector<Trip> trips;
};

// One city and its trips per size, made once for the three sides.
const World& world(int scale) {
    static std::map<int, World> worlds;
    auto it = worlds.find(scale);
    if (it != worlds.end()) return it->second;
    World w;
    w.mesh = bakeCity(scale);
    if (w.mesh) {
        const float half = 0.5f * kPitch * static_cast<float>(side(scale)) - 10.0f;
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> pos(-half, half), angle(0.0f, 6.2831853f), reach(60.0f, 100.0f);
        while (static_cast<int>(w.trips.size()) < kAgents * scale) {
            const auto a = w.mesh->nearestPointAnywhere({pos(rng), 0.0f, pos(rng)});
            if (!a) continue;
            const float th = angle(rng), d = reach(rng);
            const auto b =
                w.mesh->nearestPointAnywhere(*a + glm::vec3(d * std::cos(th), 0, d * std::sin(th)));
            if (b && w.mesh->findPath(*a, *b).status == mb::NavPathStatus::Complete)
                w.trips.push_back({*a, *b});
        }
    }
    return worlds.emplace(scale, std::move(w)).first->second;
}

mb::NavAgentParams walker() {
    mb::NavAgentParams p;
    p.speed = 2.0f;
    return p;
}

// The crowd size NavigationSystem gives a scene of `agents` agents.
int capacityFor(int agents) {
    return std::max(mb::NavigationSystem().maxAgents,
                    static_cast<int>(std::bit_ceil(static_cast<unsigned>(agents))));
}

void report(benchmark::State& state, size_t agents) {
    state.counters["agents"] = static_cast<double>(agents);
    state.counters["agent_frame"] =
        benchmark::Counter(static_cast<double>(agents),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Agents_Components(benchmark::State& state) {
    const World& w = world(static_cast<int>(state.range(0)));
    if (!w.mesh) return state.SkipWithError("the city did not bake");
    mb::Engine engine;
    engine.system<mb::NavigationSystem>().setMesh(w.mesh);
    for (const Trip& t : w.trips) {
        mb::SceneObject* o = mb::SceneObject::create("Walker");
        o->transform().setPosition(t.from);
        o->add<mb::NavAgent>([](mb::NavAgent& a) { a.speed = walker().speed; })->setDestination(t.to);
    }
    engine.step(kDt);  // the agents join the crowd, which grows to hold them
    for (auto _ : state) engine.step(kDt);
    report(state, w.trips.size());
}

void BM_Agents_Crowd(benchmark::State& state) {
    const World& w = world(static_cast<int>(state.range(0)));
    if (!w.mesh) return state.SkipWithError("the city did not bake");
    mb::NavCrowd crowd(w.mesh, capacityFor(static_cast<int>(w.trips.size())));
    for (const Trip& t : w.trips) crowd.setDestination(crowd.addAgent(t.from, walker()), t.to);
    crowd.onFrame(kDt);
    for (auto _ : state) crowd.onFrame(kDt);
    report(state, static_cast<size_t>(crowd.agentCount()));
}

void BM_Agents_BareDetour(benchmark::State& state) {
    const World& w = world(static_cast<int>(state.range(0)));
    if (!w.mesh) return state.SkipWithError("the city did not bake");
    dtCrowd* crowd = mbbench::bareCrowd(capacityFor(static_cast<int>(w.trips.size())), w.mesh->detour());
    const dtCrowdAgentParams p = mbbench::bareAgent(walker());
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const float ext[3] = {2, 4, 2};
    int added = 0;
    for (const Trip& t : w.trips) {
        const int idx = crowd->addAgent(&t.from.x, &p);
        if (idx < 0) continue;
        ++added;
        dtPolyRef ref = 0;
        float pt[3];
        query->findNearestPoly(&t.to.x, ext, crowd->getFilter(0), &ref, pt);
        crowd->requestMoveTarget(idx, ref, pt);
    }
    unsigned updates = 0;
    mbbench::bareUpdate(*crowd, kDt, updates);
    for (auto _ : state) mbbench::bareUpdate(*crowd, kDt, updates);
    report(state, static_cast<size_t>(added));
    dtFreeCrowd(crowd);
}

// 1x, 4x and 16x the walkers, each size run for the same frames.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Agents_BareDetour)->Apply(sizes);
BENCHMARK(BM_Agents_Crowd)->Apply(sizes);
BENCHMARK(BM_Agents_Components)->Apply(sizes);
