// Crowd agents: walking around a wall and stopping at the stopping distance without speeding,
// destinations off the mesh or out of reach, refused NaN, disabled and coarse agents, and the turning
// helper.

#include <gtest/gtest.h>

#include <cmath>

#include "NavFixtures.h"
#include "engine/nav/NavCrowd.h"

namespace mb {
namespace {

constexpr float kDt = 1.0f / 60.0f;

bool InsideWall(glm::vec3 p) {
    return std::abs(p.x) < 0.5f && std::abs(p.z) < 6.0f;
}

// Runs the crowd until the agent reports stopped (or the time runs out), checking every frame that
// the agent neither outruns its speed (by more than `jitter` metres a frame) nor enters the wall.
// Returns the seconds it took.
float WalkUntilStopped(NavCrowd& crowd, NavAgentId id, float speed, float maxSeconds = 30.0f,
                       float jitter = 0.0f) {
    glm::vec3 last = crowd.position(id);
    float t = 0.0f;
    for (; t < maxSeconds; t += kDt) {
        crowd.onFrame(kDt);
        const glm::vec3 p = crowd.position(id);
        EXPECT_LE(glm::length(crowd.velocity(id)), speed * 1.001f + 1e-4f) << "at t = " << t;
        EXPECT_LE(glm::distance(p, last), (speed * 1.001f + 1e-3f) * kDt + jitter) << "at t = " << t;
        EXPECT_FALSE(InsideWall(p)) << p.x << ", " << p.z;
        last = p;
        if (crowd.isStopped(id)) break;
    }
    return t;
}

struct WalkCase {
    float speed;
    float acceleration;
    float stoppingDistance;
};

class NavCrowdWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(NavCrowdWalk, WalksAroundTheWallAndStopsWithinStoppingDistance) {
    const WalkCase c = GetParam();
    NavCrowd crowd(test::WallWorld());
    NavAgentParams params;
    params.speed = c.speed;
    params.acceleration = c.acceleration;
    params.stoppingDistance = c.stoppingDistance;
    const NavAgentId id = crowd.addAgent({-6, 0, 0}, params);
    ASSERT_TRUE(crowd.contains(id));
    const glm::vec3 goal(6, 0, 0);
    ASSERT_TRUE(crowd.setDestination(id, goal));
    EXPECT_FALSE(crowd.isStopped(id));

    const float took = WalkUntilStopped(crowd, id, c.speed);
    ASSERT_TRUE(crowd.isStopped(id)) << "still walking after " << took << " s at " << crowd.position(id).x;
    // The detour around the wall is about 17.5 m: it cannot have been walked faster than the speed.
    EXPECT_GE(took, 17.0f / c.speed);
    const float left = glm::distance(crowd.position(id), goal);
    EXPECT_LE(left, c.stoppingDistance + 0.06f);
    EXPECT_GE(left, c.stoppingDistance - 0.3f);  // it does not give up early either

