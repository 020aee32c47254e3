// The player's three control sets and action buttons through the real "GamePlay" scene: fists,
// pistol and driving as the HUD's buttons and keys switch them, the pistol's magazine and reserve,
// getting in and out of a parked car, sprint, the door, the horn, the laser and the flags.

#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "game/actors/AIDetector.h"
#include "game/actors/InputSystem.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/actors/VehicleInputControls.h"
#include "game/play/MyMinimap.h"
#include "game/play/PlayerController.h"
#include "game/support/GameTestSupport.h"
#include "platform/character/CameraRig.h"
#include "platform/character/CharacterMotor.h"

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

using mb::Key;
using mb::SceneObject;
using mb::game::GamePlayController;

namespace {

// Runs the real scene instead of a hand-built world, so objects are found by name and buttons are
// worked through the UI. Each test begins with start().
class PlayerModes : public mbtest::GameFixture {
  protected:
    void SetUp() override { mb::game::registerGameScenes(engine, mbtest::smallLevelWorld()); }

    // Level 0 in normal mode, the briefing closed.
    void start() {
        // Stored before the scene is loaded, so that it comes up with this level and mode.
        mb::Prefs::setInt("Level", 0);
        mb::Prefs::setInt("Mode", 1);
        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step();
        ASSERT_NE(gc(), nullptr);
        player = engine.findFirst<mb::game::PlayerController>();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(click("ObjectiveCloseBtn"));
        engine.step();
        // Drops the sounds of loading and of the briefing, so that the heard() counts in the tests
        // start from zero.
        audio().clearEvents();
    }
    GamePlayController* gc() { return engine.findFirst<GamePlayController>(); }
    // Found while the character is shown (a search skips it while the player drives).
    mb::game::PlayerController* pc() { return player; }
    mb::game::PlayerController* player = nullptr;
    // The car itself is two levels below ParkedCar_0. The root stays at the parking place when the
    // car drives off, which the driving test uses to measure the distance.
    SceneObject* car() { return object("ParkedCar_0")->transform().getChild(0)->getChild(0)->sceneObject(); }
    SceneObject* model() { return object("PlayerModel"); }
    // Reads the object's own flag and ignores hidden parents. A name that finds nothing gives
    // false, the same as a hidden object.
    bool self(std::string_view name) { return object(name) && object(name)->activeSelf(); }

