// Navigation on the object model: scenes mark ground and buildings with NavMeshSource, bake through
// NavSurface (on a worker thread during an asynchronous load), and NavAgent components walk
// and turn their transforms, or leave them alone when disabled.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/NavigationSystem.h"

namespace mb {
namespace {

constexpr double kDt = 1.0 / 60.0;

SceneObject* Box(Scene& scene, const char* name, glm::vec3 pos, glm::vec3 scale, bool walkable,
                float yaw = 0.0f) {
    SceneObject* o = scene.createObject(name);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(scale);
    o->transform().setRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
    o->add<NavMeshSource>([&](NavMeshSource& s) { s.walkable = walkable; });
    return o;
}

// Floor [-15, 15] x [-10, 10], a wall x in [-0.5, 0.5], z in [-6, 6], and an agent at (-6, 0, 0).
void WallScene(Scene& scene) {
    Box(scene, "Ground", {0, 0, 0}, {30, 0, 20}, true);
    Box(scene, "Wall", {0, 1, 0}, {1, 2, 12}, false);
    SceneObject* walker = scene.createObject("Walker");
    walker->transform().setPosition({-6, 0, 0});
    walker->add<NavAgent>([](NavAgent& a) {
        a.speed = 3.0f;
        a.stoppingDistance = 1.5f;
        a.angularSpeed = 360.0f;
    });
    scene.createObject("Navigation")->add<NavSurface>()->addBakeStep(scene);
}

class NavAgentScene : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.addScene("Wall", WallScene);
        engine.addScene("Empty", [](Scene&) {});
        ASSERT_TRUE(engine.loadSceneNow("Wall"));
        walker = SceneObject::find("Walker");
        ASSERT_TRUE(walker);
        agent = walker->component<NavAgent>();
    }
    glm::vec3 Pos() const { return walker->transform().position(); }

    Engine engine;
    SceneObject* walker = nullptr;
    NavAgent* agent = nullptr;
};

TEST_F(NavAgentScene, WalksAroundTheWallTurningTowardItsMotionAndStops) {
    const glm::vec3 goal(6, 0, 0);
    ASSERT_TRUE(agent->setDestination(goal));
    glm::vec3 last = Pos();
    int frames = 0, facingChecked = 0;
    for (; frames < 60 * 20; ++frames) {
        engine.step(kDt);
        const glm::vec3 p = Pos();
        EXPECT_LE(glm::distance(p, last) / static_cast<float>(kDt), agent->speed * 1.001f + 1e-3f);
        EXPECT_FALSE(std::abs(p.x) < 0.5f && std::abs(p.z) < 6.0f) << "walked into the wall at " << p.x;
        const glm::vec3 v = agent->velocity();
        if (glm::length(v) > 0.9f * agent->speed) {
            // At cruising speed the body faces where it goes.
            const glm::vec3 fwd = walker->transform().forward();
            EXPECT_GT(glm::dot(glm::normalize(glm::vec3(v.x, 0, v.z)), fwd), 0.95f) << "frame " << frames;
            ++facingChecked;
        }
        last = p;
        if (agent->isStopped()) break;
    }
    ASSERT_TRUE(agent->isStopped());
    EXPECT_GT(facingChecked, 60);
    EXPECT_GE(frames * kDt, 17.0 / agent->speed);  // the way round is about 17.5 m
    const float left = glm::distance(Pos(), goal);
    EXPECT_LE(left, agent->stoppingDistance + 0.06f);
    EXPECT_GE(left, agent->stoppingDistance - 0.3f);
}

// A coarse agent (one far from the view) reaches the crowd's coarse pass: speeding up, its velocity
// changes on one frame in four, while its transform is carried on at every frame.
TEST_F(NavAgentScene, ACoarseAgentAdvancesOnOneFrameInFourAndItsTransformMovesAtEvery) {
    agent->coarse = true;
    ASSERT_TRUE(agent->setDestination({6, 0, 0}));
    engine.step(kDt);
    int velocityChanges = 0, framesStill = 0;
    glm::vec3 v = agent->velocity(), p = Pos();
    for (int i = 0; i < 24; ++i) {  // from a stand to full speed takes longer than this
        engine.step(kDt);
        if (agent->velocity() != v) ++velocityChanges;
        if (Pos() == p) ++framesStill;
        v = agent->velocity();
        p = Pos();
    }
    EXPECT_GE(velocityChanges, 4);
    EXPECT_LE(velocityChanges, 24 / 4 + 1) << "it advanced more often than one frame in four";
    EXPECT_EQ(framesStill, 0);
}

