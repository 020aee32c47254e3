// An enemy's brain on the real enemy body: the patrol sequence with its one-frame re-selection of the
// first waypoint, the chase, punching and weakened states by distance, health and driving, the first
// frame that runs as if the player were in range, the player getting into a car, death, the second
// turn at chase speed, and, over a baked navigation mesh, a chase that ends in punches.

#include "game/support/EnemyTestSupport.h"

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "game/actors/EnemyController.h"
#include "game/actors/Steering.h"

#include <gtest/gtest.h>

using mb::SceneObject;
using mb::game::EnemyBuild;
using mb::game::EnemyController;
using mb::game::GamePlayController;

namespace {

class Enemy : public mbtest::EnemyWorld {
  protected:
    // A thug (sight 12, chase speed 3.2, punching range 1) at `at` with `waypoints` patrol points
    // 10 units apart along +x from (20, 0, 20); the player stands at the origin.
    void make(glm::vec3 at, int waypoints = 0, bool walking = false, float hp = 6) {
        buildWorld(walking, [&] {
            mb::game::EnemySettings s;
            s.position = at;
            s.healthPoints = hp;
            for (int i = 0; i < waypoints; ++i)
                s.patrol.push_back({20.0f + 10.0f * static_cast<float>(i), 0, 20});
            e = mb::game::buildEnemy(nullptr, s);
        });
    }
    EnemyController& brain() { return *e.brain; }
    int target() const {
        const auto& route = e.brain->targetsPatrol;
        for (size_t i = 0; i < route.size(); ++i)
            if (route[i] == e.brain->wayPointTarget) return static_cast<int>(i);
        return -1;
    }
    void place(glm::vec3 p) {
        e.body->transform().setPosition(p);
        steps(1);
    }
    bool punching() const { return e.animator->getBool("punch"); }

