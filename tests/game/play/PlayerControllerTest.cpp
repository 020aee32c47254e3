// The player character's own component on the real character: the chosen body, what the character
// walks into, and the operations its clips call at set times.
#include "game/support/PlayerTestSupport.h"

#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/play/AnimationController.h"
#include "game/play/AnimationEventTrigger.h"
#include "game/play/CurrentPlayer.h"
#include "game/actors/FightingModeController.h"
#include "game/world/Pickups.h"
#include "game/cast/PlayerAnimators.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using mb::SceneObject;
using mb::Prefs;
using mb::game::CurrentPlayer;
using mb::game::GamePlayController;
using mb::game::PlayerController;

namespace {

// The base fixture provides the world, and a test builds it by calling build() itself. That lets
// it store preferences or set the static counters first, so that the character starts up with
// them.
class PlayerControllerTest : public mbtest::PlayerWorld {
  protected:
    // Dereferences the controller without a check, so a test calls build() before it uses this.
    PlayerController& pc() { return *player.controller; }
};

// ---------------------------------------------------------------- the chosen body

class ChosenBody : public PlayerControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChosenBody, ShowsThatBodyOnlyAndTakesOverItsParts) {
    const int chosen = GetParam();
    // Has to be stored before build(), because the body is picked while the character is built:
    // the very next check already expects playerNo to match.
    Prefs::setInt("SelectedPlayer", chosen);
    build();
    EXPECT_EQ(pc().playerNo, chosen);
    for (int i = 0; i < mb::game::kPlayerBodies; ++i)
        EXPECT_EQ(player.bodies[static_cast<size_t>(i)]->activeSelf(), i == chosen) << "body " << i;

    SceneObject* body = player.bodies[static_cast<size_t>(chosen)];
    // CurrentPlayer is the body's own list of its parts. The controller should hold these very
    // objects, so the checks below compare identity and not names.
    const auto* parts = body->component<CurrentPlayer>();
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(pc().pistol, parts->playerPiston);
    EXPECT_EQ(pc().muzzleFlash, parts->muzleFlash);
    EXPECT_EQ(pc().laserFire, parts->laserLight);
    EXPECT_EQ(pc().LeftArmCollider, parts->LHandCollider);
    EXPECT_EQ(pc().RightArmCollider, parts->RHandCollider);
    EXPECT_EQ(pc().LegCollider, parts->LegCollider);
    for (const mb::Ref<SceneObject>& p : {pc().pistol, pc().muzzleFlash, pc().laserFire, pc().LeftArmCollider,
                                         pc().RightArmCollider, pc().LegCollider}) {
        // Stops the test on an empty reference, since the two checks after it dereference p.
        ASSERT_TRUE(p);
        // Ancestry is tested as well as identity, so a body whose list named a part of another
        // body would fail here.
        EXPECT_TRUE(p->transform().isChildOf(body->transform())) << p->name << " is the chosen body's";
        EXPECT_FALSE(p->activeSelf()) << p->name << " starts switched off";
    }
    // Both arms share one tag while the leg has its own, so whatever is hit can tell a punch from
    // a kick but not left from right.
    EXPECT_EQ(pc().LeftArmCollider->tag, "PlayerPunch");
    EXPECT_EQ(pc().RightArmCollider->tag, "PlayerPunch");
    EXPECT_EQ(pc().LegCollider->tag, "PlayerLeg");
    EXPECT_EQ(player.animator->avatar, body->component<mb::Animator>()->avatar)
        << "the shared animator drives the shown body";

    // Drawing the pistol shows this body's pistol and no other.
    pc().PistolOn();
    // Being active in the tree needs the pistol and all its parents switched on, so this also
    // proves that the pistol hangs under the body being shown.
    EXPECT_TRUE(pc().pistol->isActiveInTree());
    for (int i = 0; i < mb::game::kPlayerBodies; ++i) {
        if (i == chosen) continue;
        // Reads the pistol's own flag on purpose. The other bodies are hidden, so a check through
        // the tree would be false even if their pistols had been switched on by mistake.
        EXPECT_FALSE(
            player.bodies[static_cast<size_t>(i)]->component<CurrentPlayer>()->playerPiston->activeSelf());
    }
    pc().PistolOff();
    EXPECT_FALSE(pc().pistol->activeSelf());
}

