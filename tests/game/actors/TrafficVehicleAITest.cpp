// Traffic cars: the order in which a car takes its route's waypoints (forwards, backwards, one
// waypoint, none), the stop that honks only once, the restart at speed 5 three seconds after the
// contact ends (held while the game is paused), and the shared turning rule.

#include "engine/nav/NavAgent.h"
#include "game/actors/Steering.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/support/GameTestSupport.h"
#include "game/play/SoundController.h"
#include "game/scenes/GameScenes.h"

#include <glm/gtx/vector_angle.hpp>

namespace {

using mb::SceneObject;
using mb::NavAgent;
using mb::game::TrafficVehicleAI;

// A car with a route of `n` waypoints, 20 units apart, and no navigation mesh: the agent keeps its
// destination but never moves, so the test moves the car itself.
class Traffic : public mbtest::GameFixture {
  protected:
    void build(int n, bool reverse, bool withAudio) {
        engine.addScene("Road", [=](mb::Scene& s) {
            if (withAudio) mb::game::buildSoundController();
            std::vector<mb::Ref<SceneObject>> route;
            for (int i = 0; i < n; ++i) {
                SceneObject* w = s.createObject("Waypoint" + std::to_string(i));
                w->transform().setPosition({20.0f * static_cast<float>(i), 0, 40});
                route.emplace_back(w);
            }
            SceneObject* car = s.createObject("Car");
            car->transform().setPosition({-30, 0, -30});
            car->tag = "AI";
            car->add<NavAgent>()->speed = 3.5f;
            car->add<TrafficVehicleAI>([&](TrafficVehicleAI& ai) {
                ai.targetsPatrol = route;
                ai.reverse = reverse;
            });
        });
        ASSERT_TRUE(engine.loadSceneNow("Road"));
        car = SceneObject::find("Car");
        ai = car->component<TrafficVehicleAI>();
        agent = car->component<NavAgent>();
        engine.step();  // Start
        audio().clearEvents();
    }
    // The index of the waypoint being driven to, or -1 with none.
    int target() const {
        if (!ai->wayPointTarget) return -1;
        const std::string& n = ai->wayPointTarget->name;
        return std::stoi(n.substr(std::string("Waypoint").size()));
    }
    // Puts the car on its current waypoint and runs one frame: one arrival.
    void arrive() {
        if (ai->wayPointTarget) car->transform().setPosition(ai->wayPointTarget->transform().position());
        engine.step();
    }