    // Holds the button down: the frame runs with the button still pressed, and it stays so until
    // release(). A button that is not found is skipped, but the frame still passes.
    void press(std::string_view name) {
        if (mb::Button* b = button(name)) b->pointerDown();
        engine.step();
    }
    void release(std::string_view name) {
        if (mb::Button* b = engine.system<mb::UISystem>().findButton(name)) b->pointerUp(true);
        engine.step();
    }
    // A failed ASSERT in a helper leaves only the helper, so the test goes on after a tap that
    // missed and its later checks fail as well.
    void tap(std::string_view name) {
        ASSERT_TRUE(click(name));
        engine.step();
    }
    // Takes two frames, one with the key down and one with it up. The release needs its own frame,
    // or the next call would look like a key that is still held.
    void key(Key k) {
        mb::Input::state().setKey(k, true);
        engine.step();
        mb::Input::state().setKey(k, false);
        engine.step();
    }
    // The character walks up to parked car 0, beside its driver's door.
    void walkToCar() {
        // TPSPlayerPos is also where the character is put when getting out, so one spot serves
        // both ways.
        const glm::vec3 seat = car()->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform().position();
        model()->transform().setPosition(seat);
        // The position was written directly, so physics has to be told of it before the next steps
        // can find the character inside the car's zone.
        mb::Physics::syncTransforms();
        engine.step(0.02, 3);
    }
    void getIn() {
        walkToCar();
        tap("GetinBtn");
    }
    // Each shot is a full press and release, two frames long, because a button that stays down
    // does not fire again.
    void fire(int shots) {
        for (int i = 0; i < shots; ++i) {
            press("FireBtn");
            release("FireBtn");
        }
    }
    std::string animatorName() {
        return model()->component<mb::Animator>()->runtimeAnimatorController()->name();
    }
};

// ---------------------------------------------------------------- the control sets

struct SetCase {
    const char* name;
    // "car" is not a button but a cue to walk to the car, and it has to come before "GetinBtn",
    // which is shown only there.
    std::vector<const char*> steps;  // buttons tapped in order; "car" walks to the car first
    bool fists, pistol, driving;     // PlayerControls, shootingControls (own flags); VehicleCam and controls
    bool pistolDrawn;                // the body's pistol and the rig's weaponActive
    const char* animator;
    // GoogleTest picks this up to print a case by its name instead of dumping the bytes of the
    // struct.
    friend void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }
};
class ControlSets : public PlayerModes, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ControlSets, LeaveTheSceneObjectsAsTheTableSays) {
    const SetCase c = GetParam();
    start();
    // The steps run in the order listed, so one row describes a whole path. "DrawPistolBtn",
    // "car", "GetinBtn", "GetOutBtn" draws on foot, drives with the pistol out and ends on foot
    // with it still drawn.
    for (const char* step : c.steps) {
        if (std::string(step) == "car")
            walkToCar();
        else
            tap(step);
    }
    // Own flags are compared because getting in leaves the melee or pistol set as it was. With
    // fists in the car, PlayerControls stays on although TouchControls is switched off.
    EXPECT_EQ(self("PlayerControls"), c.fists);
    EXPECT_EQ(self("shootingControls"), c.pistol);
    for (const char* name : {"VehicleCam", "VehicleControls", "GetOutBtn"}) EXPECT_EQ(self(name), c.driving) << name;
    for (const char* name : {"PlayerModel", "PlayerCam", "TouchControls"}) EXPECT_EQ(self(name), !c.driving) << name;
    EXPECT_EQ(GamePlayController::driveMode, c.driving);
    EXPECT_EQ(pc()->pistol->activeSelf(), c.pistolDrawn);
    // PlayerCam is off while driving, so the search may find no rig. That is accepted, but a rig
    // that is found has to agree with the pistol.
    EXPECT_EQ(engine.findFirst<mb::CameraRig>() == nullptr ||
                  engine.findFirst<mb::CameraRig>()->weaponActive == c.pistolDrawn,
              true);
    EXPECT_EQ(animatorName(), c.animator);
    // The car takes over the "Player" tag while it is driven and goes back to "Drive" when left,
    // which lets the character's contact select it again.
    EXPECT_EQ(car()->tag, c.driving ? "Player" : "Drive");
    // A parked car is kinematic, so forces do not move it. Driving needs this off and its input
    // component on, and getting out reverses both.
    EXPECT_EQ(car()->component<mb::RigidBody>()->isKinematic, !c.driving);
    EXPECT_EQ(car()->component<mb::game::InputSystem>()->enabled(), c.driving);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ControlSets,
    ::testing::Values(
        SetCase{"AtStartFists", {}, true, false, false, false, "CombatAnimator"},
        SetCase{"DrawThePistol", {"DrawPistolBtn"}, false, true, false, true, "ShootingAnimator"},
        SetCase{"HolsterIt", {"DrawPistolBtn", "HolsterBtn"}, true, false, false, false, "CombatAnimator"},
        SetCase{"GetInWithFistsLeavesTheMeleeSetAsItWas", {"car", "GetinBtn"}, true, false, true, false,
                "CombatAnimator"},
        SetCase{"GetInWithThePistolKeepsItDrawn", {"DrawPistolBtn", "car", "GetinBtn"}, false, true, true, true,
                "ShootingAnimator"},
        SetCase{"GetOutWithThePistolStillDrawn", {"DrawPistolBtn", "car", "GetinBtn", "GetOutBtn"}, false, true,
                false, true, "ShootingAnimator"},
        SetCase{"GetOutWithFists", {"car", "GetinBtn", "GetOutBtn"}, true, false, false, false, "CombatAnimator"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- getting in and out

TEST_F(PlayerModes, GettingInDrivesTheCarAndGettingOutLeavesTheCharacterBesideIt) {
    start();
    SceneObject* root = object("ParkedCar_0");
    // The switch sits on the car's grandparent. It is off while the player drives and on again
    // afterwards, so a getting-in that forgot one half would show here.
    auto* carSwitch = root->component<mb::game::AIDetector>();
    ASSERT_NE(carSwitch, nullptr) << "the car's grandparent carries its own civilians' switch";
    getIn();
    EXPECT_FALSE(self("GetinBtn"));
    EXPECT_FALSE(carSwitch->enabled());
    EXPECT_EQ(object("VehicleInputManager")->component<mb::game::VehicleInputControls>()->PlayerVehicle.get(), car());
    EXPECT_EQ(object("MinimapCamera")->component<mb::game::MyMinimap>()->Player.get(), car());

    // Drive off on the throttle button, turn a little, stop.
    press("GasBtn");
    // Pressed while the throttle is still held: about 2 s of turning, 1 s straight on, then the
    // throttle is let go and the brake is held for 2 s.
    press("SteerLeftBtn");
    engine.step(1.0 / 60.0, 120);
    release("SteerLeftBtn");
    engine.step(1.0 / 60.0, 60);
    release("GasBtn");
    press("BrakeBtn");
    engine.step(1.0 / 60.0, 120);
    release("BrakeBtn");
    // Kept before getting out, both to prove that the car was driven and to check later that it
    // has not rolled on.
    const glm::vec3 parkedAt = car()->transform().position();
    EXPECT_GT(glm::distance(parkedAt, root->transform().position()), 5.0f) << "the car was driven";

    tap("GetOutBtn");
    const mb::Transform& spot =
        car()->component<mb::game::VehicleCollisionDetect>()->TPSPlayerPos->transform();
    EXPECT_NEAR(glm::distance(model()->transform().position(), spot.position()), 0.0f, 0.1f);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. Above 0.999 the two differ by roughly 5 degrees at most.
    EXPECT_GT(std::abs(glm::dot(model()->transform().rotation(), spot.rotation())), 0.999f) << "turned as the spot";
    EXPECT_FALSE(GamePlayController::driveMode);
    EXPECT_TRUE(carSwitch->enabled());
    EXPECT_TRUE(object("ParkingBay")->activeSelf()) << "the car parent's second child";
    EXPECT_EQ(object("MinimapCamera")->component<mb::game::MyMinimap>()->Player.get(), model())
        << "on foot the minimap follows the character";
    EXPECT_EQ(object("VehicleInputManager")->component<mb::game::VehicleInputControls>()->PlayerVehicle.get(), car())
        << "the bridge still names the last car";
    // One second without a driver. A car that kept its speed or its throttle would leave the 0.2
    // allowed below.
    engine.step(1.0 / 60.0, 60);
    EXPECT_LT(glm::distance(car()->transform().position(), parkedAt), 0.2f) << "a car left behind stands still";
    EXPECT_TRUE(self("GetinBtn")) << "the character reappears in the car's zone and may get in again";
}

TEST_F(PlayerModes, KeysPressTheButtonsThatAreShownAndOnlyThose) {
    start();
    key(Key::E);
    EXPECT_FALSE(GamePlayController::driveMode) << "E away from any car does nothing";
    // Q works both ways: here it draws the pistol, and the second Q further down returns to the
    // fists, because each time it presses whichever of the two buttons is shown.
    key(Key::Q);
    EXPECT_TRUE(self("shootingControls"));
    key(Key::LeftControl);
    EXPECT_EQ(gc()->magazine(), 11);
    // Set directly and not through key(), since the button has to stay held while the second key
    // arrives.
    mb::Input::state().setKey(Key::Mouse0, true);
    engine.step();
    EXPECT_EQ(gc()->magazine(), 10) << "the mouse fires too";
    mb::Input::state().setKey(Key::LeftControl, true);
    engine.step();
    EXPECT_EQ(gc()->magazine(), 10) << "a second key on a held button adds nothing";
    mb::Input::state().setKey(Key::Mouse0, false);
    mb::Input::state().setKey(Key::LeftControl, false);
    // Both keys are let go within one frame before Q is used, so the fire button is no longer held
    // when its set disappears.
    engine.step();
    key(Key::Q);
    EXPECT_TRUE(self("PlayerControls"));

    walkToCar();
    key(Key::E);
    EXPECT_TRUE(GamePlayController::driveMode);
    key(Key::H);
    EXPECT_EQ(heard("car_horn"), 1);
    auto* input = car()->component<mb::game::InputSystem>();
    // An axis keeps its value until it is written again, so each block below overwrites what the
    // one before it left.
    mb::Input::state().setAxis("Vertical", 1.0f, "keyboard");
    mb::Input::state().setAxis("Horizontal", -1.0f, "keyboard");
    engine.step();
    EXPECT_FLOAT_EQ(input->Accel, 1.0f) << "W presses the throttle";
    EXPECT_FLOAT_EQ(input->Steer, -1.0f) << "A steers left";
    mb::Input::state().setAxis("Vertical", -1.0f, "keyboard");
    mb::Input::state().setAxis("Horizontal", 0.0f, "keyboard");
    mb::Input::state().setButton("Jump", true, "keyboard");
    engine.step();
    EXPECT_FLOAT_EQ(input->Accel, -1.0f) << "S brakes";
    EXPECT_FLOAT_EQ(input->Steer, 0.0f);
    EXPECT_FLOAT_EQ(input->Brake, 1.0f) << "Space holds the hand brake";
    mb::Input::state().releaseAll();
    engine.step();
    EXPECT_FLOAT_EQ(input->Accel, 0.0f);

    // A panel over the HUD takes the keys as it takes a finger.
    tap("PauseBtn");
    // The same key is tried under the panel and again after it closes. The second try getting out
    // proves that the first was blocked by the panel and not by the car.
    key(Key::E);
    EXPECT_TRUE(GamePlayController::driveMode) << "paused: E does not get out";
    tap("ResumeBtn");
    key(Key::E);
    EXPECT_FALSE(GamePlayController::driveMode);
}

// ---------------------------------------------------------------- the pistol

TEST_F(PlayerModes, TwelveShotsEmptyTheMagazineAndTheThirteenthWaitsForTheReload) {
    start();
    tap("DrawPistolBtn");
    fire(12);
    EXPECT_EQ(gc()->magazine(), 0);
    EXPECT_EQ(text("remainingBulletTxt"), "0");
    // The last shot itself raises the block, so no further press is needed to find the magazine
    // empty.
    EXPECT_TRUE(GamePlayController::stopeFire);
    EXPECT_EQ(heard("pistol_shot"), 12);
    // The shot's request, as the hit-scan finds it on its next physics step.
    auto requested = [&] {
        // The flag is lowered first and read straight after the press, before a frame runs, since
        // the hit-scan's physics step may take the request. The button has to be shown, as its
        // pointer is used unchecked.
        GamePlayController::gunShoot = false;
        mb::Button* b = button("FireBtn");
        b->pointerDown();
        const bool shot = GamePlayController::gunShoot;
        b->pointerUp(true);
        engine.step();
        return shot;
    };
    EXPECT_FALSE(requested()) << "no thirteenth shot";
    EXPECT_EQ(gc()->magazine(), 0);

    press("ReloadBtn");
    release("ReloadBtn");
    EXPECT_EQ(heard("reload"), 1);
    EXPECT_TRUE(model()->component<mb::Animator>()->getBool("Reload"));
    // Stops short of the 2 s wait, tries a shot in the gap, and then runs just past the wait. The
    // magazine therefore changes between two checks that lie close together.
    run(1.9);
    fire(1);
    EXPECT_EQ(gc()->magazine(), 0) << "still blocked before the 2 s";
    run(0.15);
    EXPECT_EQ(gc()->magazine(), 12);
    // A refill moves a full magazine out of the reserve: 24 becomes 12 while the magazine goes
    // from 0 to 12.
    EXPECT_EQ(gc()->reserve(), 12);
    EXPECT_EQ(text("remainingBulletTxt"), "12");
    EXPECT_EQ(text("totalBulletsTxt"), "12");
    EXPECT_TRUE(requested());
    EXPECT_EQ(gc()->magazine(), 11);
}

TEST_F(PlayerModes, TwoRefillsMakeThirtySixShotsAndAnEmptyReloadKeepsTheBlock) {
    start();
    tap("DrawPistolBtn");
    // Round one leaves 12 in the magazine and 12 in reserve, round two 12 and 0. Round three
    // empties the magazine and its reload finds nothing, so 3 x 12 = 36 shots were heard.
    for (int magazine = 0; magazine < 3; ++magazine) {
        fire(12);
        press("ReloadBtn");
        release("ReloadBtn");
        run(2.1);
    }
    EXPECT_EQ(heard("pistol_shot"), 36);
    EXPECT_EQ(gc()->magazine(), 0);
    EXPECT_EQ(gc()->reserve(), 0);
    EXPECT_TRUE(GamePlayController::stopeFire) << "nothing was loaded, so the pistol stays blocked";
    // Presses against an empty, blocked pistol must change neither the count nor the number of
    // shot sounds.
    fire(3);
    EXPECT_EQ(gc()->magazine(), 0) << "never below zero";
    EXPECT_EQ(heard("pistol_shot"), 36);
}

TEST_F(PlayerModes, AReloadWithFiveLeftRefillsNothingAndEachPressRunsItsOwnWait) {
    start();
    tap("DrawPistolBtn");
    fire(7);
    // Five rounds are left (12 - 7), and a reload fills only an empty magazine, so both magazine
    // and reserve keep their numbers although the sound is heard.
    press("ReloadBtn");
    release("ReloadBtn");
    run(1.0);
    press("ReloadBtn");
    release("ReloadBtn");
    // The second press comes about 1 s after the first, so the two waits overlap. Running 3 s more
    // lets both end before the counts are read.
    run(3.0);
    EXPECT_EQ(gc()->magazine(), 5);
    EXPECT_EQ(gc()->reserve(), 24);
    EXPECT_EQ(heard("reload"), 2);
    EXPECT_FALSE(GamePlayController::stopeFire);
}

// ---------------------------------------------------------------- sprint and the small buttons

TEST_F(PlayerModes, SprintDoublesTheCharacterWhileHeld) {
    start();
    auto* motor = model()->component<mb::CharacterMotor>();
    auto* animator = model()->component<mb::Animator>();
    // Running with the stick pushed all the way, then sprinting: twice the ground covered.
    mb::Input::state().setAxis("Vertical", 1.0f, "keyboard");
    // Measures one second of steady movement. The first half second is left out so that speeding
    // up does not lower the result, and height is ignored so that only ground distance counts.
    auto covered = [&] {
        run(0.5);  // up to speed
        const glm::vec3 from = model()->transform().position();
        run(1.0);
        const glm::vec3 to = model()->transform().position();
        return glm::length(glm::vec2(to.x - from.x, to.z - from.z));
    };
    const float running = covered();
    // Stays held through the second measurement, since sprint lasts only as long as the button is
    // down.
    press("SprintBtn");
    EXPECT_TRUE(gc()->sprinting());
    EXPECT_TRUE(animator->getBool("isSprint"));
    const float sprinting = covered();
    EXPECT_GT(running, 3.0f);
    // Allows ratios from 1.75 to 2.25, because the distance comes from real movement, while the
    // multipliers below are exact.
    EXPECT_NEAR(sprinting / running, 2.0f, 0.25f);
    EXPECT_FLOAT_EQ(motor->moveSpeedMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(motor->animSpeedMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(animator->speed(), 2.0f) << "the clips play twice as fast";
    release("SprintBtn");
    mb::Input::state().setAxis("Vertical", 0.0f, "keyboard");
    // The multipliers have to go back to 1 on release, or the next walk would start at double
    // speed.
    EXPECT_FLOAT_EQ(motor->moveSpeedMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(motor->animSpeedMultiplier, 1.0f);
    EXPECT_FALSE(animator->getBool("isSprint"));
}

TEST_F(PlayerModes, LaserHornFlagsAndTheAdHandlersThatDoNothing) {
    start();
    tap("DrawPistolBtn");
    press("LaserBtn");
    EXPECT_TRUE(pc()->laserFire->activeSelf());
    release("LaserBtn");
    EXPECT_FALSE(pc()->laserFire->activeSelf());
    gc()->FlyButton();
    EXPECT_TRUE(GamePlayController::flyNow && GamePlayController::stopFly);
    gc()->StoprFly();
    // StoprFly lowers stopFly and leaves flyNow raised, so the two flags do not move together.
    EXPECT_TRUE(GamePlayController::flyNow && !GamePlayController::stopFly);
    press("JumpButton");
    EXPECT_TRUE(GamePlayController::jumpNow);
    EXPECT_FALSE(active("RopeBtn")) << "the rope button is in the fists' set";
    // The rope button belongs to the fists' set, so the pistol has to be put away before it can be
    // tapped.
    tap("HolsterBtn");
    tap("RopeBtn");
    EXPECT_TRUE(GamePlayController::ropePress);
    // Only the names matter here: each has to find an operation to call, and the check below makes
    // sure that none of them asked for an advertisement.
    for (const char* handler : {"DoubleReward", "Show_RewardedInterstitial", "Show_OtherAd", "ReloadUp"})
        EXPECT_TRUE(gc()->callByName(handler)) << handler;
    EXPECT_TRUE(interstitials.empty());
}

}  // namespace
