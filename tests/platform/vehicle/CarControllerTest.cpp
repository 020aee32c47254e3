// The car-physics controller on Bullet's raycast vehicle: its input clamps, and how a car on flat
// ground answers throttle, brake, steering and hand brake; parked (kinematic) cars stay put, and a
// car whose rigid body goes away mid-drive stops driving without touching freed memory.

#include "engine/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "platform/vehicle/CarController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mb::SceneObject;
using mb::vehicle::CarController;
using mb::vehicle::CarInputs;
using mb::vehicle::CarSettings;

struct ClampCase {
    float steer, accel, foot, hand;
    CarInputs expected;
};

class Clamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamps, MoveClampsItsFourInputs) {
    const ClampCase c = GetParam();
    mb::Engine engine;
    engine.addScene("Car", [](mb::Scene& s) { s.createObject("Car")->add<CarController>(); });
    ASSERT_TRUE(engine.loadSceneNow("Car"));
    auto* car = SceneObject::find("Car")->component<CarController>();
    car->move(c.steer, c.accel, c.foot, c.hand);
    EXPECT_FLOAT_EQ(car->inputs().steering, c.expected.steering);
    EXPECT_FLOAT_EQ(car->inputs().acceleration, c.expected.acceleration);
    EXPECT_FLOAT_EQ(car->inputs().brake, c.expected.brake);
    EXPECT_FLOAT_EQ(car->inputs().handBrake, c.expected.handBrake);
}

const float kNaN = std::nanf("");
INSTANTIATE_TEST_SUITE_P(
    Inputs, Clamps,
    ::testing::Values(
        ClampCase{0.5f, 0.25f, -0.5f, 0.75f, {0.5f, 0.25f, 0.5f, 0.75f}},  // in range
        ClampCase{3.0f, 2.0f, -4.0f, 9.0f, {1.0f, 1.0f, 1.0f, 1.0f}},      // above
        ClampCase{-3.0f, -1.0f, -1.0f, -1.0f, {-1.0f, 0.0f, 1.0f, 0.0f}},  // throttle -1: brake only
        ClampCase{0.0f, 1.0f, 1.0f, 0.0f, {0.0f, 1.0f, 0.0f, 0.0f}},       // positive foot brake: none
        ClampCase{kNaN, kNaN, kNaN, INFINITY, {0.0f, 0.0f, 0.0f, 0.0f}}));

TEST(Handling, SteeringFallsOffWithSpeed) {
    CarSettings s;
    EXPECT_FLOAT_EQ(mb::vehicle::targetSteerAngle(s, 1.0f, 0.0f), s.maxSteer);
    EXPECT_FLOAT_EQ(mb::vehicle::targetSteerAngle(s, -1.0f, s.topSpeed * 2.0f), -s.highSpeedSteer);
    const float half = mb::vehicle::targetSteerAngle(s, 1.0f, s.topSpeed * 0.5f);
    EXPECT_LT(half, s.maxSteer);
    EXPECT_GT(half, s.highSpeedSteer);
    // The wheels turn toward the asked angle at the steering rate, not in one step.
    const auto c = mb::vehicle::computeDrive(s, CarInputs::clamp(1, 0, 0, 0), 0.0f, 0.0f, 0.02f);
    EXPECT_FLOAT_EQ(c.steerAngle, s.steerRate * 0.02f);
}

// Drives the car with fixed inputs every physics step, as the driving-input component does.
class Driver : public mb::Component {
    MB_COMPONENT(Driver)
  public:
    float steer = 0, accel = 0, foot = 0, hand = 0;
    void onPhysicsStep() override {
        if (auto* car = component<CarController>()) car->move(steer, accel, foot, hand);
    }
};
MB_METHODS(Driver, mb::Component) {}

constexpr double kStep = 0.02;  // one frame, one physics step

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.addScene("Road", [](mb::Scene& s) {
            SceneObject* ground = s.createObject("Ground");
            ground->transform().setPosition({0, -0.5f, 0});
            ground->add<mb::BoxCollider>()->size = {2000, 1, 2000};
            SceneObject* car = s.createObject("Car");
            car->transform().setPosition({0, 0.1f, 0});
            car->add<mb::RigidBody>()->mass = 1200.0f;
            auto* box = car->add<mb::BoxCollider>();
            box->center = {0, 1.0f, 0};
            box->size = {1.9f, 1.3f, 4.3f};
            car->add<CarController>();
            car->add<Driver>();
        });
        ASSERT_TRUE(engine.loadSceneNow("Road"));
        car = SceneObject::find("Car");
        controller = car->component<CarController>();
        driver = car->component<Driver>();
        run(1.0);  // settle on the springs
    }
    void run(double seconds) { engine.step(kStep, static_cast<int>(seconds / kStep + 0.5)); }
    float speed() const { return controller->currentSpeed(); }
    glm::vec3 position() const { return car->transform().position(); }
    float uprightness() const { return glm::dot(car->transform().up(), glm::vec3(0, 1, 0)); }
    // Angle between where the car points and where it goes, degrees (0 when it rolls straight).
    float slipDegrees() const {
        glm::vec3 v = car->component<mb::RigidBody>()->velocity;
        v.y = 0;
        glm::vec3 f = car->transform().forward();
        f.y = 0;
        if (glm::length(v) < 0.5f) return 0.0f;
        return glm::degrees(
            std::acos(std::clamp(glm::dot(glm::normalize(v), glm::normalize(f)), -1.0f, 1.0f)));
    }
    // Full throttle, straight, until the car goes `target` m/s (or 20 s pass).
    void accelerateTo(float target) {
        driver->accel = 1;
        for (int i = 0; i < 1000 && speed() < target; ++i) run(kStep);
        driver->accel = 0;
    }

    mb::Engine engine;
    SceneObject* car = nullptr;
    CarController* controller = nullptr;
    Driver* driver = nullptr;
};

