// Navigation figures, each beside the same work done with bare Recast/Detour in the same run:
//   - the bake of a 400 m x 400 m city of 2,000 buildings (goal: under 1 s), engine (tiled, threaded)
//     beside a single-threaded solo Recast build with the same settings;
//   - one update of 100 crowd agents (goal: at most 1.2x bare dtCrowd).

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BareCrowd.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavCrowd.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavigationSystem.h"

namespace {

using mb::NavBuildSettings;

// An obstacle box given by its centre and half extents, so a half.y of 10 stands for a building 20
// m tall. CityBuilder hands these values to addObstacleBox, and the bare bake fills the same
// footprint by hand.
struct Building {
    glm::vec3 centre;
    glm::vec3 half;
    // A turn about the y axis, in degrees. Both users convert it with glm::radians.
    float yawDegrees;
};

// The input both bakes share, so a change here moves both figures together. The ground has 41 x 41
// vertices and 3,200 triangles, and the buildings are kept apart because neither bake takes them
// as triangles.
struct City {
    std::vector<glm::vec3> verts;  // ground: a grid of 10 m quads
    std::vector<uint32_t> tris;
    std::vector<Building> buildings;
};

// 20 x 20 blocks of 20 m with 6 m streets; five buildings per block (four corners and a turned one
// in the middle), 6 to 40 m tall.
const City& TheCity() {
    // Built on the first call and kept for the whole run, so every benchmark sees one city and
    // none pays for it twice. The fixed seed repeats the layout from run to run.
    static const City city = [] {
        City c;
        const int cells = 40;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                c.verts.emplace_back(-200.0f + 10.0f * static_cast<float>(x), 0.0f,
                                     -200.0f + 10.0f * static_cast<float>(z));
        // Rows hold cells + 1 vertices, one more than the quads across. For z = 1 and x = 2, a is
        // 1 * 41 + 2 = 43, b is 44, d is 84 and e is 85.
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const uint32_t a = static_cast<uint32_t>(z * (cells + 1) + x), b = a + 1,
                               d = a + static_cast<uint32_t>(cells + 1), e = d + 1;
                // The winding gives both triangles a normal along +y. Recast judges slope by that
                // normal, so the reverse order would mark the ground unwalkable.
                c.tris.insert(c.tris.end(), {a, d, e, a, e, b});
            }
        std::mt19937 rng(7);
        // These are half extents: corner buildings are 3.6 to 5.2 m wide, and heights double to 6
        // to 40 m.
        std::uniform_real_distribution<float> size(1.8f, 2.6f), height(3.0f, 20.0f), yaw(0.0f, 90.0f);
        for (int bz = 0; bz < 20; ++bz)
            for (int bx = 0; bx < 20; ++bx) {
                // Blocks repeat every 20 m, with 3 m of street on each side. For bx = 0 the
                // interior runs from -197 to -183 and the next one starts at -177, which leaves
                // the 6 m street.
                const float x0 = -200.0f + 20.0f * static_cast<float>(bx) + 3.0f;  // block interior: 14 m
                const float z0 = -200.0f + 20.0f * static_cast<float>(bz) + 3.0f;
                // Bit 0 of k picks the side in x and bit 1 the side in z. With hx = 2 the centre
                // lies at x0 + 2 or x0 + 12, so the outer wall is flush with the block's edge
                // either way.
                for (int k = 0; k < 4; ++k) {
                    // The draws come from one generator, so adding, dropping or reordering any of
                    // them changes every building after it.
                    const float hx = size(rng), hz = size(rng), hy = height(rng);
                    const float cx = (k & 1) ? x0 + 14.0f - hx : x0 + hx;
                    const float cz = (k & 2) ? z0 + 14.0f - hz : z0 + hz;
                    c.buildings.push_back({{cx, hy, cz}, {hx, hy, hz}, 0.0f});
                }
                // The centre height equals the half height, which puts the base at y = 0 on the
                // ground.
                const float hy = height(rng);
                c.buildings.push_back({{x0 + 7.0f, hy, z0 + 7.0f}, {2.0f, hy, 2.0f}, yaw(rng)});
            }
        return c;
    }();
    return city;
}