    EnemyBuild e;
};

// ---------------------------------------------------------------- patrol

struct PatrolCase {
    const char* name;
    int waypoints;
    std::vector<int> visits;   // the waypoint the enemy is put on, in turn
    std::vector<int> targets;  // the target after each frame there (two frames per visit)
};

void PrintTo(const PatrolCase& c, std::ostream* os) {
    *os << c.name;
}

class PatrolOrder : public Enemy, public ::testing::WithParamInterface<PatrolCase> {};

TEST_P(PatrolOrder, WalksTheRouteInOrderAndReselectsTheFirstWaypointForOneFrame) {
    const PatrolCase& c = GetParam();
    make({20, 0, 40}, c.waypoints);
    steps(2);  // past the first frame, which runs as if the player were in range
    std::vector<int> seen;
    for (int v : c.visits) {
        e.body->transform().setPosition(
            e.brain->targetsPatrol[static_cast<size_t>(v)]->transform().position());
        for (int frame = 0; frame < 2; ++frame) {
            steps(1);
            seen.push_back(target());
        }
    }
    EXPECT_EQ(seen, c.targets);
    EXPECT_FLOAT_EQ(brain().petrolSpeed, 1.5f);
    EXPECT_FLOAT_EQ(e.agent->speed, 1.5f);
    EXPECT_EQ(e.agent->destination(),
              e.brain->targetsPatrol[static_cast<size_t>(c.targets.back())]->transform().position());
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PatrolOrder,
    ::testing::Values(
        // Standing on 0 it takes 0 again, then 1 the frame after; on the last it wraps to 0.
        PatrolCase{"three waypoints", 3, {0, 1, 2, 0, 1}, {0, 1, 2, 2, 0, 0, 0, 1, 2, 2}},
        PatrolCase{"one waypoint: walks to it and stays", 1, {0, 0}, {0, 0, 0, 0}}),
    [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(Enemy, WithoutWaypointsItStandsUntilThePlayerComesAndAgainWhenThePlayerLeaves) {
    make({20, 0, 0});
    steps(2);
    EXPECT_FLOAT_EQ(brain().petrolSpeed, 0.0f);
    EXPECT_FLOAT_EQ(e.agent->speed, 0.0f);
    place({8, 0, 0});
    steps(1);
    EXPECT_FLOAT_EQ(e.agent->speed, 3.2f) << "seen within its sight of 12";
    place({20, 0, 0});
    steps(1);
    EXPECT_FLOAT_EQ(e.agent->speed, 0.0f);
}

// ---------------------------------------------------------------- the chase decision

struct ChaseCase {
    const char* name;
    float distance;
    float hp;
    bool driving;
    bool punchBefore;
    float speed;  // the agent's
    bool patrol;
    bool punch;
    bool headsForPlayer;
};

void PrintTo(const ChaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ChaseState : public Enemy, public ::testing::WithParamInterface<ChaseCase> {};

TEST_P(ChaseState, DistanceHealthAndDrivingDecideTheState) {
    const ChaseCase& c = GetParam();
    make({0, 0, c.distance}, 2, false, c.hp);
    GamePlayController::driveMode = c.driving;
    steps(2);  // the first frame measures the distance, the second acts on it
    e.animator->setBool("punch", c.punchBefore);
    steps(1);
    EXPECT_FLOAT_EQ(e.agent->speed, c.speed);
    EXPECT_EQ(brain().patrol, c.patrol);
    EXPECT_EQ(punching(), c.punch);
    const glm::vec3 at = player.model->transform().position();
    EXPECT_EQ(e.agent->destination() == at, c.headsForPlayer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChaseState,
    ::testing::Values(ChaseCase{"out of sight: patrols", 20, 6, false, false, 1.5f, true, false, false},
                      ChaseCase{"seen: chases, and patrols again at the frame's end", 8, 6, false, true, 3.2f,
                                true, false, true},
                      ChaseCase{"in range: stands and punches", 0.9f, 6, false, false, 3.2f, false, true,
                                true},
                      ChaseCase{"in range and weakened: follows without punching", 0.9f, 2, false, true, 3.2f,
                                false, false, true},
                      ChaseCase{"in range, the player driving: patrol speed, punch untouched", 0.9f, 6, true,
                                true, 1.5f, true, true, false},
                      ChaseCase{"between range and 2: nothing touches punch", 1.5f, 6, false, true, 3.2f,
                                true, true, true},
                      // Stopped a little beyond its stopping distance (the mesh's heights, a kerb
                      // between the two) it still punches.
                      ChaseCase{"just beyond the stopping distance: in range", 1.15f, 6, false, false, 3.2f,
                                false, true, true},
                      ChaseCase{"beyond the slack: chasing", 1.25f, 6, false, false, 3.2f, true, false, true}),
    [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(Enemy, ItsFirstFrameRunsTheChaseAsIfThePlayerWereInRange) {
    make({0, 0, 30}, 2);
    EXPECT_FLOAT_EQ(brain().distance, 30.0f) << "measured at the end of the first frame";
    EXPECT_TRUE(punching()) << "distance 0 counted as in range";
    EXPECT_FALSE(brain().patrol);
    EXPECT_FLOAT_EQ(e.agent->speed, 3.2f);
    steps(1);
    EXPECT_FALSE(punching());
    EXPECT_FLOAT_EQ(e.agent->speed, 1.5f);
}

// Next to a punching enemy the player gets into a car: patrol speed at once, the route again from the
// frame after, and "punch" cleared in the first frame whose measured distance is 2 or more.
TEST_F(Enemy, ThePlayerGettingIntoACarTurnsAPunchingEnemyBackToItsRoute) {
    make({0, 0, 0.9f}, 2);
    steps(3);
    ASSERT_TRUE(punching());
    GamePlayController::driveMode = true;
    player.model->setActive(false);
    steps(1);
    EXPECT_FLOAT_EQ(e.agent->speed, 1.5f);
    EXPECT_TRUE(punching()) << "the character is still 0.9 away";
    steps(1);
    EXPECT_EQ(e.agent->destination(), e.brain->targetsPatrol[0]->transform().position());
    place({0, 0, 3});
    steps(1);
    EXPECT_FALSE(punching());
    // Out of the car next to it: seen again at once, by the character found at the start.
    GamePlayController::driveMode = false;
    player.model->setActive(true);
    steps(1);
    EXPECT_FLOAT_EQ(e.agent->speed, 3.2f);
}

TEST_F(Enemy, AWeakenedEnemyStopsPunchingOnTheNextFrameButKeepsFacingThePlayer) {
    make({0, 0, 0.9f}, 0, false, 4);
    seconds(1.0);
    ASSERT_TRUE(punching());
    e.health->FireDetect();  // 2 left
    steps(1);
    EXPECT_FALSE(punching());
    EXPECT_EQ(e.agent->destination(), player.model->transform().position());
    const glm::vec3 facing = e.body->transform().forward();
    EXPECT_LT(facing.z, -0.9f) << "it faces the player at the origin";
}

TEST_F(Enemy, AKilledEnemyStopsOnTheNextFrameAndNeverUpdatesItsAnimatorAgain) {
    make({0, 0, 5}, 2, true);
    seconds(0.5);
    ASSERT_GT(e.animator->getFloat("Speed"), 0.5f);
    const float speed = e.animator->getFloat("Speed");
    e.health->healthPoints = 1;
    e.health->FireDetect();
    steps(1);
    EXPECT_FALSE(e.agent->enabled());
    const glm::vec3 at = e.body->transform().position();
    seconds(0.5);
    EXPECT_EQ(e.body->transform().position(), at);
    EXPECT_FLOAT_EQ(e.animator->getFloat("Speed"), speed);
}

// While the agent moves at 2 or more the enemy turns toward the player a second time in the frame;
// at a slower chase it turns once.
class ChaseTurns : public Enemy, public ::testing::WithParamInterface<float> {};

TEST_P(ChaseTurns, AFastChaseTurnsTowardThePlayerTwiceAFrame) {
    const float chase = GetParam();
    make({6, 0, 6}, 0, true);
    brain().AgentSpeed = chase;
    seconds(1.0);
    ASSERT_NEAR(glm::length(e.agent->velocity()), chase, 0.3f);
    e.body->transform().setRotation(mb::euler(0, 90, 0));  // looking away along +x
    const glm::quat before = e.body->transform().rotation();
    const glm::vec3 from = e.body->transform().position(), to = player.model->transform().position();
    const float dt = static_cast<float>(kFrame);
    steps(1);
    glm::quat expected = mb::game::TurnTowardPoint(before, from, to, dt);
    if (chase >= 2.0f) expected = mb::game::TurnTowardPoint(expected, from, to, dt);
    EXPECT_NEAR(std::abs(glm::dot(e.body->transform().rotation(), expected)), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(ChaseSpeeds, ChaseTurns, ::testing::Values(3.2f, 1.5f));

// Over a real navigation mesh: seen from eight metres, the enemy runs up, stops within its punching
// range and punches, and the player's bar goes down.
TEST_F(Enemy, OverANavMeshItRunsUpStopsInRangeAndPunches) {
    make({0, 0, 8}, 2, true);
    gpc->healthImg->setFillAmount(1.0f);
    seconds(4.0);
    EXPECT_LE(brain().distance, e.agent->stoppingDistance);
    EXPECT_TRUE(punching());
    seconds(4.0);
    EXPECT_LT(gpc->healthImg->fillAmount(), 0.98f);
}

}  // namespace
