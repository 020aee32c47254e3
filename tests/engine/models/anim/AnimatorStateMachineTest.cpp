// States, parameters and transitions of the animator, as the character, enemy and door drive them.
#include "AnimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mb::animtest {
namespace {

using C = TransitionCondition;

// Idle leaves on each kind of condition; "Hit" is reachable from any state by a trigger.
std::shared_ptr<StateMachine> locomotion() {
    // No default state is named, and the tests start in "Idle", so the state added first is the
    // one entered.
    auto c = std::make_shared<StateMachine>("Locomotion");
    c->addBool("Shoot");
    c->addBool("Crouch");
    c->addFloat("Forward");
    c->addInteger("Weapon");
    c->addTrigger("Hit");
    // Each clip lasts 1 s and loops, so at speed 1 the normalized time equals the seconds spent in
    // the state. Clips carry the name of their state, which the avatar test relies on when it
    // expects "Run" for both.
    for (const char* s : {"Idle", "Shoot", "Run", "Back", "Armed", "Crouched", "Hit"})
        c->addState(s, clip(s, 1.0f, true));
    c->addTransition({.from = "Idle", .to = "Shoot", .conditions = {C::isTrue("Shoot")}});
    // The two thresholds on "Forward" leave a band from -0.5 to 0.5, ends included, in which
    // neither "Run" nor "Back" is taken.
    c->addTransition({.from = "Idle", .to = "Run", .conditions = {C::greater("Forward", 0.5f)}});
    c->addTransition({.from = "Idle", .to = "Back", .conditions = {C::less("Forward", -0.5f)}});
    c->addTransition({.from = "Idle", .to = "Armed", .conditions = {C::equals("Weapon", 2)}});
    // Both conditions must hold: "Crouch" alone is not enough once "Forward" reaches 0.1.
    c->addTransition(
        {.from = "Idle", .to = "Crouched", .conditions = {C::isTrue("Crouch"), C::less("Forward", 0.1f)}});
    // Added last on purpose of no ordering: the case AnyStateComesFirst expects it to win over the
    // transitions of "Idle" that were added before it.
    c->addTransition(
        {.from = std::string(StateMachine::AnyState), .to = "Hit", .conditions = {C::isTrue("Hit")}});
    return c;
}

// One row of the table: what is set on a fresh animator before its first frame, and the state that
// frame must end in.
struct ConditionCase {
    const char* name;
    std::function<void(Animator&)> set;
    const char* expected;
};

class TransitionConditions : public ::testing::TestWithParam<ConditionCase> {};

// A single frame is enough because none of these transitions has an exit time, so a condition that
// holds is acted on in the first frame that reads it.
TEST_P(TransitionConditions, LeaveIdleOnlyWhenEveryConditionHolds) {
    AnimatedObject a(locomotion());
    GetParam().set(*a.animator);
    a.frames(1);
    EXPECT_EQ(a.animator->currentStateName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Animator, TransitionConditions,
    ::testing::Values(ConditionCase{"NothingSet", [](Animator&) {}, "Idle"},
                      ConditionCase{"BoolTrue", [](Animator& a) { a.setBool("Shoot", true); }, "Shoot"},
                      ConditionCase{"FloatAtThresholdIsNotGreater",
                                    [](Animator& a) { a.setFloat("Forward", 0.5f); }, "Idle"},
                      ConditionCase{"FloatGreater", [](Animator& a) { a.setFloat("Forward", 0.51f); }, "Run"},
                      ConditionCase{"FloatLess", [](Animator& a) { a.setFloat("Forward", -0.6f); }, "Back"},
                      ConditionCase{"IntEquals", [](Animator& a) { a.setInteger("Weapon", 2); }, "Armed"},
                      ConditionCase{"IntOther", [](Animator& a) { a.setInteger("Weapon", 3); }, "Idle"},
                      ConditionCase{"OneOfTwoConditions",
                                    [](Animator& a) {
                                        // 0.3 is neither below 0.1 nor above 0.5, so the crouch
                                        // transition fails on its second condition and "Run"
                                        // cannot fire in its place. The next case leaves "Forward"
                                        // at its default of 0, which is below 0.1.
                                        a.setBool("Crouch", true);
                                        a.setFloat("Forward", 0.3f);
                                    },
                                    "Idle"},
                      ConditionCase{"BothConditions", [](Animator& a) { a.setBool("Crouch", true); },
                                    "Crouched"},
                      ConditionCase{"Trigger", [](Animator& a) { a.setTrigger("Hit"); }, "Hit"},
                      ConditionCase{"AnyStateComesFirst",
                                    [](Animator& a) {
                                        // Both transitions are ready in the same frame, so the
                                        // result shows which is tried first.
                                        a.setBool("Shoot", true);
                                        a.setTrigger("Hit");
                                    },
                                    "Hit"},
                      ConditionCase{"ResetTrigger",
                                    [](Animator& a) {
                                        // Set and reset happen before any frame runs, so no
                                        // transition gets to read the trigger.
                                        a.setTrigger("Hit");
                                        a.resetTrigger("Hit");
                                    },
                                    "Idle"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Triggers are read back through getBool, which lets the test tell a trigger that is still pending
// from one that a transition has used up.
TEST(AnimatorTrigger, IsUsedUpByItsTransitionAndWaitsWhileFrozen) {
    AnimatedObject a(locomotion());
    // At speed 0 the state machine does not move on at all: three frames pass and the trigger,
    // though its transition is ready, is not read.
    a.animator->setSpeed(0.0f);
    a.animator->setTrigger("Hit");
    a.frames(3);
    EXPECT_TRUE(a.animator->isInState("Idle"));
    EXPECT_TRUE(a.animator->getBool("Hit")) << "a trigger no transition has read stays set";

    a.animator->setSpeed(1.0f);
    a.frames(1);
    EXPECT_TRUE(a.animator->isInState("Hit"));
    EXPECT_FALSE(a.animator->getBool("Hit"));
    // The frame that entered "Hit" left its clock at 0, so these 16 frames bring it to 16/64 =
    // 0.25 of the 1 s clip.
    a.frames(16);
    EXPECT_TRUE(a.animator->isInState("Hit"));
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 16 * kFrame) << "the used trigger must not re-enter Hit";
}

// The enemy's death: an any-state transition on a bool that stays true must not restart its
// target every frame, unless it is marked to.
TEST(AnimatorAnyState, KeepsItsTargetPlayingUnlessAllowedToReenterIt) {
    // The same setup runs with and without permission to re-enter; only the clock tells the two
    // apart, since the animator is in "Die" both times.
    for (bool toSelf : {false, true}) {
        auto c = std::make_shared<StateMachine>("Enemy");
        c->addBool("Dead");
        c->addState("Walk", clip("walk", 1.0f, true));
        c->addState("Die", clip("die", 1.0f, false));
        c->addTransition({.from = std::string(StateMachine::AnyState),
                          .to = "Die",
                          .conditions = {C::isTrue("Dead")},
                          .canTransitionToSelf = toSelf});
        AnimatedObject a(c);
        a.animator->setBool("Dead", true);
        a.frames(8);
        EXPECT_TRUE(a.animator->isInState("Die"));
        // Frame 1 enters "Die" at time 0 and the other seven advance it, giving 7/64. With
        // re-entry allowed, "Dead" is still true in each later frame, so every frame starts the
        // clip again and the clock reads 0.
        EXPECT_FLOAT_EQ(a.animator->normalizedTime(), toSelf ? 0.0f : 7 * kFrame)
            << "canTransitionToSelf " << toSelf;
    }
}

// ---------------------------------------------------------------- exit time

struct ExitCase {
    const char* name;
    bool loop;
    // Counted in clip lengths, not seconds: on the 0.5 s clip used here, 0.5 stands for 0.25 s and
    // 2.0 for 1 s.
    float exitTime;
    double conditionFrom;  // seconds; the condition is set before the first frame at or after it
    double leavesAt;       // seconds of the frame that leaves "Run"
};

class ExitTime : public ::testing::TestWithParam<ExitCase> {};

// Plays frame by frame, raising "Stop" at the time the case gives, and notes the end of the first
// frame that finds the animator in "Idle".
TEST_P(ExitTime, WaitsForThePointInTheClip) {
    const ExitCase& p = GetParam();
    auto c = std::make_shared<StateMachine>("Exit");
    c->addBool("Stop");
    c->addState("Run", clip("run", 0.5f, p.loop));
    c->addState("Idle", clip("idle", 1.0f, true));
    c->addTransition({.from = "Run",
                      .to = "Idle",
                      .conditions = {C::isTrue("Stop")},
                      .hasExitTime = true,
                      .exitTime = p.exitTime});
    AnimatedObject a(c);
    // Negative means "Run" has not been left. If that is still so after 256 frames (4 s), the
    // comparison below fails on -1 instead of the loop running on.
    double left = -1.0;
    for (int frame = 1; frame <= 256 && left < 0.0; ++frame) {
        // (frame - 1) * kFrame is the time at which this frame begins. For a condition from 0.75 s
        // that is frame 49, which begins at 48/64 and ends at 49/64, hence the expected 0.75 +
        // kFrame.
        if ((frame - 1) * kFrame >= p.conditionFrom) a.animator->setBool("Stop", true);
        a.frames(1);
        if (a.animator->isInState("Idle")) left = frame * kFrame;
    }
    // Times are whole multiples of 1/64 s, which binary floating point holds exactly, so no
    // tolerance for a near miss by a frame is needed.
    EXPECT_DOUBLE_EQ(left, p.leavesAt);
}

// An exit time up to 1 comes round in every loop, while one above 1 is passed once and then stays
// open. MidLoopMissedWaitsALoop has its exit at 0.25 s, gets its condition at 0.375 s and so
// leaves at 0.25 + 0.5 = 0.75 s. BeyondOneLoopWaitsThenHolds passes its exit at 1 s, so a
// condition set at 1.25 s is acted on in the very next frame.
INSTANTIATE_TEST_SUITE_P(Animator, ExitTime,
                         ::testing::Values(
                             // A clip that does not loop holds at its end until the condition holds.
                             ExitCase{"OnceAtTheEnd", false, 1.0f, 0.0, 0.5},
                             ExitCase{"HeldAfterTheEnd", false, 1.0f, 0.75, 0.75 + kFrame},
                             // A looping clip offers the exit at the same point of every loop.
                             ExitCase{"NextLoopEnd", true, 1.0f, 0.625, 1.0},
                             ExitCase{"MidLoop", true, 0.5f, 0.0, 0.25},
                             ExitCase{"MidLoopMissedWaitsALoop", true, 0.5f, 0.375, 0.75},
                             ExitCase{"BeyondOneLoopWaitsThenHolds", true, 2.0f, 1.25, 1.25 + kFrame}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(AnimatorExitTime, WithoutConditionsFollowsTheClip) {
    auto c = std::make_shared<StateMachine>("Shot");
    c->addState("Shoot", clip("shoot", 0.5f, false));
    c->addState("Idle", clip("idle", 1.0f, true));
    // Neither a condition nor an exit time is given; the default exit time falls at the end of the
    // clip, as the frame counts below show.
    c->addTransition({.from = "Shoot", .to = "Idle", .hasExitTime = true});
    AnimatedObject a(c);
    // 31 frames make 0.484375 s, just short of the 0.5 s clip; the 32nd frame reaches its end
    // exactly and leaves.
    a.frames(31);
    EXPECT_TRUE(a.animator->isInState("Shoot"));
    a.frames(1);
    EXPECT_TRUE(a.animator->isInState("Idle"));
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.0f) << "a transition starts its state at the beginning";
}

// ---------------------------------------------------------------- playback speed

struct SpeedCase {
    const char* name;
    // The three factors multiply, and a negative animator speed counts as 0. The expected value is
    // therefore their product divided by the 2 s clip length: BothMultiply gives 0.5 * 2 * 1 / 2 =
    // 0.5.
    float animatorSpeed;
    float stateSpeed;
    float timeScale;
    float expected;  // normalized time of a 2 s clip after 1 s of real time
};

class PlaybackSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PlaybackSpeed, ScalesClipTime) {
    const SpeedCase& p = GetParam();
    auto c = std::make_shared<StateMachine>("Walk");
    // The clip does not loop and no case plays past its end, so the normalized time is simply clip
    // time over length.
    c->addState("Walk", clip("walk", 2.0f, false), p.stateSpeed);
    AnimatedObject a(c);
    a.animator->setSpeed(p.animatorSpeed);
    // The time scale is global to the game clock, unlike the two speeds, which belong to this
    // animator and this state.
    Time::setTimeScale(p.timeScale);
    // These are real seconds: at a time scale of 0.5 the animator sees only 0.5 s of game time, a
    // quarter of the clip.
    a.seconds(1.0);
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), p.expected);
}

INSTANTIATE_TEST_SUITE_P(Animator, PlaybackSpeed,
                         ::testing::Values(SpeedCase{"Normal", 1.0f, 1.0f, 1.0f, 0.5f},
                                           SpeedCase{"Sprint", 2.0f, 1.0f, 1.0f, 1.0f},
                                           SpeedCase{"StateSpeed", 1.0f, 0.5f, 1.0f, 0.25f},
                                           SpeedCase{"BothMultiply", 0.5f, 2.0f, 1.0f, 0.5f},
                                           SpeedCase{"Frozen", 0.0f, 1.0f, 1.0f, 0.0f},
                                           SpeedCase{"NegativePlaysAsFrozen", -1.0f, 1.0f, 1.0f, 0.0f},
                                           SpeedCase{"SlowMotionGameTime", 1.0f, 1.0f, 0.5f, 0.25f},
                                           SpeedCase{"PausedGameTime", 2.0f, 1.0f, 0.0f, 0.0f}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- Play, controller and avatar swaps

TEST(AnimatorPlay, EntersAtOnceAndKeepsACurrentStateUnlessAskedToRestart) {
    // Declared before the animator so that warnings are captured from its creation on.
    LogCapture logs;
    AnimatedObject a(locomotion());
    a.animator->play("Hit");
    EXPECT_TRUE(a.animator->isInState("Hit")) << "Play takes effect before the next frame";
    a.frames(16);
    // Without a start time, playing the current state changes nothing, so the clock keeps the
    // 16/64 it has reached. Giving a time, even 0, asks for a restart at that point.
    a.animator->play("Hit");
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.25f);
    a.animator->play("Hit", 0.0f);
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.0f);

    // An unknown state leaves the current one playing, and asking for it twice warns only once.
    a.animator->play("Dance");
    a.animator->play("Dance");
    EXPECT_TRUE(a.animator->isInState("Hit"));
    EXPECT_EQ(logs.count(spdlog::level::warn, "no state 'Dance'"), 1);
}

// Shares "Forward" with the controller below under the same type and "Shoot" under another, while
// "hit1" exists only here. Those are the three ways a parameter can fare in a swap.
std::shared_ptr<StateMachine> combat() {
    auto c = std::make_shared<StateMachine>("CombatAnimator");
    c->addFloat("Forward");
    c->addBool("hit1");
    c->addBool("Shoot");
    c->addState("Idle", clip("idle", 1.0f, true));
    c->addState("Punch", clip("punch", 1.0f, false));
    return c;
}

std::shared_ptr<StateMachine> shooting() {
    auto c = std::make_shared<StateMachine>("ShootingAnimator");
    c->addFloat("Forward");
    c->addFloat("Shoot", 0.25f);  // same name, other type: does not carry over
    c->addBool("Reload", true);
    c->addState("Holster", clip("holster", 1.0f, false));
    c->addState("Aim", clip("aim", 1.0f, true));
    // "Holster" is added first, so without this call it would be the state entered; the swap test
    // can thus tell a named default from the first state.
    c->setDefaultState("Aim");
    return c;
}

// Swaps there, back, and then to no controller, checking after each step what the animator has
// kept.
TEST(StateMachineSwap, EntersTheNewDefaultAndKeepsSharedParameters) {
    LogCapture logs;
    auto combatCtl = combat();
    auto shootingCtl = shooting();
    AnimatedObject a(combatCtl);
    a.animator->setFloat("Forward", 0.7f);
    a.animator->setBool("hit1", true);
    a.animator->setBool("Shoot", true);
    a.animator->play("Punch");
    a.frames(8);

    // The new default state is entered within the call: no frame runs before the checks, and
    // nothing of the 8 frames spent in "Punch" remains on the clock.
    a.animator->setRuntimeAnimatorController(shootingCtl);
    EXPECT_TRUE(a.animator->isInState("Aim"));
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.0f);
    EXPECT_FLOAT_EQ(a.animator->getFloat("Forward"), 0.7f);
    // The bool "Shoot" was true, yet it is not converted: the float starts at its own default of
    // 0.25.
    EXPECT_FLOAT_EQ(a.animator->getFloat("Shoot"), 0.25f);
    EXPECT_TRUE(a.animator->getBool("Reload")) << "a parameter new to the animator starts at its default";
    // This controller has no such parameter, so the read gives false and logs the warning counted
    // next.
    EXPECT_FALSE(a.animator->getBool("hit1"));
    EXPECT_EQ(logs.count(spdlog::level::warn, "no parameter 'hit1'"), 1);

    // "hit1" exists again but was lost when the other controller came in, so it starts at its
    // default. "Forward" survives both swaps because both controllers declare it as a float.
    a.animator->setRuntimeAnimatorController(combatCtl);
    EXPECT_TRUE(a.animator->isInState("Idle"));
    EXPECT_FALSE(a.animator->getBool("hit1")) << "values are the animator's, not remembered per controller";
    EXPECT_FLOAT_EQ(a.animator->getFloat("Forward"), 0.7f);

    // Null is accepted: the frames that follow run without a state, and the state name reads as
    // empty.
    a.animator->setRuntimeAnimatorController(nullptr);
    a.frames(2);
    EXPECT_EQ(a.animator->currentStateName(), "");
}

TEST(AnimatorAvatar, SwapKeepsStateAndParametersAndMovesThePose) {
    Engine engine;
    SceneObject* model = SceneObject::create("PlayerModel");
    SceneObject* body2 = SceneObject::create("Body2", &model->transform());
    // This animator never gets a controller; it is here only to carry the avatar that is handed to
    // the model's animator below.
    Animator* bodyAnimator = body2->add<Animator>();
    bodyAnimator->avatar = Avatar{"Body2Rig", body2};
    Animator* anim = model->add<Animator>();
    anim->setRuntimeAnimatorController(locomotion());
    anim->setFloat("Forward", 0.9f);
    // The first step goes from "Idle" to "Run" at time 0, so eight steps leave the phase at 7/64.
    engine.step(kFrame, 8);
    ASSERT_TRUE(anim->isInState("Run"));
    EXPECT_EQ(anim->pose().body.get(), model) << "without an avatar body the animator poses its own object";

    // Only the avatar changes hands. No step runs before the pose is read, so the new body shows
    // at once and the phase must still be 7/64.
    anim->avatar = bodyAnimator->avatar;
    AnimatorPose pose = anim->pose();
    EXPECT_EQ(pose.state, "Run");
    EXPECT_EQ(pose.clip, "Run");
    EXPECT_FLOAT_EQ(pose.phase, 7 * kFrame);
    EXPECT_EQ(pose.avatar.name, "Body2Rig");
    EXPECT_EQ(pose.body.get(), body2);
    EXPECT_FLOAT_EQ(anim->getFloat("Forward"), 0.9f);

    Object::destroy(body2);
    engine.step(kFrame, 1);
    // The pose is asked for anew, since the one taken above is a copy from before the body was
    // destroyed.
    EXPECT_EQ(anim->pose().body.get(), nullptr) << "a destroyed body reads as empty, never dangling";
}

TEST(AnimatorPose, PhaseWrapsForLoopsAndHoldsAtTheEndOtherwise) {
    auto c = std::make_shared<StateMachine>("Pose");
    c->addState("Loop", clip("loop", 0.5f, true));
    c->addState("Once", clip("once", 0.5f, false));
    AnimatedObject a(c);
    // 0.625 s of a 0.5 s loop is 1.25 lengths: the normalized time keeps counting whole loops,
    // while the phase keeps only the fraction, 0.25.
    a.seconds(0.625);
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 1.25f);
    EXPECT_FLOAT_EQ(a.animator->pose().phase, 0.25f);
    a.animator->play("Once");
    // 0.75 s is 1.5 lengths of a clip that does not loop: its normalized time runs on past the
    // end, but the phase stops at 1.
    a.seconds(0.75);
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 1.5f);
    EXPECT_FLOAT_EQ(a.animator->pose().phase, 1.0f);
}

