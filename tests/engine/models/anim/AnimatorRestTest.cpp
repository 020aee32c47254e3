// An animator at rest leaves the frame, and whatever wakes it finds it where advancing every frame
// would have left it: each case is played on a resting animator and on an awake twin side by side.
#include "AnimTestSupport.h"

#include "engine/anim/AnimatorSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace mb::animtest {
namespace {

using C = TransitionCondition;

constexpr float kNever = 1e9f;  // an exit time no test reaches

// "Wait" (a loop) leaves for "Moved" on each kind of parameter; "Loop" and "Once" leave for "Wait"
// on "Back" at exit times. The any-state transitions on "Awake" never fire (their exit time is
// never reached), but while "Awake" is true their conditions hold, so the twin never rests.
std::shared_ptr<StateMachine> resting(const char* defaultState = "Wait") {
    auto c = std::make_shared<StateMachine>("Rest");
    c->addBool("Go");
    c->addBool("Back");
    c->addBool("Far");
    c->addBool("Awake");
    c->addTrigger("Kick");
    c->addFloat("Pace");
    c->addInteger("Gear");
    c->addState("Wait", clip("wait", 0.5f, true));
    c->addState("Moved", clip("moved", 0.75f, true));
    c->addState("Loop", clip("loop", 0.5f, true));
    c->addState("Once", clip("once", 0.25f, false));
    c->setDefaultState(defaultState);
    for (const char* to : {"Wait", "Moved"})
        c->addTransition({.from = std::string(StateMachine::AnyState),
                          .to = to,
                          .conditions = {C::isTrue("Awake")},
                          .hasExitTime = true,
                          .exitTime = kNever});
    c->addTransition({.from = "Wait", .to = "Moved", .conditions = {C::isTrue("Go")}});
    c->addTransition({.from = "Wait", .to = "Moved", .conditions = {C::isTrue("Kick")}});
    c->addTransition({.from = "Wait", .to = "Moved", .conditions = {C::greater("Pace", 0.5f)}});
    c->addTransition({.from = "Wait", .to = "Moved", .conditions = {C::equals("Gear", 2)}});
    c->addTransition(
        {.from = "Loop", .to = "Wait", .conditions = {C::isTrue("Back")}, .hasExitTime = true, .exitTime = 0.5f});
    c->addTransition(
        {.from = "Once", .to = "Wait", .conditions = {C::isTrue("Back")}, .hasExitTime = true, .exitTime = 1.0f});
    c->addTransition(
        {.from = "Once", .to = "Moved", .conditions = {C::isTrue("Far")}, .hasExitTime = true, .exitTime = 3.0f});
    return c;
}

// Frames of uneven, inexact lengths: every frame is a run of its own, so the rested clocks are
// counted from many runs and past the point where the system drops them.
double unevenFrames(int frame) {
    return (1 + frame % 3) / 97.0;
}
// Frames of one length: a rested clock is counted from a single long run.
double evenFrames(int) {
    return 1.0 / 60.0;
}
using FrameLengths = double (*)(int);

struct Pair {
    Engine engine;
    SceneObject* restObject = SceneObject::create("rest");
    SceneObject* twinObject = SceneObject::create("twin");
    Animator* rest = restObject->add<Animator>();
    Animator* twin = twinObject->add<Animator>();
    int frame = 0;
    FrameLengths length;