    // Stopped means standing: a second later it is still there.
    const glm::vec3 at = crowd.position(id);
    for (int i = 0; i < 60; ++i) crowd.onFrame(kDt);
    EXPECT_LE(glm::distance(crowd.position(id), at), 0.15f);
    EXPECT_LE(glm::length(crowd.velocity(id)), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, NavCrowdWalk,
                         ::testing::Values(WalkCase{3.5f, 8.0f, 0.0f}, WalkCase{3.5f, 8.0f, 1.5f},
                                           WalkCase{6.0f, 4.0f, 2.5f}, WalkCase{1.5f, 20.0f, 0.5f}));

TEST(NavCrowd, UnreachableOrOffMeshDestinationEndsAtNearestReachablePoint) {
    struct Case {
        const char* what;
        glm::vec3 asked;
        glm::vec3 expected;  // x and z of where the agent should end
        float tolerance;
    } cases[] = {
        // Inside the closed pen [5, 11] x [-3, 3], nearest its west wall: stops outside that wall.
        {"inside closed pen", {6.5f, 0, 0.5f}, {4.5f - 0.4f, 0, 0.5f}, 0.45f},
        // Beyond the floor's east edge at x = 15: stops at the edge, eroded by the radius.
        {"beyond the floor", {40, 0, -7}, {15 - 0.4f, 0, -7}, 0.7f},
        // High above the floor: comes down to the floor point below.
        {"in the air", {-2, 25, 6}, {-2, 0, 6}, 0.1f},
    };
    auto mesh = test::PenWorld();
    for (const Case& c : cases) {
        NavCrowd crowd(mesh);
        const NavAgentId id = crowd.addAgent({-8, 0, 0}, {});
        ASSERT_TRUE(crowd.setDestination(id, c.asked)) << c.what;
        for (int i = 0; i < 60 * 30 && !crowd.isStopped(id); ++i) crowd.onFrame(kDt);
        EXPECT_TRUE(crowd.isStopped(id)) << c.what;
        const glm::vec3 p = crowd.position(id);
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, c.tolerance) << c.what;
        EXPECT_NEAR(p.y, 0.0f, 0.05f) << c.what;
    }
}

TEST(NavCrowd, NonFiniteDestinationIsRefusedAndTheOldOneKept) {
    NavCrowd crowd(test::WallWorld());
    const NavAgentId id = crowd.addAgent({-6, 0, 8}, {});
    ASSERT_TRUE(crowd.setDestination(id, {6, 0, 8}));
    for (glm::vec3 bad : {glm::vec3(NAN, 0, 0), glm::vec3(0, INFINITY, 0), glm::vec3(0, 0, -INFINITY)}) {
        EXPECT_FALSE(crowd.setDestination(id, bad));
    }
    EXPECT_NEAR(crowd.destination(id).x, 6.0f, 1e-3f);
    for (int i = 0; i < 60 * 10 && !crowd.isStopped(id); ++i) crowd.onFrame(kDt);
    EXPECT_NEAR(crowd.position(id).x, 6.0f, 0.06f);
    EXPECT_FALSE(crowd.contains(crowd.addAgent({NAN, 0, 0}, {})));
    EXPECT_FALSE(crowd.contains(crowd.addAgent({0, 0, 50}, {})));  // nowhere near the mesh
    EXPECT_EQ(crowd.agentCount(), 1);
}

TEST(NavCrowd, DisabledAgentStaysPutAndResumesWhenEnabled) {
    NavCrowd crowd(test::WallWorld());
    const NavAgentId id = crowd.addAgent({-10, 0, 8}, {});
    ASSERT_TRUE(crowd.setDestination(id, {10, 0, 8}));
    for (int i = 0; i < 30; ++i) crowd.onFrame(kDt);
    const glm::vec3 held = crowd.position(id);
    EXPECT_GT(held.x, -10.0f + 0.1f);

    crowd.setEnabled(id, false);
    EXPECT_FALSE(crowd.isEnabled(id));
    // Another agent walks right through where the disabled one stands: nothing pushes it.
    const NavAgentId other = crowd.addAgent({held.x - 3, 0, 8}, {});
    ASSERT_TRUE(crowd.setDestination(other, {held.x + 3, 0, 8}));
    for (int i = 0; i < 60 * 5 && !crowd.isStopped(other); ++i) crowd.onFrame(kDt);
    EXPECT_EQ(crowd.position(id), held);
    EXPECT_EQ(crowd.velocity(id), glm::vec3(0.0f));
    EXPECT_NEAR(crowd.position(other).x, held.x + 3, 0.1f);

    crowd.setEnabled(id, true);
    for (int i = 0; i < 60 * 10 && !crowd.isStopped(id); ++i) crowd.onFrame(kDt);
    EXPECT_NEAR(crowd.position(id).x, 10.0f, 0.06f);
}

TEST(NavCrowd, SpeedZeroHoldsAndBadParamsAreClamped) {
    NavCrowd crowd(test::WallWorld());
    NavAgentParams p;
    p.speed = 0.0f;
    const NavAgentId id = crowd.addAgent({-10, 0, 8}, p);
    ASSERT_TRUE(crowd.setDestination(id, {10, 0, 8}));
    for (int i = 0; i < 60; ++i) crowd.onFrame(kDt);
    EXPECT_NEAR(crowd.position(id).x, -10.0f, 1e-3f);

    p.speed = -4.0f;  // clamped to 0, with a warning
    p.acceleration = NAN;
    p.radius = 50.0f;  // wider than the crowd allows
    crowd.setParams(id, p);
    const NavAgentParams got = crowd.params(id);
    EXPECT_EQ(got.speed, 0.0f);
    EXPECT_TRUE(std::isfinite(got.acceleration));
    EXPECT_LE(got.radius, 2.0f);
    crowd.onFrame(kDt);
    EXPECT_NEAR(crowd.position(id).x, -10.0f, 1e-3f);

    p = NavAgentParams{};
    p.speed = 5.0f;  // a traffic car driving on again
    crowd.setParams(id, p);
    for (int i = 0; i < 60; ++i) crowd.onFrame(kDt);
    EXPECT_GT(crowd.position(id).x, -10.0f + 2.0f);
}

// A destination nudged every frame (a chased player) is followed to where it finally rests.
TEST(NavCrowd, FollowsADestinationMovedEveryFrame) {
    NavCrowd crowd(test::WallWorld());
    NavAgentParams p;
    p.stoppingDistance = 1.0f;
    const NavAgentId id = crowd.addAgent({-10, 0, -8}, p);
    glm::vec3 target(-6, 0, -8);
    for (int i = 0; i < 60 * 8; ++i) {
        if (target.x < 10.0f) target.x += 1.5f * kDt;  // walks east at 1.5 m/s
        ASSERT_TRUE(crowd.setDestination(id, target));
        crowd.onFrame(kDt);
    }
    for (int i = 0; i < 60 * 5 && !crowd.isStopped(id); ++i) crowd.onFrame(kDt);
    EXPECT_TRUE(crowd.isStopped(id));
    EXPECT_NEAR(glm::distance(crowd.position(id), target), 1.0f, 0.3f);
}

// Two agents walking at each other down the open strip beside the wall pass without touching and
// both arrive, whatever their avoidance quality (the cheaper ones look at fewer ways round).
class NavCrowdAvoidance : public ::testing::TestWithParam<NavAvoidanceQuality> {};

TEST_P(NavCrowdAvoidance, HeadOnAgentsPassWithoutTouchingAndBothArrive) {
    NavCrowd crowd(test::WallWorld());
    NavAgentParams p;
    p.avoidanceQuality = GetParam();
    const glm::vec3 west(-12, 0, -8), east(12, 0, -8);
    const NavAgentId a = crowd.addAgent(west, p);
    const NavAgentId b = crowd.addAgent(east, p);
    ASSERT_TRUE(crowd.setDestination(a, east));
    ASSERT_TRUE(crowd.setDestination(b, west));
    EXPECT_EQ(crowd.params(a).avoidanceQuality, GetParam());
    float closest = 1e9f;
    for (int i = 0; i < 60 * 20 && !(crowd.isStopped(a) && crowd.isStopped(b)); ++i) {
        crowd.onFrame(kDt);
        closest = std::min(closest, glm::distance(crowd.position(a), crowd.position(b)));
    }
    EXPECT_GE(closest, 2.0f * p.radius * 0.95f) << "they walked into each other";
    EXPECT_TRUE(crowd.isStopped(a) && crowd.isStopped(b));
    EXPECT_LE(glm::distance(crowd.position(a), east), 0.1f);
    EXPECT_LE(glm::distance(crowd.position(b), west), 0.1f);
}

// The quality reaches the steering: the same head-on meeting takes another way round at each.
TEST(NavCrowd, EachAvoidanceQualitySteersItsOwnWayRound) {
    std::vector<glm::vec3> middles;
    for (NavAvoidanceQuality q : {NavAvoidanceQuality::Low, NavAvoidanceQuality::Medium, NavAvoidanceQuality::Good,
                                  NavAvoidanceQuality::High}) {
        NavCrowd crowd(test::WallWorld());
        NavAgentParams p;
        p.avoidanceQuality = q;
        const NavAgentId a = crowd.addAgent({-12, 0, -8}, p);
        const NavAgentId b = crowd.addAgent({12, 0, -8}, p);
        ASSERT_TRUE(crowd.setDestination(a, {12, 0, -8}));
        ASSERT_TRUE(crowd.setDestination(b, {-12, 0, -8}));
        for (int i = 0; i < 220; ++i) crowd.onFrame(kDt);  // passing each other
        middles.push_back(crowd.position(a));
    }
    for (size_t i = 1; i < middles.size(); ++i)
        EXPECT_GT(glm::distance(middles[i], middles[i - 1]), 1e-3f) << "qualities " << i - 1 << " and " << i;
}

INSTANTIATE_TEST_SUITE_P(Qualities, NavCrowdAvoidance,
                         ::testing::Values(NavAvoidanceQuality::Low, NavAvoidanceQuality::Medium,
                                           NavAvoidanceQuality::Good, NavAvoidanceQuality::High));

// Seen between its advances where its velocity takes it, a coarse agent is put right at the next
// one by at most what its velocity changed over the coarse step: 4 frames of acceleration, seen over
// 4 frames' travel.
constexpr float CoarseJitter(float acceleration) {
    return 16.0f * acceleration * kDt * kDt;
}

// A coarse agent advances on one crowd update in four, yet walks round the wall and stops where a
// fine one does, and is seen moving at every frame in between.
TEST(NavCrowd, ACoarseAgentAdvancesOnOneUpdateInFourAndIsSeenMovingInBetween) {
    struct Walked {
        float took = 0.0f;
        glm::vec3 end{0.0f};
        int velocityChanges = 0;  // frames that changed its velocity while it sped up
        int framesStill = 0;      // frames it was seen not moving while under way
    };
    auto walk = [](bool coarse) {
        NavCrowd crowd(test::WallWorld());
        NavAgentParams params;
        params.coarse = coarse;
        const NavAgentId id = crowd.addAgent({-6, 0, 0}, params);
        EXPECT_TRUE(crowd.setDestination(id, {6, 0, 0}));
        Walked w;
        glm::vec3 v = crowd.velocity(id), p = crowd.position(id);
        for (int i = 0; i < 24; ++i) {  // from a stand to full speed takes 26 frames
            crowd.onFrame(kDt);
            if (crowd.velocity(id) != v) ++w.velocityChanges;
            if (i >= 2 && crowd.position(id) == p) ++w.framesStill;
            v = crowd.velocity(id);
            p = crowd.position(id);
        }
        w.took = 24 * kDt + WalkUntilStopped(crowd, id, params.speed, 30.0f, CoarseJitter(params.acceleration));
        EXPECT_TRUE(crowd.isStopped(id));
        w.end = crowd.position(id);
        return w;
    };
    const Walked fine = walk(false), coarse = walk(true);
    EXPECT_GE(fine.velocityChanges, 22);
    EXPECT_GE(coarse.velocityChanges, 4);
    EXPECT_LE(coarse.velocityChanges, 24 / 4 + 1) << "it advanced more often than one update in four";
    EXPECT_EQ(coarse.framesStill, 0) << "seen standing between its advances";
    EXPECT_NEAR(coarse.took, fine.took, 0.2f);
    EXPECT_LE(glm::distance(coarse.end, fine.end), 0.1f);
}

// A switch between the passes waits for the next coarse update, where no agent is ahead of or behind
// the crowd's time: an agent switched back and forth on every kind of frame never jumps, and arrives.
TEST(NavCrowd, AnAgentSwitchedBetweenCoarseAndFineMidWalkNeverJumps) {
    NavCrowd crowd(test::WallWorld());
    NavAgentParams params;
    const NavAgentId id = crowd.addAgent({-6, 0, 0}, params);
    const glm::vec3 goal(6, 0, 0);
    ASSERT_TRUE(crowd.setDestination(id, goal));
    glm::vec3 last = crowd.position(id);
    int frame = 0;
    for (; frame < 60 * 15 && !crowd.isStopped(id); ++frame) {
        if (frame % 7 == 3) {
            params.coarse = !params.coarse;
            crowd.setParams(id, params);
        }
        crowd.onFrame(kDt);
        const glm::vec3 p = crowd.position(id);
        EXPECT_LE(glm::distance(p, last), params.speed * kDt * 1.001f + CoarseJitter(params.acceleration))
            << "frame " << frame;
        last = p;
    }
    EXPECT_TRUE(crowd.isStopped(id)) << "still walking after " << frame << " frames";
    EXPECT_LE(glm::distance(crowd.position(id), goal), 0.06f);
}

TEST(NavCrowd, RemovedAgentIdGoesStaleEvenWhenItsSlotIsReused) {
    NavCrowd crowd(test::WallWorld(), 2);
    const NavAgentId a = crowd.addAgent({-10, 0, 8}, {});
    const NavAgentId b = crowd.addAgent({-10, 0, -8}, {});
    EXPECT_FALSE(crowd.contains(crowd.addAgent({10, 0, 8}, {})));  // full
    crowd.removeAgent(a);
    const NavAgentId c = crowd.addAgent({10, 0, 8}, {});
    ASSERT_TRUE(crowd.contains(c));
    EXPECT_EQ(c.slot, a.slot);
    EXPECT_FALSE(crowd.contains(a));
    EXPECT_FALSE(crowd.setDestination(a, {0, 0, 8}));
    EXPECT_TRUE(crowd.contains(b));
    EXPECT_NEAR(crowd.position(c).x, 10.0f, 1e-3f);
}

TEST(NavTurn, TurnTowardIsLimitedByTheAngle) {
    const glm::vec3 up(0, 1, 0);
    struct Case {
        float fromYaw;
        glm::vec3 dir;
        float maxDegrees;
        float expectedYaw;
    } cases[] = {
        {0, {1, 0, 0}, 30, 30},       // toward +X, a step of 30 degrees
        {0, {1, 0, 0}, 180, 90},      // the whole way
        {0, {-1, 0, 0}, 45, -45},     // the short way round
        {90, {0, 5, 1}, 1000, 0},     // only the horizontal part counts
        {20, {0, 0, 0}, 90, 20},      // nothing to face
        {20, {0, 3, 0}, 90, 20},      // straight up: nothing to face
        {-170, {0, 0, -1}, 5, -175},  // across the +-180 seam
    };
    for (const Case& c : cases) {
        const glm::quat from = glm::angleAxis(glm::radians(c.fromYaw), up);
        const glm::quat got = turnToward(from, c.dir, c.maxDegrees);
        const glm::vec3 fwd = got * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::degrees(std::atan2(fwd.x, fwd.z)), c.expectedYaw, 0.05f)
            << "from " << c.fromYaw << " max " << c.maxDegrees;
    }
}

// Across a city of 100 blocks in small tiles: longer than the crowd's corridor and its planner's
// search take in one go, so the trip is planned in pieces; the agent still gets there.
TEST(NavCrowd, CrossesACityInManyTiles) {
    NavMeshBuilder b;
    test::AddFloor(b, -100, -100, 100, 100);
    for (int bz = 0; bz < 10; ++bz)
        for (int bx = 0; bx < 10; ++bx) {
            const float x = -100.0f + 20.0f * static_cast<float>(bx) + 10.0f;
            const float z = -100.0f + 20.0f * static_cast<float>(bz) + 10.0f;
            test::AddWall(b, {x - 3.5f, 0, z - 3.5f}, {3, 3});
            test::AddWall(b, {x + 3.5f, 0, z - 3.5f}, {3, 3});
            test::AddWall(b, {x - 3.5f, 0, z + 3.5f}, {3, 3});
            test::AddWall(b, {x + 3.5f, 0, z + 3.5f}, {3, 3}, 20.0f);
        }
    NavBuildSettings s;
    s.tileSize = 32;
    auto mesh = test::Bake(b, s);
    ASSERT_TRUE(mesh);
    EXPECT_GE(mesh->tileCount(), 400);
    const glm::vec3 from(-99, 0, -99), to(99, 0, 99);
    const NavPath path = mesh->findPath(from, to);
    ASSERT_EQ(path.status, NavPathStatus::Complete);

    NavCrowd crowd(mesh);
    NavAgentParams p;
    p.speed = 12.0f;
    p.acceleration = 30.0f;
    p.stoppingDistance = 1.0f;
    const NavAgentId id = crowd.addAgent(from, p);
    ASSERT_TRUE(crowd.setDestination(id, to));
    int frames = 0;
    for (; frames < 60 * 60 && !crowd.isStopped(id); ++frames) crowd.onFrame(kDt);
    ASSERT_TRUE(crowd.isStopped(id)) << "at " << crowd.position(id).x << ", " << crowd.position(id).z;
    EXPECT_NEAR(glm::distance(crowd.position(id), to), 1.0f, 0.1f);
    EXPECT_LE(frames * kDt, path.length() / p.speed * 1.3f + 2.0f);  // no long stalls on the way
}

}  // namespace
}  // namespace mb