// Range leaves out its upper end, so with four bodies the test runs for 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(EveryCharacter, ChosenBody, ::testing::Range(0, mb::game::kPlayerBodies));

TEST_F(PlayerControllerTest, TheFourBodiesLookDifferent) {
    build();
    // Sets drop duplicates, so a size of four is reached only when no two bodies share a torso
    // colour, and likewise for the head heights.
    std::set<std::tuple<float, float, float>> torsoColours;
    std::set<float> heights;
    for (SceneObject* body : player.bodies) {
        mb::Transform* torso = body->transform().find("Mesh")->find("Torso");
        ASSERT_NE(torso, nullptr);
        const glm::vec4 c = torso->sceneObject()->component<mb::MeshRenderer>()->colour;
        torsoColours.insert({c.r, c.g, c.b});
        heights.insert(body->transform().find("Mesh")->find("Head")->localPosition().y);
    }
    EXPECT_EQ(torsoColours.size(), 4u);
    EXPECT_EQ(heights.size(), 4u);
}

// ---------------------------------------------------------------- pickups

TEST_F(PlayerControllerTest, ACoinCountsOnceAndTheLabelShowsItAtTheNextTaskCheck) {
    // The counter is static and build() leaves it alone, so the expected total is 6 + 1 = 7 and
    // not 1.
    GamePlayController::collectCoins = 6;  // coins of earlier levels stay counted
    build();
    // Inside both of the character's volumes at once.
    mb::Ref<SceneObject> coinRef(mb::game::buildCoin(nullptr, {0.0f, 0.0f, 0.0f}));
    // A single frame covers the whole chain: the contact, the count, the raised check, the
    // controller's answer to it and the new label text.
    engine.step(kFrame);
    EXPECT_EQ(GamePlayController::collectCoins, 7)
        << "one coin, though two of the character's volumes met it";
    EXPECT_FALSE(GamePlayController::checkTask) << "raised, and taken by the controller's per-frame step";
    EXPECT_EQ(gpc->collectCoinsTxt->text, "7");
    EXPECT_FALSE(coinRef) << "the whole pickup is gone";
    EXPECT_EQ(heard("door_open"), 1);
    // Further frames on the same spot would show a late second count from the other volume.
    steps(10);
    EXPECT_EQ(GamePlayController::collectCoins, 7);
}

TEST_F(PlayerControllerTest, ADiamondCountsAndRaisesTheTaskCheck) {
    build();
    // Built far from the character so that nothing is collected until touch() brings the two
    // together.
    SceneObject* gem = mb::game::buildDiamond(nullptr, kFarAway);
    // The controller's per-frame step lowers checkTask again, as the coin test shows. With it
    // disabled the flag stays up long enough to be read.
    gpc->setEnabled(false);  // keep the task check raised to see it
    touch(gem);
    EXPECT_EQ(GamePlayController::collectDiamonds, 1);
    EXPECT_TRUE(GamePlayController::checkTask);
    EXPECT_EQ(heard("checkpoint"), 1);
}