TEST_F(Road, RestsOnFourWheelsAndReachesButNeverPassesTopSpeed) {
    ASSERT_NE(controller->car(), nullptr);
    EXPECT_EQ(controller->car()->wheelsOnGround(), 4);
    EXPECT_NEAR(speed(), 0.0f, 0.05f);
    const float top = controller->settings.topSpeed;
    driver->accel = 1;
    float fastest = 0;
    for (int i = 0; i < 30 * 50; ++i) {
        run(kStep);
        fastest = std::max(fastest, speed());
    }
    EXPECT_GT(fastest, 0.85f * top);
    EXPECT_LT(fastest, 1.02f * top);
    EXPECT_GT(position().z, 300.0f) << "forward is +z";
    EXPECT_NEAR(position().x, 0.0f, 1.0f) << "a straight run stays straight";
    EXPECT_GT(uprightness(), 0.99f);
}

TEST_F(Road, ThrottleMinusOneBrakesToAStopThenBacksUp) {
    accelerateTo(20.0f);
    ASSERT_GE(speed(), 20.0f);
    const float startZ = position().z;
    driver->foot = -1;  // what a throttle of -1 passes as the foot brake
    int steps = 0;
    while (speed() > 0.2f && steps < 500) {
        run(kStep);
        ++steps;
        EXPECT_FLOAT_EQ(controller->appliedInputs().acceleration, 0.0f);
    }
    const float stopping = position().z - startZ;
    EXPECT_LT(stopping, 40.0f) << "from 20 m/s";
    EXPECT_GT(stopping, 10.0f) << "brakes, not a wall";
    run(4.0);  // held at a standstill: reverse
    EXPECT_LT(speed(), -2.0f);
    EXPECT_GE(speed(), -controller->settings.reverseSpeed * 1.05f);
}

TEST_F(Road, PositiveSteeringTurnsRightAndPosesTheFrontWheels) {
    auto* wheel = car->scene()->createObject("FrontLeft", &car->transform());
    controller->wheels[0] = wheel;
    accelerateTo(8.0f);
    driver->accel = 0.4f;
    driver->steer = 1;
    run(0.5);
    EXPECT_GT(controller->steerAngle(), 10.0f);
    // The wheel object turns with the steering, about the car's up axis: its axle (x) swings
    // back on the right, whatever its spin.
    const glm::vec3 axle = wheel->transform().localRotation() * glm::vec3(1, 0, 0);
    EXPECT_LT(axle.z, -0.15f);
    EXPECT_NEAR(axle.y, 0.0f, 1e-4f);
    EXPECT_NEAR(wheel->transform().localPosition().x, -controller->settings.track * 0.5f, 1e-4f);
    EXPECT_NEAR(wheel->transform().localPosition().y, controller->settings.wheelRadius, 0.15f);
    run(1.5);
    EXPECT_GT(car->transform().forward().x, 0.3f) << "the heading swung toward +x, the car's right";
    EXPECT_GT(position().x, 1.0f);
    EXPECT_GT(uprightness(), 0.95f);
}

TEST_F(Road, HandBrakeInATurnMakesTheRearSlide) {
    auto slideWith = [&](float hand) {
        accelerateTo(16.0f);
        driver->steer = 0.6f;
        driver->hand = hand;
        float worst = 0;
        for (int i = 0; i < 50; ++i) {
            run(kStep);
            worst = std::max(worst, slipDegrees());
        }
        driver->steer = driver->hand = 0;
        run(4.0);
        return worst;
    };
    const float grip = slideWith(0.0f);
    const float slide = slideWith(1.0f);
    EXPECT_GT(slide, grip + 5.0f) << "grip " << grip << " deg, hand brake " << slide << " deg";
    EXPECT_GT(uprightness(), 0.9f);
}

TEST_F(Road, ParkedKinematicCarIgnoresTheThrottle) {
    car->component<mb::RigidBody>()->isKinematic = true;
    const glm::vec3 before = position();
    driver->accel = 1;
    run(2.0);
    EXPECT_LT(glm::distance(position(), before), 1e-3f);
    // Unparked, the same input drives.
    car->component<mb::RigidBody>()->isKinematic = false;
    run(2.0);
    EXPECT_GT(speed(), 3.0f);
}

TEST_F(Road, LosingItsRigidBodyMidDriveStopsTheCarCleanly) {
    accelerateTo(10.0f);
    driver->accel = 1;
    mb::Object::destroy(car->component<mb::RigidBody>());
    run(0.5);
    EXPECT_EQ(controller->car(), nullptr);
    EXPECT_FLOAT_EQ(controller->currentSpeed(), 0.0f);
}

// The chassis body goes with its collider while the vehicle still holds on to it: the next step
// must notice before Bullet is asked to push a freed body (the sanitizer build checks this).
TEST_F(Road, LosingTheChassisColliderMidDriveNeverTouchesTheOldBody) {
    accelerateTo(10.0f);
    driver->accel = 1;
    const mb::BodyId old = controller->car()->chassis();
    mb::Object::destroy(car->component<mb::BoxCollider>());
    run(0.5);
    if (controller->car()) {
        EXPECT_NE(controller->car()->chassis(), old);
    }
    mb::Object::destroy(car);
    run(0.1);
}

}  // namespace