    SceneObject* car = nullptr;
    TrafficVehicleAI* ai = nullptr;
    NavAgent* agent = nullptr;
};

struct OrderCase {
    const char* name;
    int waypoints;
    bool reverse;
    std::vector<int> targets;  // the target after each of ten arrivals
};

class WaypointOrder : public Traffic, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WaypointOrder, FollowsTheRouteInItsDirectionForEver) {
    const OrderCase& c = GetParam();
    build(c.waypoints, c.reverse, false);
    std::vector<int> seen;
    for (size_t i = 0; i < c.targets.size(); ++i) {
        arrive();
        seen.push_back(target());
    }
    EXPECT_EQ(seen, c.targets);
    if (c.waypoints > 0) {
        EXPECT_EQ(agent->destination(), ai->wayPointTarget->transform().position())
            << "the agent heads there";
    } else {
        EXPECT_FALSE(agent->hasPath()) << "an empty route never gives a destination";
        EXPECT_EQ(car->transform().position(), glm::vec3(-30, 0, -30));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, WaypointOrder,
    ::testing::Values(
        // Forwards the start waypoint is taken again for one frame on every arrival at it.
        OrderCase{"Forwards", 3, false, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1}},
        // Backwards only the first arrival at the last waypoint repeats it: 2, 1, 0, 2, 1, 0, ...
        OrderCase{"Reverse", 3, true, {2, 1, 0, 2, 1, 0, 2, 1, 0, 2}},
        OrderCase{"OneWaypoint", 1, false, {0, 0, 0, 0, 0}},
        OrderCase{"OneWaypointReverse", 1, true, {0, 0, 0, 0, 0}},
        OrderCase{"Empty", 0, false, {-1, -1, -1}}),
    [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST_F(Traffic, StartsAtVehicleSpeedAndOnlyArrivalsWithinTwoAndAHalfCount) {
    build(3, false, false);
    EXPECT_FLOAT_EQ(agent->speed, 2.0f) << "VehicleSpeed when the scene sets none";
    EXPECT_EQ(target(), 0);
    const glm::vec3 w0 = ai->wayPointTarget->transform().position();
    car->transform().setPosition(w0 + glm::vec3(2.6f, 0, 0));
    engine.step();
    EXPECT_NEAR(ai->wDistance, 2.6f, 1e-4f);
    EXPECT_EQ(ai->increamental, 0) << "2.6 away is not there yet";
    car->transform().setPosition(w0 + glm::vec3(0, 0, 2.4f));
    engine.step();
    EXPECT_EQ(ai->increamental, 1);
}

TEST_F(Traffic, StopHonksOnceAndRestartComesThreeSecondsAfterTheContactEndsAtFive) {
    build(3, false, true);
    ASSERT_TRUE(mb::game::SoundController::instance_);
    ai->StopVehicle();
    EXPECT_FLOAT_EQ(agent->speed, 0.0f);
    EXPECT_TRUE(ai->hornPlay);
    run(1.0);
    ai->StopVehicle();  // touched again while still stopped
    EXPECT_EQ(heard("car_horn"), 1);

    ai->StartVehicle();  // the contact ends
    run(2.9);
    EXPECT_FLOAT_EQ(agent->speed, 0.0f) << "still waiting";
    run(0.15);
    EXPECT_FLOAT_EQ(agent->speed, 5.0f) << "the fixed restart speed, not VehicleSpeed";

    // After the first stop it never honks again, and a new stop restarts at 5 too.
    ai->StopVehicle();
    ai->StartVehicle();
    run(3.1);
    EXPECT_EQ(heard("car_horn"), 1);
    EXPECT_FLOAT_EQ(agent->speed, 5.0f);
}

TEST_F(Traffic, PendingRestartWaitsWhileTheGameIsPaused) {
    build(3, false, false);
    ai->StopVehicle();
    ai->StartVehicle();
    run(1.0);
    mb::Time::setTimeScale(0.0f);
    run(10.0);
    EXPECT_FLOAT_EQ(agent->speed, 0.0f);
    mb::Time::setTimeScale(1.0f);
    run(2.1);
    EXPECT_FLOAT_EQ(agent->speed, 5.0f);
}

TEST_F(Traffic, RestartsAreNotCancelledByALaterStop) {
    build(3, false, false);
    ai->StopVehicle();
    ai->StartVehicle();
    run(2.0);
    ai->StopVehicle();  // a new contact begins before the first restart is due
    run(1.1);
    EXPECT_FLOAT_EQ(agent->speed, 5.0f) << "the earlier restart drives on";
}

TEST_F(Traffic, WithoutAnAudioControllerAStopIsSilentAndLeavesTheHornUnsounded) {
    build(3, false, false);
    ASSERT_FALSE(mb::game::SoundController::instance_);
    ai->StopVehicle();
    EXPECT_FALSE(ai->hornPlay);
    EXPECT_TRUE(oneShots().empty());
}

TEST_F(Traffic, EmptyRouteIgnoresStopsAndRestartsApartFromTheSpeed) {
    build(0, false, true);
    const glm::vec3 placed = car->transform().position();
    const glm::quat facing = car->transform().rotation();
    ai->StopVehicle();
    EXPECT_FLOAT_EQ(agent->speed, 0.0f);
    ai->StartVehicle();
    run(3.1);
    EXPECT_FLOAT_EQ(agent->speed, 5.0f);
    EXPECT_EQ(car->transform().position(), placed);
    EXPECT_EQ(car->transform().rotation(), facing) << "no waypoint to turn to";
}

TEST_F(Traffic, StoppedCarKeepsTurningTowardItsWaypoint) {
    build(3, false, false);
    ai->StopVehicle();
    const glm::vec3 to = ai->wayPointTarget->transform().position() - car->transform().position();
    const glm::vec3 want = glm::normalize(glm::vec3(to.x, 0, to.z));
    run(2.0);
    EXPECT_GT(glm::dot(car->transform().forward(), want), 0.999f);
}

struct HeadingCase {
    glm::vec3 from, to, forward;
};

class Heading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(Heading, LooksAlongTheHorizontalPartOfTheWay) {
    const HeadingCase c = GetParam();
    const glm::vec3 f = mb::game::HeadingToward(c.from, c.to) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, c.forward.x, 1e-5f);
    EXPECT_NEAR(f.y, c.forward.y, 1e-5f);
    EXPECT_NEAR(f.z, c.forward.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    TurningRule, Heading,
    ::testing::Values(HeadingCase{{0, 0, 0}, {10, 0, 0}, {1, 0, 0}},
                      HeadingCase{{0, 0, 0}, {0, 50, -3}, {0, 0, -1}},         // height plays no part
                      HeadingCase{{1, 2, 3}, {1, 9, 3}, {0, 0, 1}},            // straight up: no heading
                      HeadingCase{{5, 0, 5}, {5, 0, 5.000001f}, {0, 0, 1}}));  // 0.00001 or closer: none

TEST(TurningRule, SlerpsByFiveTimesTheFrameAndNeverOvershoots) {
    const glm::quat start(1, 0, 0, 0);  // facing +z
    const glm::vec3 target(10, 0, 0);   // 90 degrees to the right
    const glm::quat step = mb::game::TurnTowardPoint(start, {0, 0, 0}, target, 0.02f);
    const float turned = glm::degrees(glm::angle(step * glm::vec3(0, 0, 1), glm::vec3(0, 0, 1)));
    EXPECT_NEAR(turned, 90.0f * 0.1f, 0.01f);  // factor 5 x 0.02
    const glm::quat all = mb::game::TurnTowardPoint(start, {0, 0, 0}, target, 1.0f);
    EXPECT_NEAR(glm::dot(all * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 1.0f, 1e-5f);
    EXPECT_TRUE(mb::game::WaypointReached({0, 0, 0}, {0, 2.49f, 0}));
    EXPECT_FALSE(mb::game::WaypointReached({0, 0, 0}, {1.5f, 0, 2.0f}));  // 2.5 exactly is not closer
}

}  // namespace