struct HealthCase {
    const char* name;
    // Fill amounts of the health bar, where 1 is full. The pack adds 0.2 and the result stops at
    // 1: 0.5 becomes 0.7, while 0.9 would become 1.1 and is held at 1.0.
    float before, after;
};
class HealthPack : public PlayerControllerTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(HealthPack, AddsAFifthUpToAFullBar) {
    build();
    gpc->healthImg->setFillAmount(GetParam().before);
    SceneObject* pack = mb::game::buildHealthPack(nullptr, kFarAway);
    // Taken before the touch because the pack is destroyed by it. The raw pointer could not be
    // asked afterwards, whereas the reference then reads as empty.
    mb::Ref<SceneObject> packRef(pack);
    touch(pack);
    EXPECT_NEAR(gpc->healthImg->fillAmount(), GetParam().after, 1e-5f);
    EXPECT_FALSE(packRef);
}
INSTANTIATE_TEST_SUITE_P(Bars, HealthPack,
                         ::testing::Values(HealthCase{"Half", 0.5f, 0.7f},
                                           HealthCase{"NearlyFull", 0.9f, 1.0f},
                                           HealthCase{"Full", 1.0f, 1.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PlayerControllerTest, AManPlaceSwitchesOffWithTheCheckpointSound) {
    build();
    SceneObject* marker = mb::game::buildManPlace(nullptr, kFarAway, "Fountain");
    moveTo(marker, {0.0f, 0.0f, 0.0f});
    steps(2);
    // The marker is switched off and not destroyed, unlike the coin and the health pack, so its
    // raw pointer can still be read here.
    EXPECT_FALSE(marker->activeSelf());
    EXPECT_EQ(heard("checkpoint"), 1);
}

// ---------------------------------------------------------------- blows, cars, doors, traffic

TEST_F(PlayerControllerTest, AnEnemyFistTakesOneHundredthPerContact) {
    build();
    // The tag is spelled "EnimyPunch" throughout, and a contact is recognised by that exact text.
    // A corrected spelling here alone would no longer count as a blow.
    SceneObject* fist = volume("EnemyFist", "EnimyPunch");
    touch(fist);
    EXPECT_NEAR(gpc->healthImg->fillAmount(), 0.99f, 1e-5f);
    // Damage belongs to the start of a contact and not to its duration. The bar goes from 1.00 to
    // 0.99, holds for twenty frames, and reaches 0.98 only after the fist has left and come back.
    steps(20);
    EXPECT_NEAR(gpc->healthImg->fillAmount(), 0.99f, 1e-5f) << "a fist resting on the character is one blow";
    leave(fist);
    touch(fist);
    EXPECT_NEAR(gpc->healthImg->fillAmount(), 0.98f, 1e-5f);
}

TEST_F(PlayerControllerTest, TheLastCarTouchedIsTheOneSelectedEvenAfterLeavingIt) {
    build();
    SceneObject* first = volume("FirstCar", "Drive");
    SceneObject* second = volume("SecondCar", "Drive");
    touch(first);
    EXPECT_EQ(pc().SelectVehicle.get(), first);
    EXPECT_EQ(heard("checkpoint"), 1);
    leave(first);
    // The selection has to outlive the contact, so only another car replaces it. Touching the
    // second car below does exactly that.
    EXPECT_EQ(pc().SelectVehicle.get(), first) << "leaving hides the button but keeps the car";
    touch(second);
    EXPECT_EQ(pc().SelectVehicle.get(), second);
}

TEST_F(PlayerControllerTest, TheGetInAndDoorButtonsFollowTheirTriggers) {
    build();
    SceneObject* getIn = SceneObject::create("GetinBtn");
    SceneObject* doorButton = SceneObject::create("doorOpenButton");
    // Both buttons start hidden, so finding one shown later proves that its trigger did it.
    getIn->setActive(false);
    doorButton->setActive(false);
    // The buttons are handed over after build(), so the contact handlers have to look at these
    // fields when a touch happens and not keep what they saw at the start.
    gpc->GetinBtn = getIn;
    gpc->doorOpenButton = doorButton;

    SceneObject* car = volume("Car", "Drive");
    touch(car);
    EXPECT_TRUE(getIn->activeSelf());
    leave(car);
    EXPECT_FALSE(getIn->activeSelf());

    SceneObject* door = volume("Door", "DoorInside");
    touch(door);
    EXPECT_TRUE(doorButton->activeSelf());
    leave(door);
    EXPECT_FALSE(doorButton->activeSelf());
    // The door's contact must not bring back the button that belongs to cars.
    EXPECT_FALSE(getIn->activeSelf());
}

TEST_F(PlayerControllerTest, ADoorTriggerIsRemembered) {
    build();
    SceneObject* door = volume("Door", "DoorInside");
    touch(door);
    // The door is left before the check, so this asks that doorObj survives the end of the
    // contact, as SelectVehicle does for a car.
    leave(door);
    EXPECT_EQ(pc().doorObj.get(), door);
}

TEST_F(PlayerControllerTest, ATrafficCarTouchedStopsAndDrivesOnAfterItsDelay) {
    mb::game::TrafficVehicleAI* ai = nullptr;
    SceneObject* car = nullptr;
    // The callback adds the traffic car while the world is being built and passes the pointers out
    // through the captured locals, which is why both are declared before it.
    build([&] {
        car = volume("TrafficCar", "AI");
        car->add<mb::NavAgent>()->speed = 2.0f;
        ai = car->add<mb::game::TrafficVehicleAI>();
    });
    auto* agent = car->component<mb::NavAgent>();
    touch(car);
    EXPECT_FLOAT_EQ(agent->speed, 0.0f);
    EXPECT_TRUE(ai->hornPlay);
    leave(car);
    // Checks both sides of the delay: 0.2 s before it ends the car still stands, and the next 0.4
    // s carry the clock to 0.2 s past it.
    seconds(mb::game::TrafficVehicleAI::kRestartDelay - 0.2);
    EXPECT_FLOAT_EQ(agent->speed, 0.0f);
    seconds(0.4);
    // The car is compared with the restart constant and not with the 2.0 it was given at the
    // start.
    EXPECT_FLOAT_EQ(agent->speed, mb::game::TrafficVehicleAI::kRestartSpeed);
}

TEST_F(PlayerControllerTest, CharacterSwitchedOffAndOnMeetsWhatItStandsInAfresh) {
    build();
    SceneObject* car = volume("Car", "Drive");
    touch(car);
    // Cleared by hand so that the car can come back into the field only through a new contact.
    // Without this the old selection would satisfy the last check.
    pc().SelectVehicle.reset();
    player.model->setActive(false);  // into a car and out again, on the same spot
    // Frames must pass while the character is off, so that the old contact is dropped before it is
    // switched on again.
    steps(2);
    player.model->setActive(true);
    steps(2);
    EXPECT_EQ(pc().SelectVehicle.get(), car);
}

// ---------------------------------------------------------------- clip events

struct ClipCase {
    const char* name;
    bool shooting;  // which state machine
    const char* state;
    // Turned into frames of 0.01 s with 0.5 added before the cut to a whole number. For 0.35 the
    // division may come out just under 35, and a plain cut would then run 34 frames.
    float at;          // seconds into the clip
    // Has to match one of the names compared in the test body, since value stays false for a name
    // with no branch.
    const char* part;  // the part switched, or a bool cleared
    bool expected;
};
class ClipEvents : public PlayerControllerTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipEvents, ClipsCallTheCharactersOperationsAtTheirTimes) {
    const ClipCase& c = GetParam();
    build();
    mb::Animator& a = *player.animator;
    const auto& machines = mb::game::playerAnimators();
    a.setRuntimeAnimatorController(c.shooting ? machines.shooting : machines.combat);
    // The bool that sent the machine into the state, as the fire and reload buttons set them.
    if (std::string(c.state) == "Shoot") a.setBool("Shoot", true);
    // The bool is raised first so that a later false means the clip cleared it, and not that it
    // had never been set.
    if (std::string(c.state) == "Reload") a.setBool("Reload", true);
    // Raised beforehand for the same reason: the "ReArms" cases pass only if the clip's own event
    // lowers it.
    mb::game::FightingModeController::clickCounter = true;
    // Lights the flash by hand, so that the clip's event has something to put out.
    if (std::string(c.part) == "Muzzle_Off") pc().Muzzle_On();
    // Enters the state directly at time zero, so the times in the table count from the start of
    // the clip and no transition shifts them.
    a.play(c.state, 0.0f);
    // Frames of 1/100 s up to the time asked; the animator advances after the frame's routines.
    engine.step(0.01, static_cast<int>(c.at / 0.01f + 0.5f));
    const std::string part = c.part;
    bool value = false;
    if (part == "RHC")
        value = pc().RightArmCollider->activeSelf();
    else if (part == "LHC")
        value = pc().LeftArmCollider->activeSelf();
    else if (part == "Leg")
        value = pc().LegCollider->activeSelf();
    else if (part == "Pistol")
        value = pc().pistol->activeSelf();
    else if (part == "Muzzle_Off")
        value = pc().muzzleFlash->activeSelf();
    else if (part == "Shoot")
        value = a.getBool("Shoot");
    else if (part == "Reload")
        value = a.getBool("Reload");
    else if (part == "clickCounter")
        value = mb::game::FightingModeController::clickCounter;
    EXPECT_EQ(value, c.expected) << c.state << " at " << c.at << " s";
}

// Cases of one clip bracket its events. For the jab the right arm is off at 0.10 s, on at 0.20 s
// and off at 0.35 s, while the click lock still holds at 0.35 s and is gone at 0.45 s.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipEvents,
    ::testing::Values(ClipCase{"JabNotYet", false, "Punch1", 0.10f, "RHC", false},
                      ClipCase{"JabOut", false, "Punch1", 0.20f, "RHC", true},
                      ClipCase{"JabBack", false, "Punch1", 0.35f, "RHC", false},
                      ClipCase{"JabLocksUntilItsCounter", false, "Punch1", 0.35f, "clickCounter", true},
                      ClipCase{"JabReArms", false, "Punch1", 0.45f, "clickCounter", false},
                      ClipCase{"HookOut", false, "Punch2", 0.20f, "LHC", true},
                      ClipCase{"HookBack", false, "Punch2", 0.35f, "LHC", false},
                      ClipCase{"UppercutOut", false, "Punch3", 0.30f, "RHC", true},
                      ClipCase{"KickOut", false, "Kick", 0.30f, "Leg", true},
                      ClipCase{"KickBack", false, "Kick", 0.55f, "Leg", false},
                      ClipCase{"KickReArms", false, "Kick", 0.65f, "clickCounter", false},
                      ClipCase{"FlashGoesOut", true, "Shoot", 0.15f, "Muzzle_Off", false},
                      ClipCase{"ShotStillOn", true, "Shoot", 0.20f, "Shoot", true},
                      ClipCase{"ShotClearsItsBool", true, "Shoot", 0.32f, "Shoot", false},
                      ClipCase{"ReloadLowersThePistol", true, "Reload", 1.0f, "Pistol", false},
                      ClipCase{"ReloadRaisesItAgain", true, "Reload", 1.7f, "Pistol", true},
                      ClipCase{"ReloadStillOn", true, "Reload", 1.9f, "Reload", true},
                      ClipCase{"ReloadClearsItsBool", true, "Reload", 2.02f, "Reload", false}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- cut-scene events

TEST_F(PlayerControllerTest, CutSceneEndHandsBackToThePlayer) {
    SceneObject* shot = nullptr;
    SceneObject* cutScene = nullptr;
    build([&] {
        // The order of creation matters: IntroShot becomes child 0 and SecondShot child 1. The
        // test expects the first to be switched off and the second to be left alone.
        cutScene = SceneObject::create("CutScene");
        cutScene->tag = "CutScene";
        shot = SceneObject::create("IntroShot", &cutScene->transform());
        SceneObject::create("SecondShot", &cutScene->transform());
        cutScene->add<mb::game::AnimationController>();
        cutScene->add<mb::game::AnimationEventTrigger>();
    });
    // Hidden first, so that PlayerModelActive has to be what shows the character again.
    player.model->setActive(false);
    mbtest::LogCapture log;
    // The operations are called by name, as events do it, and the returned true shows that one of
    // the object's components answered.
    EXPECT_TRUE(cutScene->callByName("MotherAnimationTrigger"));
    EXPECT_EQ(log.count(spdlog::level::info, "StartPlayer"), 1);
    EXPECT_TRUE(cutScene->callByName("PlayerModelActive"));
    EXPECT_TRUE(player.model->activeSelf());
    EXPECT_FALSE(shot->activeSelf());
    EXPECT_TRUE(cutScene->transform().getChild(1)->sceneObject()->activeSelf()) << "only the first child";
}

}  // namespace