// ---------------------------------------------------------------- bad names

TEST(AnimatorParameters, UnknownOrMistypedNamesWarnOncePerNameAndChangeNothing) {
    LogCapture logs;
    AnimatedObject a(locomotion());
    // Repeating the same mistakes shows that warnings do not pile up frame after frame.
    for (int i = 0; i < 3; ++i) {
        a.animator->setBool("Jump", true);
        EXPECT_FALSE(a.animator->getBool("Jump"));
        a.animator->setBool("Forward", true);
        // NaN has the right type but is refused as a value, so "Forward" stays at 0. This is a
        // different complaint from the type mismatch above, and each is logged once.
        a.animator->setFloat("Forward", std::nanf(""));
        a.animator->setTrigger("Shoot");
    }
    a.frames(1);
    EXPECT_TRUE(a.animator->isInState("Idle"));
    EXPECT_FLOAT_EQ(a.animator->getFloat("Forward"), 0.0f);
    EXPECT_FALSE(a.animator->getBool("Shoot"));
    EXPECT_EQ(logs.count(spdlog::level::warn, "no parameter 'Jump'"), 1);
    EXPECT_EQ(logs.count(spdlog::level::warn, "'Forward' of controller 'Locomotion' is a float, not a bool"),
              1);
    EXPECT_EQ(logs.count(spdlog::level::warn, "float 'Forward' refused"), 1);
    EXPECT_EQ(logs.count(spdlog::level::warn, "'Shoot' of controller 'Locomotion' is a bool, not a trigger"),
              1);
    // Fifteen bad calls come down to four warnings: one for "Jump", shared by its set and its get,
    // two for "Forward" and one for "Shoot". The total also shows that nothing else was complained
    // about.
    EXPECT_EQ(logs.count(spdlog::level::warn, "animator on 'hero'"), 4);
}

TEST(AnimatorParameters, WithoutAControllerAreIgnoredWithAWarning) {
    LogCapture logs;
    AnimatedObject a(nullptr);
    a.animator->setFloat("Forward", 1.0f);
    a.animator->setFloat("Forward", 1.0f);
    a.animator->play("Idle");
    a.frames(2);
    EXPECT_FLOAT_EQ(a.animator->getFloat("Forward"), 0.0f);
    EXPECT_EQ(a.animator->currentStateName(), "");
    // Setting "Forward" again adds no second warning; the other one comes from play.
    EXPECT_EQ(logs.count(spdlog::level::warn, "no controller"), 2);
}

}  // namespace
}  // namespace mb::animtest