TEST_F(NavAgentScene, DisabledAgentLeavesItsTransformAlone) {
    ASSERT_TRUE(agent->setDestination({-6, 0, 8}));
    engine.step(kDt, 30);
    const glm::vec3 walked = Pos();
    EXPECT_GT(walked.z, 0.2f);

    agent->setEnabled(false);
    engine.step(kDt, 60);
    EXPECT_EQ(Pos(), walked);
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    // A script moves it while disabled: the agent does not pull it back.
    walker->transform().setPosition({-10, 0, -5});
    engine.step(kDt, 30);
    EXPECT_EQ(Pos(), glm::vec3(-10, 0, -5));

    // An inactive object is left alone too, even with its agent enabled.
    agent->setEnabled(true);
    walker->setActive(false);
    engine.step(kDt, 30);
    EXPECT_EQ(Pos(), glm::vec3(-10, 0, -5));

    // Back on: it carries on from where the script put it, to the destination it had.
    walker->setActive(true);
    engine.step(kDt, 60 * 8);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_NEAR(glm::distance(Pos(), glm::vec3(-6, 0, 8)), agent->stoppingDistance, 0.1f);
}

TEST_F(NavAgentScene, BadAndUnreachableDestinations) {
    agent->stoppingDistance = 0.0f;
    EXPECT_FALSE(agent->setDestination({NAN, 0, 0}));
    EXPECT_FALSE(agent->hasPath());
    engine.step(kDt, 10);
    EXPECT_LE(glm::distance(Pos(), glm::vec3(-6, 0, 0)), 0.01f);

    // Off the floor's west edge (x = -15): it walks to the edge and stops there.
    ASSERT_TRUE(agent->setDestination({-60, 0, 2}));
    EXPECT_FALSE(agent->setDestination({0, -INFINITY, 0}));  // refused; the last one stands
    engine.step(kDt, 60 * 8);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_NEAR(Pos().x, -15.0f + agent->radius, 0.7f);
    EXPECT_NEAR(Pos().z, 2.0f, 0.1f);

    // Time stopped: the agent stands, whatever its destination.
    ASSERT_TRUE(agent->setDestination({10, 0, 8}));
    engine.time().timeScale = 0.0f;
    const glm::vec3 before = Pos();
    engine.step(kDt, 30);
    EXPECT_EQ(Pos(), before);
}

TEST_F(NavAgentScene, MeshGoesWithItsSceneAndDebugLinesFollowIt) {
    auto& nav = engine.system<NavigationSystem>();
    ASSERT_TRUE(nav.mesh());
    EXPECT_FALSE(nav.debugLines().boundary.empty());
    EXPECT_FALSE(nav.debugLines().interior.empty());
    ASSERT_TRUE(engine.loadSceneNow("Empty"));
    EXPECT_FALSE(nav.mesh());
    EXPECT_TRUE(nav.debugLines().boundary.empty());
}