mb::NavMeshBuilder CityBuilder() {
    const City& c = TheCity();
    mb::NavMeshBuilder b;
    b.addWalkableTriangles(c.verts, c.tris);
    for (const Building& g : c.buildings)
        b.addObstacleBox(g.centre, g.half, glm::angleAxis(glm::radians(g.yawDegrees), glm::vec3(0, 1, 0)));
    return b;
}

// Only the bake is timed: the builder is filled once before the loop, and each iteration bakes it
// again from the same input. The benchmark argument is the thread count.
void BM_BakeCity_Engine(benchmark::State& state) {
    const mb::NavMeshBuilder builder = CityBuilder();
    NavBuildSettings s;
    s.threads = static_cast<int>(state.range(0));
    int polys = 0;
    for (auto _ : state) {
        mb::NavBakeResult r = builder.bake(s);
        if (!r) state.SkipWithError(r.error.c_str());
        // SkipWithError does not leave the loop body at once, so a failed bake still gets here and
        // must not touch the mesh.
        polys = r ? r.mesh->polygonCount() : 0;
        benchmark::DoNotOptimize(r.mesh.get());
    }
    state.counters["polygons"] = polys;
    state.counters["buildings"] = static_cast<double>(builder.obstacleCount());
}
// 0 = one thread per hardware thread.
BENCHMARK(BM_BakeCity_Engine)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same city and settings through Recast by hand: one heightfield over the whole city, one thread.
void BM_BakeCity_BareRecast(benchmark::State& state) {
    const City& city = TheCity();
    const NavBuildSettings s;
    int polys = 0;
    for (auto _ : state) {
        // False turns off Recast's logging and timers, which would otherwise add to the measured
        // time.
        rcContext ctx(false);
        rcConfig cfg;
        // Zeroed fields stay meaningful here: the border and tile sizes remain 0, as a bake
        // without tiles needs.
        std::memset(&cfg, 0, sizeof(cfg));
        cfg.cs = s.cellSize;
        cfg.ch = s.cellHeight;
        cfg.walkableSlopeAngle = s.agentMaxSlope;
        // Recast wants whole cells. Height and radius round up so that clearance is never less
        // than asked, and climb rounds down so that a step is never higher. A radius of 0.5 m on
        // 0.2 m cells would become 3 cells.
        cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
        cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
        cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
        cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
        cfg.maxSimplificationError = s.edgeMaxError;
        // The setting is a side length in cells and Recast takes an area, so a side of 8 would
        // give 64 cells.
        cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
        cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
        cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
        cfg.detailSampleDist = cfg.cs * s.detailSampleDistance;
        cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
        const int nverts = static_cast<int>(city.verts.size());
        const int ntris = static_cast<int>(city.tris.size() / 3);
        rcCalcBounds(&city.verts[0].x, nverts, cfg.bmin, cfg.bmax);
        // The bounds come from the flat ground alone and would have no height. 40 m is the top of
        // the tallest building possible, twice the largest half height of 20.
        cfg.bmax[1] = 40.0f;
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

        rcHeightfield* hf = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        // Zero is RC_NULL_AREA. The marking call below only sets the triangles whose slope is
        // walkable and leaves the others as they are.
        std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
        std::vector<int> tris(city.tris.begin(), city.tris.end());
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, &city.verts[0].x, nverts, tris.data(), ntris,
                                areas.data());
        rcRasterizeTriangles(&ctx, &city.verts[0].x, nverts, tris.data(), areas.data(), ntris, *hf,
                             cfg.walkableClimb);
        // Buildings as solid columns (rasterising their faces would leave their insides walkable).
        for (const Building& g : city.buildings) {
            const float c = std::cos(glm::radians(g.yawDegrees)), sn = std::sin(glm::radians(g.yawDegrees));
            // Half the footprint's diagonal, which covers the building at any yaw: 2 x 2 m half
            // extents give about 2.83 m. It only narrows the cells to visit; the exact test
            // follows per cell.
            const float reach = std::hypot(g.half.x, g.half.z);
            // Clamping to the grid keeps the column indices passed to rcAddSpan valid.
            const int x0 = std::max(0, static_cast<int>((g.centre.x - reach - cfg.bmin[0]) / cfg.cs));
            const int x1 =
                std::min(cfg.width - 1, static_cast<int>((g.centre.x + reach - cfg.bmin[0]) / cfg.cs));
            const int z0 = std::max(0, static_cast<int>((g.centre.z - reach - cfg.bmin[2]) / cfg.cs));
            const int z1 =
                std::min(cfg.height - 1, static_cast<int>((g.centre.z + reach - cfg.bmin[2]) / cfg.cs));
            // The roof in height cells above the grid's floor, rounded up so that the column
            // reaches at least the real top.
            const auto smax =
                static_cast<unsigned short>(std::ceil((g.centre.y + g.half.y - cfg.bmin[1]) / cfg.ch));
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) {
                    // The cell's centre decides whether it belongs to the building, hence the half
                    // cell added.
                    const float dx = cfg.bmin[0] + (static_cast<float>(x) + 0.5f) * cfg.cs - g.centre.x;
                    const float dz = cfg.bmin[2] + (static_cast<float>(z) + 0.5f) * cfg.cs - g.centre.z;
                    // Into the building's frame (a turn about y).
                    const float lx = c * dx - sn * dz, lz = sn * dx + c * dz;
                    // The column starts at cell 0 and merges with the ground span there. Recast
                    // keeps the walkable area in a merge only if the two tops lie within
                    // walkableClimb, so under a tall building the ground is lost.
                    if (std::abs(lx) <= g.half.x && std::abs(lz) <= g.half.z)
                        rcAddSpan(&ctx, *hf, x, z, 0, smax, RC_NULL_AREA, cfg.walkableClimb);
                }
        }
        // The filters change the areas of the solid spans, so they have to run before the compact
        // heightfield is built from them.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        rcFreeHeightField(hf);
        // Pulls the walkable area back from walls and edges by the agent's radius, so that a path
        // for the agent's centre keeps its body clear.
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        // rcBuildRegions grows its regions from this distance field, so the order is fixed.
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        // The detail mesh samples heights from the compact heightfield, which is why that is freed
        // only afterwards.
        rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        // rcBuildPolyMesh leaves the flags at 0, and Detour's default filter passes only polygons
        // with at least one flag bit set.
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;

        dtNavMeshCreateParams p;
        std::memset(&p, 0, sizeof(p));
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        p.detailMeshes = dmesh->meshes;
        p.detailVerts = dmesh->verts;
        p.detailVertsCount = dmesh->nverts;
        p.detailTris = dmesh->tris;
        p.detailTriCount = dmesh->ntris;
        // World units here, unlike the cell counts in cfg.
        p.walkableHeight = s.agentHeight;
        p.walkableRadius = s.agentRadius;
        p.walkableClimb = s.agentMaxClimb;
        rcVcopy(p.bmin, pmesh->bmin);
        rcVcopy(p.bmax, pmesh->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        // Packs everything into one new buffer, so both Recast meshes can be freed straight after,
        // once the polygon count is read.
        const bool packed = dtCreateNavMeshData(&p, &data, &size);
        polys = pmesh->npolys;
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
        dtNavMesh* nav = dtAllocNavMesh();
        // If packing failed, init is not called. On success DT_TILE_FREE_DATA hands the buffer to
        // the mesh, and dtFreeNavMesh releases it.
        if (!packed || dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) {
            if (!packed) state.SkipWithError("Detour could not pack the city (too many vertices?)");
            if (packed) dtFree(data);
        }
        benchmark::DoNotOptimize(nav);
        dtFreeNavMesh(nav);
    }
    state.counters["polygons"] = polys;
}
// Wall time, as for the engine's bake, whose worker threads would not show in the main thread's
// CPU time.
BENCHMARK(BM_BakeCity_BareRecast)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- crowds

