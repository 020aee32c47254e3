// The small scene components of the level: a car's driving input (keyboard, on-screen controls or
// an unset mode) and what it hands the car-physics controller, the door that opens for 5 seconds
// with both colliders off, and the minimap camera that follows at its own height.

#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "game/play/DoorOpen.h"
#include "game/support/GameTestSupport.h"
#include "game/actors/InputSystem.h"
#include "game/play/MyMinimap.h"
#include "game/world/CityDoorSwing.h"
#include "platform/vehicle/CarController.h"

namespace {

using mb::SceneObject;
using mb::game::ControlMode;
using mb::game::InputSystem;
using mb::vehicle::CarController;

class DrivingInput : public mbtest::GameFixture {
  protected:
    // The builder runs when the scene is loaded, so it holds the mode by value. Its own car and ui
    // hide the fixture's fields of the same name, which are filled afterwards by searching the
    // loaded scene.
    void build(ControlMode mode) {
        engine.addScene("Car", [=](mb::Scene& s) {
            SceneObject* ui = s.createObject("VehicleControls");
            SceneObject* car = s.createObject("Car");
            car->add<CarController>();
            car->add<InputSystem>([&](InputSystem& in) {
                in.control = mode;
                in.UI = ui;
            });
        });
        ASSERT_TRUE(engine.loadSceneNow("Car"));
        car = SceneObject::find("Car");
        input = car->component<InputSystem>();
        controller = car->component<CarController>();
        ui = SceneObject::find("VehicleControls");
    }
    // One frame with exactly one physics step.
    void frame() { engine.step(0.02); }

    SceneObject* car = nullptr;
    SceneObject* ui = nullptr;
    InputSystem* input = nullptr;
    CarController* controller = nullptr;
};

struct ModeCase {
    const char* name;
    ControlMode mode;
    // False stands for any mode other than the keyboard, including one that was not set.
    bool keyboard;  // reads the keyboard axes and hides the on-screen controls
};

class Modes : public DrivingInput, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, KeyboardReadsTheAxesAnythingElseShowsTheOnScreenControls) {
    const ModeCase& c = GetParam();
    build(c.mode);
    mb::InputState& keys = mb::Input::state();
    // The keyboard values differ from those written below through the input methods, so the result
    // shows which source was used: 0.7 against 0.25 for the throttle, for example.
    keys.setAxis("Vertical", 0.7f);
    keys.setAxis("Horizontal", -0.4f);
    keys.setButton("Jump", true);
    input->AccelInput(0.25f);  // what the on-screen controls would have written
    input->SteerInput(0.5f);
    input->BrakeInput(0.0f);
    // The physics step comes before the frame's Update, so the second frame's step drives with
    // what the first frame's Update read.
    frame();
    frame();
    if (c.keyboard) {
        EXPECT_FLOAT_EQ(input->Accel, 0.7f);
        EXPECT_FLOAT_EQ(input->Steer, -0.4f);
        EXPECT_FLOAT_EQ(input->Brake, 1.0f) << "\"Jump\" held reads 1";
        EXPECT_FALSE(ui->activeSelf());
    } else {
        EXPECT_FLOAT_EQ(input->Accel, 0.25f);
        EXPECT_FLOAT_EQ(input->Steer, 0.5f);
        EXPECT_FLOAT_EQ(input->Brake, 0.0f);
        EXPECT_TRUE(ui->activeSelf());
    }
    // The physics step handed the same values on: steering, throttle, throttle again, hand brake.
    const mb::vehicle::CarInputs& moved = controller->appliedInputs();
    // Compared with the component's own fields and not with the table, so these checks hold for
    // both sources and look only at the hand-over.
    EXPECT_FLOAT_EQ(moved.steering, input->Steer);
    EXPECT_FLOAT_EQ(moved.acceleration, input->Accel);
    EXPECT_FLOAT_EQ(moved.brake, 0.0f) << "a positive throttle leaves the foot brake alone";
    EXPECT_FLOAT_EQ(moved.handBrake, input->Brake);
}

