// Baking and querying navmeshes: obstacles cut the mesh, paths go around them, bad input is refused,
// a bake on a worker thread reports rising progress and tiles baked in parallel match a serial bake.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "NavFixtures.h"
#include "engine/nav/NavMesh.h"

namespace mb {
namespace {

using test::AddFloor;
using test::AddWall;

constexpr float kRadius = NavBuildSettings{}.agentRadius;

// The mesh keeps an agent's radius (plus a voxel) away from an obstacle's faces.
TEST(NavMeshBake, ObstacleCutsTheMeshByTheAgentRadius) {
    auto mesh = test::WallWorld();
    ASSERT_TRUE(mesh);

    const auto open = mesh->NearestPoint({-8, 0, 3});
    ASSERT_TRUE(open);
    EXPECT_NEAR(open->x, -8.0f, 0.05f);
    EXPECT_NEAR(open->z, 3.0f, 0.05f);
    EXPECT_NEAR(open->y, 0.0f, 0.05f);

    // From the middle of the wall the nearest mesh point lies beside a long face, a radius out.
    const auto beside = mesh->NearestPoint({0.1f, 0, 2}, {3, 4, 3});
    ASSERT_TRUE(beside);
    EXPECT_GE(std::abs(beside->x), 0.5f + kRadius - 0.05f);
    EXPECT_LE(std::abs(beside->x), 0.5f + kRadius + 0.35f);
    // Nothing on top of the wall: the search box there reaches no polygon.
    EXPECT_FALSE(mesh->NearestPoint({0, 2.0f, 2}, {0.3f, 0.3f, 0.3f}));
}

TEST(NavMeshBake, RotatedObstacleCutsItsOwnFootprintOnly) {
    NavMeshBuilder b;
    AddFloor(b, -10, -10, 10, 10);
    AddWall(b, {0, 0, 0}, {3, 3}, 45.0f);  // a diamond reaching x, z = +-4.24 on the axes
    auto mesh = test::Bake(b);
    ASSERT_TRUE(mesh);
    struct Case {
        glm::vec3 p;
        bool walkable;
    } cases[] = {
        {{3.2f, 0, 3.2f}, true},  // inside the axis-aligned bounds, outside the diamond
        {{-3.2f, 0, -3.2f}, true}, {{3.5f, 0, 0}, false},  // inside the diamond
        {{0, 0, -3.5f}, false},    {{1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        const auto p = mesh->NearestPoint(c.p, {0.1f, 1.0f, 0.1f});
        EXPECT_EQ(p.has_value(), c.walkable) << c.p.x << ", " << c.p.z;
    }
}

TEST(NavMeshQuery, PathGoesAroundTheWall) {
    auto mesh = test::WallWorld();
    ASSERT_TRUE(mesh);
    const NavPath path = mesh->findPath({-6, 0, 0}, {6, 0, 0});
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_NEAR(path.corners.back().x, 6.0f, 0.05f);
    // Around an end of the wall: at least the detour via z = 6 + radius.
    const float around = 2.0f * std::hypot(6.0f, 6.0f + kRadius);
    EXPECT_GE(path.length(), around - 0.5f);
    EXPECT_LE(path.length(), around + 1.5f);
    for (const glm::vec3& c : path.corners) {
        EXPECT_FALSE(std::abs(c.x) < 0.5f + kRadius - 0.1f && std::abs(c.z) < 6.0f + kRadius - 0.1f)
            << "corner inside the wall at " << c.x << ", " << c.z;
    }
}

TEST(NavMeshQuery, UnreachableGoalGivesPartialPathToNearestReachablePoint) {
    auto mesh = test::PenWorld();
    ASSERT_TRUE(mesh);
    // The goal is inside the closed pen, nearer its west wall (outer face x = 4.5) than the others.
    const NavPath path = mesh->findPath({-8, 0, 0}, {6.5f, 0, 0.5f});
    ASSERT_EQ(path.status, NavPathStatus::Partial);
    const glm::vec3 end = path.corners.back();
    // It stops outside that wall, level with the goal.
    EXPECT_NEAR(end.x, 4.5f - kRadius, 0.4f);
    EXPECT_NEAR(end.z, 0.5f, 0.5f);

    const NavPath offMesh = mesh->findPath({-8, 0, 0}, {-40, 0, 2});  // beyond the floor's edge
    ASSERT_EQ(offMesh.status, NavPathStatus::Complete);
    // The floor's edge cell and then the radius are eroded: between one radius and a radius + 2 cells in.
    EXPECT_GE(offMesh.corners.back().x, -15.0f + kRadius - 0.05f);
    EXPECT_LE(offMesh.corners.back().x, -15.0f + kRadius + 0.65f);
    EXPECT_NEAR(offMesh.corners.back().z, 2.0f, 0.1f);

    EXPECT_EQ(mesh->findPath({-8, 0, 0}, {NAN, 0, 0}).status, NavPathStatus::Failed);
    EXPECT_EQ(mesh->findPath({-8, 50, 0}, {8, 0, 0}).status,
              NavPathStatus::Failed);  // start far off the mesh
}

TEST(NavMeshQuery, RaycastStopsAtTheWallAndPassesInTheOpen) {
    auto mesh = test::WallWorld();
    ASSERT_TRUE(mesh);
    const NavRaycastHit blocked = mesh->raycast({-6, 0, 0}, {6, 0, 0});
    ASSERT_TRUE(blocked.hit);
    EXPECT_NEAR(blocked.point.x, -0.5f - kRadius, 0.35f);
    EXPECT_NEAR(blocked.normal.x, -1.0f, 0.05f);
    EXPECT_GT(blocked.fraction, 0.0f);
    EXPECT_LT(blocked.fraction, 0.5f);

    const NavRaycastHit open = mesh->raycast({-6, 0, 8}, {6, 0, 8});
    EXPECT_FALSE(open.hit);
    EXPECT_NEAR(open.point.x, 6.0f, 1e-3f);

    EXPECT_TRUE(mesh->raycast({-6, 30, 0}, {6, 0, 0}).hit);  // starting off the mesh
}

TEST(NavMeshQuery, DebugLinesOutlineTheHoles) {
    NavMeshBuilder plain;
    AddFloor(plain, -10, -10, 10, 10);
    NavMeshBuilder holed = plain;
    AddWall(holed, {0, 0, 0}, {2, 2});
    const NavDebugLines a = test::Bake(plain)->debugLines();
    const NavDebugLines b = test::Bake(holed)->debugLines();
    ASSERT_EQ(a.boundary.size() % 2, 0u);
    ASSERT_EQ(b.boundary.size() % 2, 0u);
    auto nearHole = [](const std::vector<glm::vec3>& pts) {
        int n = 0;
        for (const glm::vec3& p : pts) n += std::abs(p.x) < 3.0f && std::abs(p.z) < 3.0f;
        return n;
    };
    EXPECT_EQ(nearHole(a.boundary), 0);
    EXPECT_GE(nearHole(b.boundary), 8);  // at least the four sides of the cut
    EXPECT_FALSE(b.interior.empty());
    for (const glm::vec3& p : b.boundary) EXPECT_NEAR(p.y, 0.0f, 0.3f);
}

TEST(NavMeshBake, RefusesBadInputWithoutPoisoningTheBuilder) {
    NavMeshBuilder b;
    AddFloor(b, -5, -5, 5, 5);
    const glm::vec3 tri[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const glm::vec3 nanTri[] = {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}};
    const uint32_t good[] = {0, 1, 2};
    const uint32_t outOfRange[] = {0, 1, 3};
    const uint32_t notTriangles[] = {0, 1};
    EXPECT_FALSE(b.addWalkableTriangles(nanTri, good));
    EXPECT_FALSE(b.addWalkableTriangles(tri, outOfRange));
    EXPECT_FALSE(b.addWalkableTriangles(tri, notTriangles));
    EXPECT_FALSE(b.addObstacleBox({0, 1, 0}, {-1, 1, 1}));
    EXPECT_FALSE(b.addObstacleBox({0, 1, 0}, {1, 0, 1}));
    EXPECT_FALSE(b.addObstacleBox({0, INFINITY, 0}, {1, 1, 1}));
    EXPECT_FALSE(b.addObstacleBox({0, 1, 0}, {1, 1, 1}, glm::quat(NAN, 0, 0, 0)));
    EXPECT_EQ(b.walkableTriangleCount(), 2u);
    EXPECT_EQ(b.obstacleCount(), 0u);
    EXPECT_TRUE(b.bake({}));  // what was accepted still bakes

    struct BadSettings {
        const char* what;
        NavBuildSettings s;
    } bad[] = {
        {"zero cell", {.cellSize = 0.0f}},      {"nan height", {.cellHeight = NAN}},
        {"short agent", {.agentHeight = 0.3f}}, {"negative radius", {.agentRadius = -1.0f}},
        {"slope 90", {.agentMaxSlope = 90.0f}}, {"tiny tiles", {.tileSize = 4}},
        {"negative threads", {.threads = -2}},
    };
    for (const BadSettings& c : bad) {
        const NavBakeResult r = b.bake(c.s);
        EXPECT_FALSE(r) << c.what;
        EXPECT_NE(r.error.find("bad navmesh settings"), std::string::npos) << c.what << ": " << r.error;
    }
    const NavBakeResult empty = NavMeshBuilder{}.bake({});
    EXPECT_FALSE(empty);
    EXPECT_NE(empty.error.find("walkable"), std::string::npos);
}

// Steep ground is not walkable; either winding of a flat quad is.
TEST(NavMeshBake, SlopeLimitAndWinding) {
    NavMeshBuilder b;
    b.addWalkableQuad({0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0});      // flat, wound the other way
    b.addWalkableQuad({20, 0, 0}, {30, 20, 0}, {30, 20, 10}, {20, 0, 10});  // 63 degrees
    auto mesh = test::Bake(b);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->NearestPoint({5, 0, 5}, {0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(mesh->NearestPoint({25, 10, 5}, {0.5f, 1.0f, 0.5f}));
}

// A city block split into many tiles, baked on one thread and on four: the same mesh either way,
// and paths cross the tile seams.
TEST(NavMeshBake, ParallelTilesMatchSerialAndConnect) {
    NavMeshBuilder b;
    AddFloor(b, 0, 0, 60, 60);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            AddWall(b, {6.0f + 12.0f * i, 0, 6.0f + 12.0f * j}, {3, 2}, 15.0f * (i + j));
    NavBuildSettings serial;
    serial.tileSize = 32;
    serial.threads = 1;
    NavBuildSettings parallel = serial;
    parallel.threads = 4;
    auto one = test::Bake(b, serial);
    auto four = test::Bake(b, parallel);
    ASSERT_TRUE(one && four);
    EXPECT_GE(one->tileCount(), 30);
    EXPECT_EQ(one->tileCount(), four->tileCount());
    EXPECT_EQ(one->polygonCount(), four->polygonCount());

    const NavPath path = four->findPath({1, 0, 1}, {59, 0, 59});
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_NEAR(path.corners.back().x, 59.0f - 0.0f, 0.5f);
    EXPECT_LE(path.length(), std::hypot(58.0f, 58.0f) * 1.15f);
    EXPECT_NEAR(path.length(), one->findPath({1, 0, 1}, {59, 0, 59}).length(), 1e-3f);
}

TEST(NavMeshBake, WorkerThreadBakeReportsRisingProgress) {
    NavMeshBuilder b;
    AddFloor(b, 0, 0, 40, 40);
    AddWall(b, {20, 0, 20}, {4, 4});
    NavBuildSettings s;
    s.tileSize = 32;  // a few tiles, so that there is progress to report
    s.threads = 2;

    std::mutex m;
    std::vector<float> seen;
    NavBakeProgress progress([&](float f) {
        std::lock_guard lock(m);
        seen.push_back(f);
    });
    NavBakeResult result;
    std::thread worker([&] { result = b.bake(s, &progress); });
    worker.join();

    ASSERT_TRUE(result) << result.error;
    EXPECT_TRUE(progress.finished());
    EXPECT_EQ(progress.fraction(), 1.0f);
    ASSERT_GE(seen.size(), 8u);
    EXPECT_LT(seen.front(), 0.25f);
    EXPECT_EQ(seen.back(), 1.0f);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

TEST(NavMeshBake, CancelledBakeFails) {
    NavMeshBuilder b;
    AddFloor(b, 0, 0, 40, 40);
    NavBakeProgress progress;
    progress.cancel();
    const NavBakeResult r = b.bake({}, &progress);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "cancelled");
}

}  // namespace
}  // namespace mb