constexpr int kAgents = 100;
constexpr int kFrames = 2000;  // at 2 m/s nobody reaches a goal 100 m off within these 33 s
constexpr float kDt = 1.0f / 60.0f;

// Baked with default settings on the first call and shared by all the crowd benchmarks. Their
// setup asks for it before the timed loop, so the bake is not measured.
const std::shared_ptr<mb::NavMesh>& CityMesh() {
    static const std::shared_ptr<mb::NavMesh> mesh = CityBuilder().bake({}).mesh;
    return mesh;
}

// Start and goal pairs on the streets, the same for both crowds.
struct Trip {
    glm::vec3 from, to;
};
const std::vector<Trip>& Trips() {
    static const std::vector<Trip> trips = [] {
        std::vector<Trip> t;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(-150.0f, 150.0f), angle(0.0f, 6.2831853f);
        const mb::NavMesh& mesh = *CityMesh();
        // Pairs are drawn until 100 are accepted. Those without a complete path are dropped, so
        // that no agent is sent to a goal it has no way to.
        while (static_cast<int>(t.size()) < kAgents) {
            const auto a = mesh.nearestPointAnywhere({pos(rng), 0.0f, pos(rng)});
            const float th = angle(rng);
            const auto b =
                mesh.nearestPointAnywhere(*a + glm::vec3(100.0f * std::cos(th), 0, 100.0f * std::sin(th)));
            if (a && b && mesh.findPath(*a, *b).status == mb::NavPathStatus::Complete) t.push_back({*a, *b});
        }
        return t;
    }();
    return trips;
}

