// The bake cache: an identical input (same triangles, boxes and settings) gets the kept mesh back, and
// any change to the input, however small, bakes again and gives a mesh of the new input.

#include <gtest/gtest.h>

#include <functional>

#include "NavFixtures.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavBakeCache.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavigationSystem.h"

namespace mb {
namespace {

using test::AddFloor;
using test::AddWall;

// Floor [-15, 15] x [-10, 10], a wall at `wallX`, and a second floor patch across the line x = 20.
NavMeshBuilder Town(float wallX = 0.0f) {
    NavMeshBuilder b;
    AddFloor(b, -15, -10, 15, 10);
    AddWall(b, {wallX, 0, 0}, {0.5f, 6.0f});
    AddWall(b, {8, 0, 5}, {1.0f, 1.0f});
    return b;
}

TEST(NavBakeCache, IdenticalInputGetsTheKeptMeshAndAnyChangeBakesAgain) {
    NavBakeCache cache;
    const NavBakeResult first = cache.bake(Town(), {});
    ASSERT_TRUE(first) << first.error;

    NavBakeProgress progress;
    const NavBakeResult again = cache.bake(Town(), {}, &progress);
    EXPECT_EQ(again.mesh, first.mesh) << "the same input is baked once";
    EXPECT_TRUE(progress.finished());
    EXPECT_EQ(progress.fraction(), 1.0f);
    EXPECT_EQ(cache.bakes(), 1);
    EXPECT_EQ(cache.reuses(), 1);

    struct Case {
        const char* what;
        std::function<NavMeshBuilder()> input;
        NavBuildSettings settings;
    } changed[] = {
        {"a wall moved by a millimetre", [] { return Town(0.001f); }, {}},
        {"a box more",
         [] {
             NavMeshBuilder b = Town();
             AddWall(b, {-8, 0, -5}, {1.0f, 1.0f});
             return b;
         },
         {}},
        {"a box turned",
         [] {
             NavMeshBuilder b;
             AddFloor(b, -15, -10, 15, 10);
             AddWall(b, {0, 0, 0}, {0.5f, 6.0f});
             AddWall(b, {8, 0, 5}, {1.0f, 1.0f}, 10.0f);
             return b;
         },
         {}},
        {"the same boxes in another order",
         [] {
             NavMeshBuilder b;
             AddFloor(b, -15, -10, 15, 10);
             AddWall(b, {8, 0, 5}, {1.0f, 1.0f});
             AddWall(b, {0, 0, 0}, {0.5f, 6.0f});
             return b;
         },
         {}},
        {"a floor vertex raised a little",
         [] {
             NavMeshBuilder b;
             b.addWalkableQuad({-15, 0, -10}, {15, 0, -10}, {15, 0.01f, 10}, {-15, 0, 10});
             AddWall(b, {0, 0, 0}, {0.5f, 6.0f});
             AddWall(b, {8, 0, 5}, {1.0f, 1.0f});
             return b;
         },
         {}},
        {"more ground",
         [] {
             NavMeshBuilder b = Town();
             AddFloor(b, 15, -10, 25, 10);
             return b;
         },
         {}},
        {"a wider agent", [] { return Town(); }, {.agentRadius = 0.8f}},
    };
    int bakes = cache.bakes();
    for (const Case& c : changed) {
        const NavBakeResult r = cache.bake(c.input(), c.settings);
        ASSERT_TRUE(r) << c.what << ": " << r.error;
        EXPECT_EQ(cache.bakes(), ++bakes) << c.what << " bakes again";
        EXPECT_NE(r.mesh, first.mesh) << c.what;
        EXPECT_EQ(r.mesh->settings(), c.settings) << c.what;
        // Back to the first input: a bake of it (the cache keeps only the last input).
        const NavBakeResult back = cache.bake(Town(), {});
        EXPECT_EQ(cache.bakes(), ++bakes) << c.what;
        ASSERT_TRUE(back);
        EXPECT_FALSE(back.mesh->NearestPoint({0, 0, 0}, {0.3f, 2.0f, 0.3f})) << "the wall stands at x = 0";
    }
}

// The number of bake threads changes how fast a mesh bakes, not the mesh.
TEST(NavBakeCache, AnotherThreadCountGetsTheKeptMesh) {
    NavBakeCache cache;
    const auto kept = cache.bake(Town(), {}).mesh;
    ASSERT_TRUE(kept);
    EXPECT_EQ(cache.bake(Town(), {.threads = 1}).mesh, kept);
    EXPECT_EQ(cache.bakes(), 1);
}

// What a changed input bakes is the new input's mesh, not the kept one.
TEST(NavBakeCache, AMovedWallIsWhereTheNewInputPutsIt) {
    NavBakeCache cache;
    const auto before = cache.bake(Town(0.0f), {}).mesh;
    const auto after = cache.bake(Town(-6.0f), {}).mesh;
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(before->NearestPoint({0, 0, 0}, {0.3f, 2.0f, 0.3f}));
    EXPECT_TRUE(after->NearestPoint({0, 0, 0}, {0.3f, 2.0f, 0.3f}));
    EXPECT_FALSE(after->NearestPoint({-6, 0, 0}, {0.3f, 2.0f, 0.3f}));
}

TEST(NavBakeCache, AFailedBakeIsNotKeptAndClearForgets) {
    NavBakeCache cache;
    const auto kept = cache.bake(Town(), {}).mesh;
    ASSERT_TRUE(kept);
    EXPECT_FALSE(cache.bake(Town(), {.cellSize = 0.0f}));
    EXPECT_FALSE(cache.bake(NavMeshBuilder{}, {}));
    EXPECT_EQ(cache.bake(Town(), {}).mesh, kept) << "the failures left the kept mesh alone";
    cache.clear();
    const auto fresh = cache.bake(Town(), {}).mesh;
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, kept);
}

TEST(NavMeshBuilderInput, SameInputComparesEveryByte) {
    const NavMeshBuilder a = Town();
    EXPECT_TRUE(a.sameInput(Town()));
    EXPECT_FALSE(a.sameInput(Town(0.001f)));
    EXPECT_FALSE(a.sameInput(NavMeshBuilder{}));
    // -0 and 0 are different bytes: taken as a different input (a bake too many, never a wrong mesh).
    EXPECT_FALSE(Town(0.0f).sameInput(Town(-0.0f)));
}

// Through the scene: a level loaded again bakes once, and a level whose city changed bakes anew.
TEST(NavBakeCache, ASceneBuiltAgainGetsItsMeshBackAndAChangedOneBakes) {
    Engine engine;
    float wallX = 0.0f;
    engine.addScene("Street", [&wallX](Scene& scene) {
        SceneObject* ground = scene.createObject("Ground");
        ground->transform().setLocalScale({30, 0, 20});
        ground->add<NavMeshSource>([](NavMeshSource& s) { s.walkable = true; });
        SceneObject* wall = scene.createObject("Wall");
        wall->transform().setPosition({wallX, 1, 0});
        wall->transform().setLocalScale({1, 2, 12});
        wall->add<NavMeshSource>();
        scene.createObject("Navigation")->add<NavSurface>()->addBakeStep(scene);
    });
    auto& nav = engine.system<NavigationSystem>();
    ASSERT_TRUE(engine.loadSceneNow("Street"));
    const auto first = nav.mesh();
    ASSERT_TRUE(first);
    ASSERT_TRUE(engine.loadSceneNow("Street"));
    EXPECT_EQ(nav.mesh(), first);
    EXPECT_EQ(engine.findFirst<NavSurface>()->navMesh(), first);
    EXPECT_EQ(nav.bakeCache()->bakes(), 1);

    wallX = -6.0f;
    ASSERT_TRUE(engine.loadSceneNow("Street"));
    ASSERT_TRUE(nav.mesh());
    EXPECT_NE(nav.mesh(), first);
    EXPECT_EQ(nav.bakeCache()->bakes(), 2);
    EXPECT_TRUE(nav.mesh()->NearestPoint({0, 0, 0}, {0.3f, 2.0f, 0.3f})) << "the wall has gone from x = 0";
    EXPECT_FALSE(nav.mesh()->NearestPoint({-6, 0, 0}, {0.3f, 2.0f, 0.3f}));
}

}  // namespace
}  // namespace mb