// ControlMode{} is the zero value of the enumeration, as a component with an unset mode would hold
// it. It has to behave like touch, so the player is not left without controls.
INSTANTIATE_TEST_SUITE_P(ControlModes, Modes,
                         ::testing::Values(ModeCase{"Keyboard", ControlMode::Keyboard, true},
                                           ModeCase{"Touch", ControlMode::Touch, false},
                                           ModeCase{"Unset", ControlMode{}, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(DrivingInput, ThrottleMinusOneBrakesFullyWithNoAcceleration) {
    build(ControlMode::Touch);
    // A single axis carries throttle and foot brake. The negative half gives no acceleration and
    // its size becomes the brake, so -1 arrives as 0 and 1.
    input->AccelInput(-1.0f);
    frame();
    EXPECT_FLOAT_EQ(controller->appliedInputs().acceleration, 0.0f);
    EXPECT_FLOAT_EQ(controller->appliedInputs().brake, 1.0f);
}

TEST_F(DrivingInput, DisabledItNeitherReadsTheKeyboardNorMovesTheCar) {
    build(ControlMode::Keyboard);
    // Cars the player is not in keep this component disabled, so the same keys must not drive
    // every parked car.
    input->setEnabled(false);
    mb::Input::state().setAxis("Vertical", 1.0f);
    frame();
    EXPECT_FLOAT_EQ(input->Accel, 0.0f);
    EXPECT_FLOAT_EQ(controller->appliedInputs().acceleration, 0.0f);
    input->setEnabled(true);  // the player gets in
    // The axis is still at 1 but was not read while disabled. The first frame's Update picks it
    // up, and the second frame's physics step is the first to pass it on.
    frame();
    frame();
    EXPECT_FLOAT_EQ(controller->appliedInputs().acceleration, 1.0f);
}

// A door trigger with DoorOpen and a leaf with its animator and collider.
class Door : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        engine.addScene("Door", [](mb::Scene& s) {
            SceneObject* leaf = s.createObject("Leaf");
            leaf->add<mb::BoxCollider>();
            auto* animator = leaf->add<mb::Animator>();
            animator->setRuntimeAnimatorController(mb::game::CityDoorSwing::controller());
            leaf->add<mb::game::CityDoorSwing>();
            SceneObject* trigger = s.createObject("DoorTrigger");
            trigger->tag = "DoorInside";
            trigger->add<mb::BoxCollider>()->isTrigger = true;
            // The trigger knows the leaf only through this animator. The leaf's collider and swing
            // are components of the same object.
            trigger->add<mb::game::DoorOpen>([&](mb::game::DoorOpen& d) { d.Door = animator; });
        });
        ASSERT_TRUE(engine.loadSceneNow("Door"));
        door = SceneObject::find("DoorTrigger")->component<mb::game::DoorOpen>();
        leaf = SceneObject::find("Leaf");
        // Gives the door a moment to settle, which the test of the resting door relies on.
        run(0.1);
    }
    bool triggerOn() const { return door->component<mb::BoxCollider>()->enabled(); }
    bool leafOn() const { return leaf->component<mb::BoxCollider>()->enabled(); }
    bool insideOpen() const { return leaf->component<mb::Animator>()->getBool("InsideOpen"); }
    // Zero is shut, and opening turns the leaf towards a negative angle.
    float swing() const { return leaf->component<mb::game::CityDoorSwing>()->angle(); }

    mb::game::DoorOpen* door = nullptr;
    SceneObject* leaf = nullptr;
};

TEST_F(Door, OpensWithBothCollidersOffAndClosesFiveSecondsLater) {
    ASSERT_TRUE(door->callByName("DoorIsOpen"));  // as the level controller's door button calls it
    EXPECT_TRUE(insideOpen());
    EXPECT_FALSE(triggerOn()) << "the player cannot bring the door button back while it is open";
    EXPECT_FALSE(leafOn()) << "the player walks through";
    // One second is enough for the swing. With the 3.8 s below the door has been open for 4.8 s,
    // still inside the five, and a further 0.3 s passes the limit.
    run(1.0);
    EXPECT_FLOAT_EQ(swing(), door->Door->component<mb::game::CityDoorSwing>()->openAngle)
        << "the leaf swung open";
    run(3.8);
    EXPECT_FALSE(triggerOn());
    run(0.3);
    EXPECT_FALSE(insideOpen());
    // Both colliders have to come back with the close. Without the trigger's, the door could not
    // be used a second time.
    EXPECT_TRUE(triggerOn());
    EXPECT_TRUE(leafOn());
    // The colliders return as soon as the timed close begins, while the leaf needs this extra time
    // to swing back.
    run(1.0);
    EXPECT_FLOAT_EQ(swing(), 0.0f) << "and back shut";
}

// A still door costs the frame nothing: its swing and its animator rest until the door is used.
TEST_F(Door, AtRestBothSleepAndOpeningWakesThemUntilTheLeafStandsOpen) {
    auto* swinger = leaf->component<mb::game::CityDoorSwing>();
    auto* animator = leaf->component<mb::Animator>();
    EXPECT_TRUE(swinger->isResting());
    // Resting goes as far as disabling the component, so something else has to wake it. Here that
    // is the animator, whose state changes once its bool is set.
    EXPECT_FALSE(swinger->enabled()) << "out of the frame";
    EXPECT_FALSE(animator->isAwake());

    door->DoorIsOpen();
    // Checked before any frame has run: setting the bool wakes the animator at once.
    EXPECT_TRUE(animator->isAwake()) << "its bool changed";
    run(0.3);
    EXPECT_FALSE(swinger->isResting()) << "woken by the animator's change of state";
    EXPECT_LT(swing(), 0.0f);
    // openAngle is negative, so an angle between it and zero means a leaf still on its way.
    EXPECT_GT(swing(), swinger->openAngle) << "half way";
    run(0.5);
    EXPECT_FLOAT_EQ(swing(), swinger->openAngle);
    EXPECT_TRUE(swinger->isResting());
    EXPECT_FALSE(animator->isAwake());
    // Runs well past the five-second wait, so that the closing swing is finished and the parts are
    // at rest again.
    run(5.0);
    EXPECT_FLOAT_EQ(swing(), 0.0f) << "shut again by the timed close";
    EXPECT_TRUE(swinger->isResting());
}

TEST_F(Door, WithoutALeafTheTriggerStillGoesOffAndComesBack) {
    // Empties the reference before the door is used, so DoorIsOpen and the timed close both have
    // to manage without a leaf.
    door->Door.reset();
    door->DoorIsOpen();
    EXPECT_FALSE(triggerOn());
    EXPECT_TRUE(leafOn()) << "no leaf named, none touched";
    run(5.1);
    EXPECT_TRUE(triggerOn());
}

class Minimap : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        engine.addScene("Map", [](mb::Scene& s) {
            SceneObject* player = s.createObject("Player");
            player->transform().setPosition({5, 3, 7});
            player->transform().setRotation(mb::euler(0, 30, 0));
            SceneObject* cam = s.createObject("MinimapCamera");
            // The camera's starting height of 120 is the one it keeps; the follow step replaces
            // just x and z.
            cam->transform().setPosition({0, 120, 0});
            cam->add<mb::game::MyMinimap>([&](mb::game::MyMinimap& m) { m.Player = player; });
        });
        ASSERT_TRUE(engine.loadSceneNow("Map"));
        player = SceneObject::find("Player");
        cam = SceneObject::find("MinimapCamera");
    }
    SceneObject* player = nullptr;
    SceneObject* cam = nullptr;
};

