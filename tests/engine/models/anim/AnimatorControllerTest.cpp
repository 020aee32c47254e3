// Building controllers and clips from scene descriptions: bad input is refused with a logged error.
#include "AnimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mb::animtest {
namespace {

using C = AnimatorCondition;

// One refused step: build returns that step's own result, which must be false, and error is a
// fragment of the line it must log.
struct BadBuild {
    const char* name;
    std::function<bool(AnimatorController&)> build;  // the step that must be refused
    const char* error;
};

class ControllerRefuses : public ::testing::TestWithParam<BadBuild> {};

// Starts from a valid controller with three parameters and two states, applies the bad step, then
// checks that nothing was added or changed. The default state stays at index 0, "Closed", the
// first one added.
TEST_P(ControllerRefuses, WithAnErrorAndKeepsWhatItHad) {
    LogCapture logs;
    AnimatorController c("Door");
    ASSERT_TRUE(c.AddBool("InsideOpen"));
    ASSERT_TRUE(c.AddFloat("Speed"));
    ASSERT_TRUE(c.AddTrigger("Slam"));
    ASSERT_TRUE(c.AddState("Closed", clip("closed", 1.0f, true)));
    ASSERT_TRUE(c.AddState("Open", clip("open", 1.0f, false)));

    EXPECT_FALSE(GetParam().build(c));
    // Exactly one matching line: the step must neither stay silent nor report the same fault
    // twice.
    EXPECT_EQ(logs.count(spdlog::level::err, GetParam().error), 1);
    EXPECT_EQ(c.parameters().size(), 3u);
    EXPECT_EQ(c.states().size(), 2u);
    EXPECT_TRUE(c.states()[0].transitions.empty());
    EXPECT_TRUE(c.anyStateTransitions().empty());
    EXPECT_EQ(c.defaultState(), 0);
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Animator, ControllerRefuses,
    ::testing::Values(
        BadBuild{"DuplicateParameter", [](AnimatorController& c) { return c.AddFloat("InsideOpen"); },
                 "'InsideOpen' is declared twice"},
        BadBuild{"DuplicateState", [](AnimatorController& c) { return c.AddState("Open", nullptr); },
                 "state 'Open' is declared twice"},
        BadBuild{"StateNamedAnyState",
                 [](AnimatorController& c) {
                     // This name is the source that marks transitions from any state, so a state
                     // carrying it would be ambiguous.
                     return c.AddState(std::string(AnimatorController::AnyState), nullptr);
                 },
                 "cannot name a state"},
        BadBuild{"UnknownDefault", [](AnimatorController& c) { return c.SetDefaultState("Ajar"); },
                 "default state 'Ajar' does not exist"},
        BadBuild{"UnknownSource",
                 [](AnimatorController& c) {
                     // Only the source is wrong here; the target and condition are valid, so no
                     // other check can explain the refusal.
                     return c.AddTransition(
                         {.from = "Ajar", .to = "Open", .conditions = {C::If("InsideOpen")}});
                 },
                 "from unknown state 'Ajar'"},
        BadBuild{"UnknownTarget",
                 [](AnimatorController& c) {
                     return c.AddTransition(
                         {.from = "Closed", .to = "Ajar", .conditions = {C::If("InsideOpen")}});
                 },
                 "to unknown state 'Ajar'"},
        BadBuild{"UnknownParameter",
                 [](AnimatorController& c) {
                     // "Open" exists, but as a state. Conditions look names up among the
                     // parameters alone.
                     return c.AddTransition({.from = "Closed", .to = "Open", .conditions = {C::If("Open")}});
                 },
                 "reads unknown parameter 'Open'"},
        BadBuild{"GreaterOnABool",
                 [](AnimatorController& c) {
                     return c.AddTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::Greater("InsideOpen", 0)}});
                 },
                 "condition Greater does not apply to the bool parameter 'InsideOpen'"},
        BadBuild{"EqualsOnAFloat",
                 [](AnimatorController& c) {
                     return c.AddTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::Equals("Speed", 1)}});
                 },
                 "condition Equals does not apply to the float parameter 'Speed'"},
        BadBuild{"IfNotOnATrigger",
                 [](AnimatorController& c) {
                     // A trigger accepts If but not its negation, although a bool parameter would
                     // take both.
                     return c.AddTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::IfNot("Slam")}});
                 },
                 "condition IfNot does not apply to the trigger parameter 'Slam'"},
        BadBuild{"NeitherConditionNorExitTime",
                 [](AnimatorController& c) { return c.AddTransition({.from = "Closed", .to = "Open"}); },
                 "needs a condition or an exit time"},
        BadBuild{"NegativeExitTime",
                 [](AnimatorController& c) {
                     // hasExitTime meets the rule that a transition needs a condition or an exit
                     // time, so the refusal comes from the negative value.
                     return c.AddTransition(
                         {.from = "Closed", .to = "Open", .hasExitTime = true, .exitTime = -0.5f});
                 },
                 "has exit time -0.5"},
        BadBuild{"AnyStateWithABadCondition",
                 [](AnimatorController& c) {
                     // The first condition is valid and the second has a NaN threshold. One bad
                     // condition rejects the whole transition, which is why the any-state list
                     // must still be empty afterwards.
                     return c.AddTransition(
                         {.from = std::string(AnimatorController::AnyState),
                          .to = "Open",
                          .conditions = {C::If("InsideOpen"), C::Less("Speed", std::nanf(""))}});
                 },
                 "threshold of 'Speed' is not a number"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Bad values are replaced rather than refused: a length of -2 becomes kMinLength, and event times
// are clamped to the clip.
TEST(AnimationClipBuild, BadLengthAndEventTimesAreCorrectedWithALogLine) {
    LogCapture logs;
    AnimationClip broken("broken", -2.0f);
    EXPECT_FLOAT_EQ(broken.length(), AnimationClip::kMinLength);
    EXPECT_EQ(logs.count(spdlog::level::err, "animation clip 'broken': length -2"), 1);

    AnimationClip punch("punch", 0.5f);
    // In a 0.5 s clip 0.75 becomes 0.5 and -1 becomes 0, with one warning each; 0.25 passes
    // without one. The events end up sorted by time, so the one added second is at index 0 and the
    // one added first at index 2.
    punch.AddEvent(0.75f, "HandColliderOff");
    punch.AddEvent(-1.0f, "HandColliderOn");
    punch.AddEvent(0.25f, "Ping");
    ASSERT_EQ(punch.events().size(), 3u);
    EXPECT_EQ(punch.events()[0].functionName, "HandColliderOn");
    EXPECT_FLOAT_EQ(punch.events()[0].time, 0.0f);
    EXPECT_EQ(punch.events()[2].functionName, "HandColliderOff");
    EXPECT_FLOAT_EQ(punch.events()[2].time, 0.5f);
    EXPECT_EQ(logs.count(spdlog::level::warn, "lies outside 0..0.5 s"), 2);
}

// A controller can be given to an animator before its states exist (a scene builder that fills
// it in afterwards); the animator then starts in the default state once there is one.
TEST(AnimatorControllerBuild, StatesAddedAfterAssignmentArePlayed) {
    // The test keeps its own pointer to the controller it hands over, so what it adds later
    // reaches the animator through the shared object.
    auto c = std::make_shared<AnimatorController>("Late");
    AnimatedObject a(c);
    // With no state to play, the name is empty rather than an error.
    EXPECT_EQ(a.animator->currentStateName(), "");
    c->AddFloat("Speed");
    c->AddState("Walk", clip("walk", 1.0f, true));
    a.animator->SetFloat("Speed", 2.0f);
    // 16 frames of 1/64 s make 0.25 s, a quarter of the 1 s clip. Playback thus starts with the
    // first of these frames, and no frame is lost on entering the state.
    a.frames(16);
    EXPECT_TRUE(a.animator->IsInState("Walk"));
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.25f);
    EXPECT_FLOAT_EQ(a.animator->GetFloat("Speed"), 2.0f);
}

}  // namespace
}  // namespace mb::animtest