    Pair(std::shared_ptr<const StateMachine> c, FrameLengths lengths) : length(lengths) {
        rest->setRuntimeAnimatorController(c);
        twin->setRuntimeAnimatorController(c);
        twin->setBool("Awake", true);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(length(frame++));
    }
    // The same state at the same point, to the bit.
    void expectAlike(const std::string& when) const {
        EXPECT_EQ(rest->currentStateName(), twin->currentStateName()) << when;
        EXPECT_EQ(rest->normalizedTime(), twin->normalizedTime()) << when;
        EXPECT_EQ(rest->pose().phase, twin->pose().phase) << when;
    }
};

struct WakeCase {
    const char* name;
    std::function<void(Animator&)> setup;   // before the first frame
    std::function<void(Animator&)> change;  // after resting
    std::function<void(Animator&)> undo;    // a few frames after the change, if any
    bool wakes;
};

class AnimatorWoken : public ::testing::TestWithParam<WakeCase> {
  protected:
    static void playSideBySide(const WakeCase& p, FrameLengths lengths);
};

TEST_P(AnimatorWoken, MovesOnAsIfItHadAdvancedEveryFrame) {
    for (FrameLengths lengths : {unevenFrames, evenFrames}) {
        SCOPED_TRACE(lengths == evenFrames ? "frames of one length" : "frames of uneven lengths");
        playSideBySide(GetParam(), lengths);
    }
}

void AnimatorWoken::playSideBySide(const WakeCase& p, FrameLengths lengths) {
    Pair a(resting(), lengths);
    auto& system = a.engine.system<AnimatorSystem>();
    for (Animator* x : {a.rest, a.twin})
        if (p.setup) p.setup(*x);
    a.frames(300);
    ASSERT_FALSE(a.rest->isAwake());
    ASSERT_TRUE(a.twin->isAwake());
    EXPECT_EQ(system.resting(), 1u);
    a.expectAlike("at rest");
    a.frames(40);  // unread: the change itself must count these

    for (Animator* x : {a.rest, a.twin}) p.change(*x);
    EXPECT_EQ(a.rest->isAwake(), p.wakes);
    a.expectAlike("right after the change");
    for (int i = 1; i <= 80; ++i) {
        if (i == 5 && p.undo)
            for (Animator* x : {a.rest, a.twin}) p.undo(*x);
        a.frames(1);
        a.expectAlike("frame " + std::to_string(i) + " after the change");
    }
}

auto playLoop = [](Animator& a) { a.play("Loop"); };
auto playOnce = [](Animator& a) { a.play("Once"); };

INSTANTIATE_TEST_SUITE_P(
    Animator, AnimatorWoken,
    ::testing::Values(
        WakeCase{"Bool", {}, [](Animator& a) { a.setBool("Go", true); }, {}, true},
        WakeCase{"BoolToItsOwnValue", {}, [](Animator& a) { a.setBool("Go", false); }, {}, false},
        WakeCase{"Trigger", {}, [](Animator& a) { a.setTrigger("Kick"); }, {}, true},
        WakeCase{"TriggerSetAndReset", {},
                 [](Animator& a) {
                     a.setTrigger("Kick");
                     a.resetTrigger("Kick");
                 },
                 {}, true},
        WakeCase{"Float", {}, [](Animator& a) { a.setFloat("Pace", 0.75f); }, {}, true},
        WakeCase{"FloatThatFiresNothing", {}, [](Animator& a) { a.setFloat("Pace", 0.25f); }, {}, true},
        WakeCase{"Integer", {}, [](Animator& a) { a.setInteger("Gear", 2); }, {}, true},
        WakeCase{"Play", {}, [](Animator& a) { a.play("Moved"); }, {}, true},
        WakeCase{"PlayTheSameState", {}, [](Animator& a) { a.play("Wait"); }, {}, false},
        WakeCase{"PlayAgainHalfway", {}, [](Animator& a) { a.play("Wait", 0.5f); }, {}, true},
        WakeCase{"Controller", {},
                 [](Animator& a) {
                     static const std::shared_ptr<const StateMachine> other = resting("Loop");
                     a.setRuntimeAnimatorController(other);
                 },
                 {}, true},
        WakeCase{"Speed", {}, [](Animator& a) { a.setSpeed(2.5f); }, {}, true},
        WakeCase{"SpeedZeroAndBack", {}, [](Animator& a) { a.setSpeed(0.0f); },
                 [](Animator& a) { a.setSpeed(1.0f); }, true},
        WakeCase{"Disabled", {}, [](Animator& a) { a.setEnabled(false); },
                 [](Animator& a) { a.setEnabled(true); }, false},
        WakeCase{"ObjectInactive", {}, [](Animator& a) { a.sceneObject()->setActive(false); },
                 [](Animator& a) { a.sceneObject()->setActive(true); }, false},
        WakeCase{"TimeScale", {}, [](Animator&) { Time::setTimeScale(0.0f); },
                 [](Animator&) { Time::setTimeScale(0.5f); }, false},
        // Exit times read the rested clock: a loop leaves at the next half loop after the change,
        // a clip held at its end leaves at once, and one waiting for three lengths leaves then.
        WakeCase{"ExitTimeInALoop", playLoop, [](Animator& a) { a.setBool("Back", true); }, {}, true},
        WakeCase{"ExitTimeOfAHeldClip", playOnce, [](Animator& a) { a.setBool("Back", true); }, {}, true},
        WakeCase{"ExitTimeBeyondTheClip", [](Animator& a) { a.play("Once"); },
                 [](Animator& a) {
                     a.play("Once", 2.0f);
                     a.setBool("Far", true);
                 },
                 {}, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

// What keeps an animator advancing, and when it comes to rest.
struct RestCase {
    const char* name;
    std::function<std::shared_ptr<StateMachine>()> controller;
    int awakeFrames;  // frames of 1/64 s it advances before it rests; -1: it never rests
};

std::shared_ptr<StateMachine> single(std::shared_ptr<AnimationClip> c) {
    auto ctl = std::make_shared<StateMachine>("One");
    ctl->addBool("Go");
    ctl->addState("Main", std::move(c));
    ctl->addState("Next", clip("next", 1.0f, true));
    return ctl;
}

class AnimatorRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(AnimatorRest, ComesWhenNothingButTheClockCanChange) {
    AnimatedObject a(GetParam().controller());
    const int expected = GetParam().awakeFrames;
    int frames = 0;
    for (; frames < 128 && a.animator->isAwake(); ++frames) a.frames(1);
    EXPECT_EQ(a.animator->isAwake() ? -1 : frames, expected);
    if (expected < 0) return;
    const std::string state = a.animator->currentStateName();
    const std::vector<std::string> calls = a.recorder->own;
    a.frames(64);
    EXPECT_EQ(a.animator->currentStateName(), state) << "at rest it stays where it was";
    EXPECT_EQ(a.recorder->own, calls) << "and fires nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Animator, AnimatorRest,
    ::testing::Values(
        RestCase{"LoopWithoutEvents", [] { return single(clip("c", 0.5f, true)); }, 1},
        RestCase{"NoClip", [] { return single(nullptr); }, 1},
        // An event at the clip's start is still due in the first frame.
        RestCase{"EventsStillAhead",
                 [] {
                     auto c = clip("c", 0.5f, false);
                     c->addEvent(0.0f, "Ping");
                     c->addEvent(0.25f, "Ping");
                     return single(c);
                 },
                 16},
        RestCase{"LoopWithEvents",
                 [] {
                     auto c = clip("c", 0.5f, true);
                     c->addEvent(0.25f, "Ping");
                     return single(c);
                 },
                 -1},
        RestCase{"TransitionAtItsExitTime",
                 [] {
                     auto ctl = single(clip("c", 0.5f, false));
                     ctl->addTransition({.from = "Main", .to = "Next", .hasExitTime = true});
                     ctl->addTransition({.from = "Next", .to = "Main", .conditions = {C::isTrue("Go")}});
                     return ctl;
                 },
                 32},  // leaves at 0.5 s and rests in "Next" at once
        RestCase{"ConditionsThatHoldAndNeverFire",
                 [] {
                     auto ctl = single(clip("c", 0.5f, true));
                     ctl->addTransition(
                         {.from = "Main", .to = "Next", .conditions = {C::isFalse("Go")}, .hasExitTime = true,
                          .exitTime = kNever});
                     return ctl;
                 },
                 -1},
        RestCase{"AnyStateToItselfIsNoChange",
                 [] {
                     auto ctl = single(clip("c", 0.5f, true));
                     ctl->addTransition({.from = std::string(StateMachine::AnyState),
                                         .to = "Main",
                                         .conditions = {C::isFalse("Go")}});
                     return ctl;
                 },
                 1}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Animators advance in the order they woke, so a resting one that another's event wakes moves in
// that same frame if it comes later, and in the next if it came before (its turn had passed); its
// clock counts this frame once either way.
class Poker : public Component {
    MB_COMPONENT(Poker)
  public:
    std::vector<Animator*> targets;
    void Nudge() {
        for (Animator* a : targets) a->setFloat("Pace", 0.25f);  // wakes, fires nothing
    }
    void Poke() {
        for (Animator* a : targets) a->setBool("Go", true);
    }
};
MB_METHODS(Poker, Component) {
    table.add("Nudge", &Poker::Nudge);
    table.add("Poke", &Poker::Poke);
}

// A walker's speed is set anew every frame: its animator stays in the frame while that goes on,
// rather than resting and being woken again in every frame, and rests after one quiet frame.
TEST(AnimatorRest, OneWhoseParameterChangesEveryFrameStaysAwakeUntilAQuietFrame) {
    auto ctl = single(clip("c", 0.5f, true));
    ctl->addFloat("Speed");
    AnimatedObject a(ctl);
    for (int frame = 1; frame <= 8; ++frame) {
        a.animator->setFloat("Speed", static_cast<float>(frame));
        a.frames(1);
        EXPECT_TRUE(a.animator->isAwake()) << "frame " << frame;
    }
    a.frames(1);
    EXPECT_FALSE(a.animator->isAwake());
}

TEST(AnimatorRest, WokenByAnotherInTheFrameKeepsItsTurn) {
    Engine engine;
    auto c = resting();
    auto make = [&](const char* name, bool awake) {
        Animator* a = SceneObject::create(name)->add<Animator>();
        a->setRuntimeAnimatorController(c);
        a->setBool("Awake", awake);
        return a;
    };
    Animator* earlier = make("earlier", false);
    Animator* earlierTwin = make("earlierTwin", true);
    auto pokeClip = clip("poke", 1.0f, false);
    pokeClip->addEvent(0.25f, "Nudge");
    pokeClip->addEvent(0.5f, "Poke");
    auto pokeCtl = single(pokeClip);
    SceneObject* pokerObject = SceneObject::create("poker");
    Poker* poker = pokerObject->add<Poker>();
    pokerObject->add<Animator>()->setRuntimeAnimatorController(pokeCtl);
    Animator* later = make("later", false);
    Animator* laterTwin = make("laterTwin", true);
    poker->targets = {earlier, earlierTwin, later, laterTwin};

    std::vector<std::string> moves;
    for (int frame = 1; frame <= 40; ++frame) {
        engine.step(kFrame);
        for (auto [a, twin] : {std::pair{earlier, earlierTwin}, std::pair{later, laterTwin}}) {
            EXPECT_EQ(a->currentStateName(), twin->currentStateName()) << a->name() << " frame " << frame;
            EXPECT_EQ(a->normalizedTime(), twin->normalizedTime()) << a->name() << " frame " << frame;
        }
        if (frame == 15 || frame == 31) {
            EXPECT_FALSE(earlier->isAwake() || later->isAwake()) << "both rest before frame " << frame + 1;
        }
        for (Animator* a : {earlier, later})
            if (a->isInState("Moved") && a->normalizedTime() == 0.0f)
                moves.push_back(a->name() + "@" + std::to_string(frame));
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"later@32", "earlier@33"}));
}

}  // namespace
}  // namespace mb::animtest

namespace mb::animtest {
namespace {

// A rested clock is counted in jumps; each must land where adding one frame at a time does, to the
// bit: steps that round the same way every time, steps half way between two doubles (1/64 on a
// clock past 2^47 s), steps too small to move the clock, and sums that cross powers of two.
TEST(AnimatorRestClock, CountsLongRestsToTheBitOfAddingEachFrame) {
    std::mt19937_64 random(20);
    const double steps[] = {1.0 / 97.0, 1.0 / 60.0, 1.0 / 64.0, 3.0 / 128.0, 0.02, 1e-7, 1e-17, 0.75};
    const double starts[] = {0.0, 1.0 / 64.0, 0.1, 1.0, 255.999, 4096.5, std::ldexp(1.0, 47), std::ldexp(1.0, 53)};
    for (double step : steps)
        for (double start : starts)
            for (int draw = 0; draw < 6; ++draw) {
                const double from = draw == 0 ? start : start * (1.0 + std::ldexp(static_cast<double>(random() >> 12), -52));
                const uint64_t count = draw < 2 ? 20000 : random() % 5000 + 1;
                double oneByOne = from;
                for (uint64_t i = 0; i < count; ++i) oneByOne += step;
                const double counted = AnimatorSystem::addRepeatedly(from, step, count);
                ASSERT_EQ(counted, oneByOne) << "from " << from << " by " << step << " x" << count;
            }
}

}  // namespace
}  // namespace mb::animtest