TEST(NavSceneLoad, AsyncLoadBakesOnAWorkerAndAgentsStartOnTheMesh) {
    Engine engine;
    engine.addScene("Empty", [](Scene&) {});
    engine.addScene("Wall", WallScene);
    ASSERT_TRUE(engine.loadSceneNow("Empty"));
    SceneLoad op = engine.requestLoadAsync(engine.buildIndexOf("Wall"));
    ASSERT_TRUE(op.valid());
    std::vector<float> progress;
    for (int i = 0; i < 100000 && !op.isDone(); ++i) {
        engine.step(kDt);
        progress.push_back(op.progress());
        if (!op.isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(op.isDone());
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_EQ(progress.back(), 1.0f);
    ASSERT_GE(progress.size(), 3u);  // build, bake and activation take frames of their own

    auto* surface = engine.findFirst<NavSurface>();
    ASSERT_TRUE(surface && surface->navMesh());
    EXPECT_EQ(engine.system<NavigationSystem>().mesh(), surface->navMesh());

    auto* agent = SceneObject::find("Walker")->component<NavAgent>();
    ASSERT_TRUE(agent->setDestination({-6, 0, 8}));
    engine.step(kDt, 60 * 6);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_NEAR(agent->transform()->position().z, 8.0f - agent->stoppingDistance, 0.1f);
}

// What a scene's objects give the bake: rotated, scaled and mirrored boxes cut where they stand;
// inactive objects and disabled sources give nothing.
// The crowd holds every agent the scene has, however many come: none is left out of it.
TEST(NavCrowdSize, GrowsWithTheAgentsOfTheScene) {
    Engine engine;
    engine.addScene("Square", [](Scene& scene) {
        Box(scene, "Ground", {0, 0, 0}, {80, 0, 80}, true);
        scene.createObject("Navigation")->add<NavSurface>()->addBakeStep(scene);
    });
    ASSERT_TRUE(engine.loadSceneNow("Square"));
    auto crowdCount = [&] { return engine.system<NavigationSystem>().crowd()->agentCount(); };
    for (int wave = 1; wave <= 2; ++wave) {
        for (int i = 0; i < 200; ++i) {
            SceneObject* o = SceneObject::create("Walker");
            o->transform().setPosition({-35.0f + 3.5f * static_cast<float>(i % 20), 0,
                                        -35.0f + 3.5f * static_cast<float>(i / 20) + (wave - 1) * 1.7f});
            o->add<NavAgent>()->setDestination({0, 0, 36});
        }
        engine.step(kDt, 2);
        EXPECT_EQ(crowdCount(), 200 * wave);
    }
    engine.step(kDt, 60);
    int moving = 0;
    for (NavAgent* a : engine.findAll<NavAgent>()) moving += glm::length(a->velocity()) > 0.1f;
    EXPECT_EQ(moving, 400) << "every agent walks, those of the first wave too after the crowd grew";
}

TEST(NavSceneSources, CollectTakesTransformsIntoAccount) {
    Engine engine;
    engine.addScene("Sources", [](Scene& scene) {
        Box(scene, "Ground", {0, 0, 0}, {40, 0, 40}, true);
        Box(scene, "Turned", {-10, 1, 0}, {6, 2, 6}, false, 45.0f);
        Box(scene, "Mirrored", {10, 1, 0}, {-4, 2, 4}, false);
        SceneObject* parent = scene.createObject("Block");
        parent->transform().setPosition({0, 0, 10});
        parent->transform().setLocalScale({2, 1, 2});
        Box(scene, "Child", {0, 1, 0}, {2, 2, 2}, false)->transform().setParent(&parent->transform(), false);
        Box(scene, "Hidden", {0, 1, -10}, {4, 2, 4}, false)->setActive(false);
        Box(scene, "Switched off", {10, 1, -10}, {4, 2, 4}, false)
            ->component<NavMeshSource>()
            ->setEnabled(false);
    });
    ASSERT_TRUE(engine.loadSceneNow("Sources"));
    const NavMeshBuilder input = NavSurface::collect(*engine.activeScene());
    EXPECT_EQ(input.walkableTriangleCount(), 2u);
    EXPECT_EQ(input.obstacleCount(), 3u);
    auto mesh = input.bake({}).mesh;
    ASSERT_TRUE(mesh);
    struct Case {
        const char* what;
        glm::vec3 p;
        bool walkable;
    } cases[] = {
        {"inside the turned box", {-10, 0, 3.5f}, false},
        {"by the turned box's unturned corner", {-7.1f, 0, 2.9f}, true},
        {"inside the mirrored box", {11.5f, 0, 1.5f}, false},
        {"inside the scaled child (4 x 4 about (0, 10))", {1.5f, 0, 11.5f}, false},
        {"beside the scaled child", {2.9f, 0, 12.9f}, true},
        {"under the inactive box", {0, 0, -10}, true},
        {"under the disabled source", {10, 0, -10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesh->NearestPoint(c.p, {0.1f, 1.0f, 0.1f}).has_value(), c.walkable) << c.what;
}

}  // namespace
}  // namespace mb
