// The player's car in the real "GamePlay" scene: what its body picks up and its get-in zone does not,
// the win and finish gates, traffic cars it brushes, and the on-screen input bridge; and the character
// meeting a car and a traffic car by several colliders at once.

#include "engine/nav/NavAgent.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"
#include "game/actors/CarGoals.h"
#include "game/actors/InputSystem.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/actors/VehicleInputControls.h"
#include "game/play/PlayerController.h"
#include "game/support/GameTestSupport.h"
#include "game/world/Pickups.h"

using mb::SceneObject;
using mb::game::GamePlayController;
using mb::game::TrafficVehicleAI;

namespace {

class PlayerCar : public mbtest::GameFixture {
  protected:
    void SetUp() override { mb::game::registerGameScenes(engine, mbtest::smallLevelWorld()); }
    void start() {
        mb::Prefs::setInt("Level", 0);
        mb::Prefs::setInt("Mode", 1);
        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step();
        ASSERT_TRUE(click("ObjectiveCloseBtn"));
        engine.step();
        audio().clearEvents();
        interstitials.clear();
    }
    GamePlayController* gc() { return engine.findFirst<GamePlayController>(); }
    SceneObject* car() { return object("ParkedCar_0")->transform().getChild(0)->getChild(0)->sceneObject(); }
    SceneObject* model() { return object("PlayerModel"); }
    glm::vec3 carAt() { return car()->transform().position(); }
    void place(SceneObject* o, glm::vec3 p) {
        o->transform().setPosition(p);
        mb::Physics::syncTransforms();
    }
    void steps(int n) { engine.step(0.02, n); }
    void seconds(double s) { steps(static_cast<int>(s / 0.02 + 0.5)); }

    // A traffic car as the city builds one: body and a longer sensor on one object tagged "AI".
    TrafficVehicleAI* trafficCar(glm::vec3 at) {
        SceneObject* t = SceneObject::create("TrafficCar");
        t->tag = "AI";
        t->transform().setPosition(at);
        t->add<mb::RigidBody>([](mb::RigidBody& b) {
            b.isKinematic = true;
            b.useGravity = false;
        });
        t->add<mb::BoxCollider>([](mb::BoxCollider& c) {
            c.center = {0, 1.0f, 0};
            c.size = {1.9f, 1.3f, 4.3f};
        });
        t->add<mb::BoxCollider>([](mb::BoxCollider& c) {
            c.isTrigger = true;
            c.center = {0, 1.0f, 0.6f};
            c.size = {2.5f, 2.0f, 6.7f};
        });
        t->add<mb::NavAgent>()->speed = 2.0f;
        auto* ai = t->add<TrafficVehicleAI>();
        engine.step();
        return ai;
    }
    float speed(TrafficVehicleAI* ai) { return ai->sceneObject()->component<mb::NavAgent>()->speed; }
};

TEST_F(PlayerCar, ACoinThroughTheCarsBodyCountsOnceAndTheGetInZoneTakesNothing) {
    start();
    const int before = GamePlayController::collectCoins;
    SceneObject* coin = mb::game::buildCoin(nullptr, {50, 0, 50});
    const mb::Ref<SceneObject> taken(coin);
    engine.step();
    // Beside the body, inside the get-in zone (1.3 m wider on each side).
    place(coin, carAt() + car()->transform().right() * 1.9f + glm::vec3(0, 1.0f, 0));
    steps(3);
    EXPECT_EQ(GamePlayController::collectCoins, before) << "the zone is no pickup";
    EXPECT_TRUE(coin->isActiveInTree());
    place(coin, carAt() + glm::vec3(0, 1.0f, 0));
    steps(3);
    EXPECT_EQ(GamePlayController::collectCoins, before + 1);
    EXPECT_EQ(heard("door_open"), 1) << "the coin sound, once";
    engine.step();
    EXPECT_FALSE(taken) << "the whole coin is taken";
    EXPECT_EQ(text("collectCoinsTxt"), std::to_string(before + 1)) << "the task check shows it";
}

TEST_F(PlayerCar, TheWinGateWinsFourSecondsAfterTheCarDrivesThroughAndOnlyOnce) {
    start();
    SceneObject* gate = mb::game::buildWinTrigger(nullptr, {60, 0, 60});
    engine.step();
    place(car(), {60, 0.05f, 60});
    steps(2);
    EXPECT_FALSE(gate->activeSelf()) << "the gate switches itself off";
    SceneObject* cut = object("WinCutScene");
    EXPECT_TRUE(cut->activeSelf()) << "the first child of \"CutScene\" plays";
    EXPECT_EQ(mb::Camera::main(), cut->component<mb::Camera>()) << "the cut-scene has the view";
    seconds(3.9);
    EXPECT_FALSE(active("WinPanel"));
    EXPECT_TRUE(gc()->countdownRunning()) << "the timer goes on during the cut-scene";
    seconds(0.2);
    EXPECT_TRUE(active("WinPanel"));
    EXPECT_EQ(requested(mb::game::Placeholders::UseLevelComplete), 1);

    // Driving through the switched-off gate again does nothing.
    place(car(), {80, 0.05f, 80});
    steps(2);
    place(car(), {60, 0.05f, 60});
    seconds(5.0);
    EXPECT_EQ(requested(mb::game::Placeholders::UseLevelComplete), 1);
    EXPECT_FALSE(car()->component<mb::game::VehicleCollisionDetect>()->isCallPending("WinDelay"));
}

TEST_F(PlayerCar, TheFinishGateShowsTheCharacterBesideTheCar) {
    start();
    place(model(), car()->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position());
    steps(3);
    ASSERT_TRUE(click("GetinBtn"));
    engine.step();
    ASSERT_FALSE(model()->activeSelf());
    SceneObject* gate = mb::game::buildFinishTrigger(nullptr, {60, 0, 60});
    engine.step();
    car()->component<mb::RigidBody>()->isKinematic = true;  // carried there, not driven
    place(car(), {60, 0.05f, 60});
    steps(2);
    EXPECT_FALSE(gate->activeSelf());
    EXPECT_TRUE(model()->activeSelf());
    const glm::vec3 spot = car()->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position();
    EXPECT_LT(glm::distance(model()->transform().position(), spot), 0.3f);
}

TEST_F(PlayerCar, ABrushedTrafficCarWaitsWhileAnyOfItsCollidersTouchesAndDrivesOnThreeSecondsLater) {
    start();
    TrafficVehicleAI* ai = trafficCar({70, 0, 70});
    place(model(), {62, 0, 70});  // the player stands by, and with it the view
    steps(2);
    // Body and sensor both on the car's body, then the sensor alone, then nothing.
    place(car(), {70, 0.05f, 70});
    steps(2);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f);
    EXPECT_EQ(heard("car_horn"), 1);
    place(car(), {70, 0.05f, 74.0f});  // clear of the body, still in the sensor's front end
    seconds(TrafficVehicleAI::kRestartDelay + 1.0);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f) << "still touched by the sensor";
    place(car(), {90, 0.05f, 90});
    seconds(TrafficVehicleAI::kRestartDelay - 0.2);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f);
    seconds(0.4);
    EXPECT_FLOAT_EQ(speed(ai), TrafficVehicleAI::kRestartSpeed);
    EXPECT_EQ(heard("car_horn"), 1);
}