TEST_F(Minimap, FollowsAboveAtItsOwnHeightTurnedWithTheHeading) {
    engine.step();
    // From the player at (5, 3, 7) x and z are taken, and y stays at the camera's 120.
    EXPECT_EQ(cam->transform().position(), glm::vec3(5, 120, 7));
    const glm::vec3 look = cam->transform().forward(), top = cam->transform().up();
    EXPECT_NEAR(look.y, -1.0f, 1e-5f) << "straight down";
    const glm::vec3 heading = player->transform().forward();
    // Looking straight down, the camera's up direction lies level, so it can match the heading
    // exactly. A dot product of 1 means that the two unit vectors point the same way.
    EXPECT_NEAR(glm::dot(top, heading), 1.0f, 1e-5f) << "the map's top is where the player faces";

    // Climbing or falling never changes the camera's height; moving and turning do the rest.
    player->transform().setPosition({-20, 45, 10});
    // Position and heading change together before one frame, so a camera that handled only one of
    // them would fail a check below.
    player->transform().setRotation(mb::euler(0, 200, 0));
    engine.step();
    EXPECT_EQ(cam->transform().position(), glm::vec3(-20, 120, 10));
    EXPECT_NEAR(glm::dot(cam->transform().up(), player->transform().forward()), 1.0f, 1e-5f);
    // Goes below ground level as well, so that the height is seen to hold in both directions.
    player->transform().setPosition({-20, -8, 10});
    engine.step();
    EXPECT_FLOAT_EQ(cam->transform().position().y, 120.0f);
}

TEST_F(Minimap, FollowsTheCarOnceItIsPointedThereAndStaysWithNothingToFollow) {
    SceneObject* car = engine.activeScene()->createObject("Car");
    car->transform().setPosition({80, 0, -40});
    // Changing this field is all it takes to follow something else; the next frame uses the new
    // target.
    cam->component<mb::game::MyMinimap>()->Player = car;  // the player got in
    engine.step();
    EXPECT_EQ(cam->transform().position(), glm::vec3(80, 120, -40));
    mb::Object::destroy(car);
    // Once the car is destroyed the reference is empty, and the camera has to stay at the last
    // place and not jump to the origin. The second frame shows that it holds.
    engine.step(1.0 / 60.0, 2);
    EXPECT_EQ(cam->transform().position(), glm::vec3(80, 120, -40));
}

}  // namespace