// Everything but the speed keeps its default. All three crowds take their speed from here.
mb::NavAgentParams Walker() {
    mb::NavAgentParams p;
    p.speed = 2.0f;
    return p;
}

void BM_Crowd100_Engine(benchmark::State& state) {
    // Room for 128 agents, the same capacity the bare crowd gets, since the two are compared.
    mb::NavCrowd crowd(CityMesh(), 128);
    for (const Trip& t : Trips()) crowd.setDestination(crowd.addAgent(t.from, Walker()), t.to);
    for (auto _ : state) crowd.onFrame(kDt);
    state.counters["agents"] = crowd.agentCount();
}
// The agents walk on from one iteration to the next, so a fixed count makes each benchmark cover
// the same 2,000 frames of the trip.
BENCHMARK(BM_Crowd100_Engine)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The same through the object model: 100 NavAgent components in a running engine, each frame a
// full engine frame (the agents move and turn their transforms).
void BM_Crowd100_Agents(benchmark::State& state) {
    mb::Engine engine;
    // The mesh is in place before any agent is added or given a destination.
    engine.system<mb::NavigationSystem>().setMesh(CityMesh());
    for (const Trip& t : Trips()) {
        mb::SceneObject* o = mb::SceneObject::create("Walker");
        o->transform().setPosition(t.from);
        o->add<mb::NavAgent>([](mb::NavAgent& a) {
             a.speed = Walker().speed;
         })->setDestination(t.to);
    }
    for (auto _ : state) engine.step(kDt);
    state.counters["agents"] = static_cast<double>(Trips().size());
}
BENCHMARK(BM_Crowd100_Agents)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// dtCrowd set up as NavCrowd sets it up: same avoidance, same agent parameters, same trips.
void BM_Crowd100_BareDetour(benchmark::State& state) {
    dtCrowd* crowd = mbbench::bareCrowd(128, CityMesh()->detour());
    const dtCrowdAgentParams p = mbbench::bareAgent(Walker());
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    // Half extents of the search box around the goal: 2 m to each side and 4 m up and down.
    const float ext[3] = {2, 4, 2};
    for (const Trip& t : Trips()) {
        const int idx = crowd->addAgent(&t.from.x, &p);
        dtPolyRef ref = 0;
        float pt[3];
        // Detour takes a target as a polygon and a point on it, so the goal is first looked up
        // with the crowd's own filter. The engine's setDestination takes the plain position.
        query->findNearestPoly(&t.to.x, ext, crowd->getFilter(0), &ref, pt);
        crowd->requestMoveTarget(idx, ref, pt);
    }
    // One count runs through all the updates of a run, so it lives outside the loop.
    unsigned updates = 0;
    for (auto _ : state) mbbench::bareUpdate(*crowd, kDt, updates);
    state.counters["agents"] = static_cast<double>(Trips().size());
    // The crowd is a raw Detour allocation and is freed by hand. The mesh it walks on belongs to
    // CityMesh and stays.
    dtFreeCrowd(crowd);
}
BENCHMARK(BM_Crowd100_BareDetour)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
