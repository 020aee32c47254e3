// The pistol's hit-scan: one trace per shot on the next physics step, 75 units, the nearest hit, only
// an "Enemy"-layer object with a DetectCollision takes the hit; and on the real camera rig, what the
// middle of the screen shows is what is hit.

#include "game/support/EnemyTestSupport.h"

#include "engine/core/Layers.h"
#include "engine/input/Input.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/ShootingRaycast.h"

#include <gtest/gtest.h>

using mb::SceneObject;
using mb::game::EnemyBuild;
using mb::game::GamePlayController;
using mb::game::ShootingRaycast;

namespace {

constexpr glm::vec3 kMuzzle{10.0f, 1.2f, 0.0f};  // beside the character, aiming along +z
constexpr float kRadius = 0.4f;                  // an enemy's capsule

class Shooting : public mbtest::EnemyWorld {
  protected:
    // A gun at kMuzzle and whatever `extra` places; enemies stand on the gun's line at `ahead` units
    // to their surface.
    void make(const std::function<void()>& extra) {
        buildWorld(false, [&] {
            SceneObject* gun = SceneObject::create("Gun");
            gun->transform().setPosition(kMuzzle);
            gun->add<ShootingRaycast>();
            extra();
        });
        // The rig's own hit-scan would take the flag first.
        player.camera->componentInChildren<ShootingRaycast>()->setEnabled(false);
    }
    static EnemyBuild enemyAhead(float ahead, float hp = 10) {
        return enemy({kMuzzle.x, 0.0f, kMuzzle.z + ahead + kRadius}, hp);
    }
    static SceneObject* wall(float ahead, const char* layer = "Default") {
        SceneObject* w = box("Wall", {kMuzzle.x, 1.5f, kMuzzle.z + ahead + 0.25f}, {4.0f, 3.0f, 0.5f});
        w->layer = mb::Layers::index(layer);
        return w;
    }
    void fire() {
        GamePlayController::gunShoot = true;
        steps(1);
    }
};

struct RangeCase {
    float ahead;
    bool hit;
};

class ShotRange : public Shooting, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ShotRange, ReachesSeventyFiveUnits) {
    EnemyBuild e;
    make([&] { e = enemyAhead(GetParam().ahead); });
    fire();
    EXPECT_FALSE(GamePlayController::gunShoot) << "the step took the shot";
    EXPECT_FLOAT_EQ(e.health->healthPoints, GetParam().hit ? 8.0f : 10.0f) << GetParam().ahead;
}

INSTANTIATE_TEST_SUITE_P(Distances, ShotRange,
                         ::testing::Values(RangeCase{3.0f, true}, RangeCase{74.5f, true},
                                           RangeCase{75.5f, false}));

TEST_F(Shooting, TheNearestHitTakesTheShot) {
    EnemyBuild front, back;
    make([&] {
        front = enemyAhead(6.0f);
        back = enemyAhead(12.0f);
    });
    fire();
    EXPECT_FLOAT_EQ(front.health->healthPoints, 8.0f);
    EXPECT_FLOAT_EQ(back.health->healthPoints, 10.0f) << "one shot, one enemy";
}

// Whatever else the ray meets first absorbs the shot: a wall, or something on the "Enemy" layer that
// is no enemy. An enemy moved off its layer is not shot either.
struct BlockCase {
    const char* what;
    const char* wallLayer;  // a wall on this layer in front of the enemy; null: the enemy off its layer
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.what;
}

class ShotBlocked : public Shooting, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ShotBlocked, AShotThatMeetsSomethingElseFirstNeverReachesTheEnemyBehindIt) {
    EnemyBuild e;
    make([&] {
        e = enemyAhead(8.0f);
        if (GetParam().wallLayer)
            wall(4.0f, GetParam().wallLayer);
        else
            e.body->layer = 0;
    });
    fire();
    EXPECT_FLOAT_EQ(e.health->healthPoints, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(InTheWay, ShotBlocked,
                         ::testing::Values(BlockCase{"a wall in front of it", "Default"},
                                           BlockCase{"a climbable wall in front of it", "Wall"},
                                           BlockCase{"an Enemy-layer box with no health in front of it",
                                                     "Enemy"},
                                           BlockCase{"the enemy itself off the Enemy layer", nullptr}),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(Shooting, ShotsBetweenTwoStepsAreTracedOnceAndNoFlagNoTrace) {
    EnemyBuild e;
    make([&] { e = enemyAhead(5.0f); });
    GamePlayController::gunShoot = true;
    GamePlayController::gunShoot = true;  // a second press before the step: still one flag
    steps(3);
    EXPECT_FLOAT_EQ(e.health->healthPoints, 8.0f);
    steps(3);
    EXPECT_FLOAT_EQ(e.health->healthPoints, 8.0f);
}

TEST_F(Shooting, ADeadEnemyStillInTheSceneStillTakesTheShot) {
    EnemyBuild e;
    make([&] { e = enemyAhead(5.0f, 2.0f); });
    fire();
    ASSERT_TRUE(e.health->die);
    seconds(1.5);
    ASSERT_EQ(GamePlayController::KillCounter, 1);
    fire();
    EXPECT_FLOAT_EQ(e.health->healthPoints, -2.0f);
    EXPECT_EQ(GamePlayController::KillCounter, 1);
}

// ---------------------------------------------------------------- on the camera rig

// The real rig carries the hit-scan on its line of sight: an enemy where the middle of the screen
// looks is hit; with the camera tilted up over its head, the same shot misses.
TEST_F(Shooting, WhatTheMiddleOfTheScreenShowsIsWhatIsHit) {
    EnemyBuild e;
    buildWorld(false, [&] { e = enemy({0.0f, 0.0f, 7.0f}, 10, "brute"); });
    e.brain->setEnabled(false);  // standing still, not walking into the shot
    ASSERT_NE(player.camera->componentInChildren<ShootingRaycast>(), nullptr);
    ASSERT_TRUE(player.rig->cam);
    mb::Transform* cam = &player.rig->cam->transform();
    steps(2);
    mb::RaycastHit seen;
    ASSERT_TRUE(mb::Physics::raycast(cam->position(), cam->forward(), seen, 100.0f));
    ASSERT_EQ(seen.sceneObject(), e.body) << "the enemy is in the middle of the screen";
    fire();
    EXPECT_FLOAT_EQ(e.health->healthPoints, 8.0f);

    // Tilt the view up by half a screen: the middle now passes over the enemy's head.
    mb::Input::state().setAxis("Mouse Y", 30.0f / 1.5f, "test");
    steps(1);
    mb::Input::state().setAxis("Mouse Y", 0.0f, "test");
    steps(1);
    mb::RaycastHit over;
    const bool any = mb::Physics::raycast(cam->position(), cam->forward(), over, 100.0f);
    ASSERT_TRUE(!any || over.sceneObject() != e.body);
    fire();
    EXPECT_FLOAT_EQ(e.health->healthPoints, 8.0f);
}

}  // namespace
