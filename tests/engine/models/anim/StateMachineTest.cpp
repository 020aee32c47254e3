// Building controllers and clips from scene descriptions: bad input is refused with a logged error.
#include "AnimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mb::animtest {
namespace {

using C = TransitionCondition;

// One row of the refusal table. The name becomes the last part of the test's name, so it must be
// unique and made of letters, digits or underscores. What build returns is the builder call's own
// result, and error is the text looked for in the log at error level.
struct BadBuild {
    const char* name;
    std::function<bool(StateMachine&)> build;  // the step that must be refused
    const char* error;
};

class ControllerRefuses : public ::testing::TestWithParam<BadBuild> {};

// Each row starts from the same controller with three parameters, two states and no transitions,
// and makes one bad call. Checking the counts afterwards catches a call that returns false but has
// already stored part of its input.
TEST_P(ControllerRefuses, WithAnErrorAndKeepsWhatItHad) {
    LogCapture logs;
    StateMachine c("Door");
    // The set-up is asserted, not expected, because a row run on a half-built controller could be
    // refused for the wrong reason.
    ASSERT_TRUE(c.addBool("InsideOpen"));
    ASSERT_TRUE(c.addFloat("Speed"));
    ASSERT_TRUE(c.addTrigger("Slam"));
    // Closed is added first and so becomes the default at index 0 without a call to
    // setDefaultState.
    ASSERT_TRUE(c.addState("Closed", clip("closed", 1.0f, true)));
    ASSERT_TRUE(c.addState("Open", clip("open", 1.0f, false)));

    EXPECT_FALSE(GetParam().build(c));
    // Exactly one line: a silent refusal fails here, and so does one that is logged twice.
    EXPECT_EQ(logs.count(spdlog::level::err, GetParam().error), 1);
    EXPECT_EQ(c.parameters().size(), 3u);
    EXPECT_EQ(c.states().size(), 2u);
    // Looking at Closed alone is enough, since the rows with a known source state start from
    // Closed or from AnyState.
    EXPECT_TRUE(c.states()[0].transitions.empty());
    EXPECT_TRUE(c.anyStateTransitions().empty());
    EXPECT_EQ(c.defaultState(), 0);
}

// The lambda at the end names each test after its row, so a failure reads as
// WithAnErrorAndKeepsWhatItHad/DuplicateState and not as a bare index.
INSTANTIATE_TEST_SUITE_P(
    Animator, ControllerRefuses,
    ::testing::Values(
        BadBuild{"DuplicateParameter", [](StateMachine& c) { return c.addFloat("InsideOpen"); },
                 "'InsideOpen' is declared twice"},
        BadBuild{"DuplicateState", [](StateMachine& c) { return c.addState("Open", nullptr); },
                 "state 'Open' is declared twice"},
        BadBuild{"StateNamedAnyState",
                 [](StateMachine& c) {
                     // AnyState stands as a source in transitions, as in the last row, so a real
                     // state of that name would be ambiguous.
                     return c.addState(std::string(StateMachine::AnyState), nullptr);
                 },
                 "cannot name a state"},
        BadBuild{"UnknownDefault", [](StateMachine& c) { return c.setDefaultState("Ajar"); },
                 "default state 'Ajar' does not exist"},
        BadBuild{"UnknownSource",
                 [](StateMachine& c) {
                     // The target and the condition are valid here, which leaves the source as the
                     // one thing to refuse.
                     return c.addTransition(
                         {.from = "Ajar", .to = "Open", .conditions = {C::isTrue("InsideOpen")}});
                 },
                 "from unknown state 'Ajar'"},
        BadBuild{"UnknownTarget",
                 [](StateMachine& c) {
                     return c.addTransition(
                         {.from = "Closed", .to = "Ajar", .conditions = {C::isTrue("InsideOpen")}});
                 },
                 "to unknown state 'Ajar'"},
        BadBuild{"UnknownParameter",
                 [](StateMachine& c) {
                     // Open is a state but not a parameter, so this also shows that the two kinds
                     // of name are looked up apart.
                     return c.addTransition({.from = "Closed", .to = "Open", .conditions = {C::isTrue("Open")}});
                 },
                 "reads unknown parameter 'Open'"},
        BadBuild{"GreaterOnABool",
                 [](StateMachine& c) {
                     return c.addTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::greater("InsideOpen", 0)}});
                 },
                 "condition Greater does not apply to the bool parameter 'InsideOpen'"},
        BadBuild{"EqualsOnAFloat",
                 [](StateMachine& c) {
                     return c.addTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::equals("Speed", 1)}});
                 },
                 "condition Equals does not apply to the float parameter 'Speed'"},
        BadBuild{"IfNotOnATrigger",
                 [](StateMachine& c) {
                     // isFalse is reported under the name IfNot, which is why the expected text
                     // differs from the call.
                     return c.addTransition(
                         {.from = "Closed", .to = "Open", .conditions = {C::isFalse("Slam")}});
                 },
                 "condition IfNot does not apply to the trigger parameter 'Slam'"},
        BadBuild{"NeitherConditionNorExitTime",
                 [](StateMachine& c) { return c.addTransition({.from = "Closed", .to = "Open"}); },
                 "needs a condition or an exit time"},
        BadBuild{"NegativeExitTime",
                 [](StateMachine& c) {
                     // With hasExitTime set the transition needs no condition, so it gets past the
                     // rule of the row above and fails on the negative value alone.
                     return c.addTransition(
                         {.from = "Closed", .to = "Open", .hasExitTime = true, .exitTime = -0.5f});
                 },
                 "has exit time -0.5"},
        BadBuild{"AnyStateWithABadCondition",
                 [](StateMachine& c) {
                     // The first condition is good and the second has a NaN threshold, so checking
                     // just the first would let this through.
                     return c.addTransition(
                         {.from = std::string(StateMachine::AnyState),
                          .to = "Open",
                          .conditions = {C::isTrue("InsideOpen"), C::less("Speed", std::nanf(""))}});
                 },
                 "threshold of 'Speed' is not a number"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AnimationClipBuild, BadLengthAndEventTimesAreCorrectedWithALogLine) {
    LogCapture logs;
    AnimationClip broken("broken", -2.0f);
    EXPECT_FLOAT_EQ(broken.length(), AnimationClip::kMinLength);
    EXPECT_EQ(logs.count(spdlog::level::err, "animation clip 'broken': length -2"), 1);

    AnimationClip punch("punch", 0.5f);
    // In a clip of 0.5 s, 0.75 is pulled back to 0.5 and -1 up to 0, while 0.25 stays. Events are
    // kept by time and not by order of adding: Off, On, Ping go in, and On, Ping, Off come out.
    punch.addEvent(0.75f, "HandColliderOff");
    punch.addEvent(-1.0f, "HandColliderOn");
    punch.addEvent(0.25f, "Ping");
    ASSERT_EQ(punch.events().size(), 3u);
    EXPECT_EQ(punch.events()[0].functionName, "HandColliderOn");
    EXPECT_FLOAT_EQ(punch.events()[0].time, 0.0f);
    EXPECT_EQ(punch.events()[2].functionName, "HandColliderOff");
    EXPECT_FLOAT_EQ(punch.events()[2].time, 0.5f);
    EXPECT_EQ(logs.count(spdlog::level::warn, "lies outside 0..0.5 s"), 2);
}

// A controller can be given to an animator before its states exist (a scene builder that fills
// it in afterwards); the animator then starts in the default state once there is one.
TEST(StateMachineBuild, StatesAddedAfterAssignmentArePlayed) {
    // The controller is shared, so states added through c later are seen by the animator that
    // already holds it.
    auto c = std::make_shared<StateMachine>("Late");
    AnimatedObject a(c);
    EXPECT_EQ(a.animator->currentStateName(), "");
    c->addFloat("Speed");
    c->addState("Walk", clip("walk", 1.0f, true));
    // The parameter was declared after the animator was made, so the animator must pick it up from
    // the controller as it is now.
    a.animator->setFloat("Speed", 2.0f);
    a.frames(16);
    EXPECT_TRUE(a.animator->isInState("Walk"));
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.25f);
    EXPECT_FLOAT_EQ(a.animator->getFloat("Speed"), 2.0f);
}

}  // namespace
}  // namespace mb::animtest