// The sensor, the steering round others and the agent's every-frame advance are on only near the
// view, which follows the player: far off, nothing of the player's can touch the car and nobody near
// sees it; coming near switches them on in time for a contact to stop the car.
TEST_F(PlayerCar, ATrafficCarsSensorAndAvoidanceAreOnOnlyNearTheViewAndAContactThereStopsIt) {
    start();
    TrafficVehicleAI* ai = trafficCar({80, 0, 80});
    mb::Collider* sensor = nullptr;
    for (mb::Collider* c : ai->sceneObject()->componentsOf<mb::Collider>())
        if (c->isTrigger) sensor = c;
    ASSERT_NE(sensor, nullptr);
    steps(2);
    EXPECT_FALSE(sensor->enabled()) << "about 110 m from the player";
    EXPECT_FALSE(ai->agent->obstacleAvoidance);
    EXPECT_TRUE(ai->agent->coarse);
    place(model(), {80, 0, 77.1f});  // walked up behind it: in the sensor, off the body
    steps(3);
    EXPECT_TRUE(sensor->enabled());
    EXPECT_TRUE(ai->agent->obstacleAvoidance);
    EXPECT_FALSE(ai->agent->coarse);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f);
    place(model(), {80, 0, 76.5f});  // wait: off the sensor too
    seconds(TrafficVehicleAI::kRestartDelay + 0.2);
    EXPECT_FLOAT_EQ(speed(ai), TrafficVehicleAI::kRestartSpeed);
    EXPECT_TRUE(sensor->enabled());
    place(model(), {0, 0, 0});
    steps(3);
    EXPECT_FALSE(sensor->enabled());
}

TEST_F(PlayerCar, TheCharacterMeetsACarAndATrafficCarOnceWhateverPartItTouches) {
    start();
    // On the street west of the start; the sensor reaches 0.6 m behind the body.
    TrafficVehicleAI* ai = trafficCar({-30, 0, 0});
    place(model(), {-30, 0, -2.5f});  // in the sensor and touching the body's back
    steps(3);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f);
    place(model(), {-30, 0, -2.9f});  // a step back: off the body, still in the sensor
    seconds(TrafficVehicleAI::kRestartDelay + 1.0);
    EXPECT_FLOAT_EQ(speed(ai), 0.0f) << "the traffic car is still touched";
    place(model(), {-30, 0, -12});
    seconds(TrafficVehicleAI::kRestartDelay + 0.2);
    EXPECT_FLOAT_EQ(speed(ai), TrafficVehicleAI::kRestartSpeed);

    // The parked car: its zone and its body are one car.
    const glm::vec3 side = car()->transform().right();
    place(model(), carAt() + side * 1.2f);  // against the body, inside the zone
    steps(3);
    EXPECT_EQ(heard("checkpoint"), 1) << "one ring per car";
    EXPECT_TRUE(active("GetinBtn"));
    place(model(), carAt() + side * 1.9f);  // off the body, still in the zone
    steps(3);
    EXPECT_TRUE(active("GetinBtn")) << "still beside the car";
    place(model(), carAt() + side * 6.0f);
    steps(3);
    EXPECT_FALSE(active("GetinBtn"));
    EXPECT_EQ(engine.findFirst<mb::game::PlayerController>()->SelectVehicle.get(), car());
}

TEST_F(PlayerCar, TheInputBridgeReachesOnlyTheCarBeingDriven) {
    start();
    auto* bridge = object("VehicleInputManager")->component<mb::game::VehicleInputControls>();
    bridge->AccelInput(1.0f);  // before any car: nothing to drive
    bridge->SteerInput(-1.0f);
    auto* input = car()->component<mb::game::InputSystem>();
    EXPECT_FLOAT_EQ(input->Accel, 0.0f);
    bridge->PlayerVehicle = car();
    bridge->AccelInput(0.5f);
    bridge->SteerInput(-1.0f);
    bridge->BrakeInput(1.0f);
    EXPECT_FLOAT_EQ(input->Accel, 0.5f);
    EXPECT_FLOAT_EQ(input->Steer, -1.0f);
    EXPECT_FLOAT_EQ(input->Brake, 1.0f);
}

}  // namespace
