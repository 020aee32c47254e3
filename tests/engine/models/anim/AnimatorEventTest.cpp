// Clip events: when they fire, how often, in what order, and what stops them.
#include "AnimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mb::animtest {
namespace {

using C = TransitionCondition;

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

// One state playing `c`, plus "Other" for handlers that jump away.
std::shared_ptr<StateMachine> playing(std::shared_ptr<AnimationClip> c) {
    auto ctl = std::make_shared<StateMachine>("Events");
    ctl->addState("Main", std::move(c));
    ctl->addState("Other", clip("other", 1.0f, true));
    return ctl;
}

TEST(AnimatorEvents, FireOncePerPassInOrderWithTheirArguments) {
    auto c = clip("combo", 0.5f, true);
    c->addEvent(0.5f, "Say", std::string("end"));  // added out of order on purpose
    c->addEvent(0.0f, "Count", 7);
    c->addEvent(0.125f, "Amount", 1.5f);
    AnimatedObject a(playing(c));
    std::vector<std::string> byFrame;
    for (int frame = 1; frame <= 64; ++frame) {
        a.frames(1);
        for (auto& call : a.recorder->own) byFrame.push_back(fmt::format("{}@{}", call.substr(5), frame));
        a.recorder->own.clear();
    }
    // At a wrap the ending pass's last event comes before the next pass's first.
    EXPECT_EQ(joined(byFrame),
              "Count(7)@1 Amount(1.5)@8 Say(end)@32 Count(7)@32 Amount(1.5)@40 "
              "Say(end)@64 Count(7)@64");
}

struct FrameCase {
    const char* name;
    float length;
    bool loop;
    std::vector<std::pair<float, const char*>> events;
    double dt;
    int frames;
    const char* expected;  // calls per frame, frames separated by '|'
};

class EventsInLongFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(EventsInLongFrames, CrossingSeveralEventsOrPassesFiresEachOnce) {
    const FrameCase& p = GetParam();
    auto c = clip("clip", p.length, p.loop);
    for (const auto& [t, op] : p.events) c->addEvent(t, "Say", std::string(op));
    AnimatedObject a(playing(c));
    std::string got;
    for (int i = 0; i < p.frames; ++i) {
        a.engine.step(p.dt);
        if (i) got += "|";
        for (auto& call : a.recorder->own) got += call.substr(9, call.size() - 10);  // "hero:Say(X)" -> X
        a.recorder->own.clear();
    }
    EXPECT_EQ(got, p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Animator, EventsInLongFrames,
    ::testing::Values(
        // 0.3125 s frames over a 0.5 s loop: the second frame crosses the wrap.
        FrameCase{"AcrossTheWrap", 0.5f, true, {{0.125f, "A"}, {0.375f, "B"}}, 0.3125, 4, "A|BA|B|A"},
        // A frame longer than the clip passes it more than once.
        FrameCase{"SeveralPassesInOneFrame", 0.125f, true, {{0.0625f, "A"}}, 0.3125, 2, "AAA|AA"},
        // A clip that does not loop fires each event once and then holds.
        FrameCase{"NoLoop", 0.5f, false, {{0.0f, "S"}, {0.5f, "E"}}, 0.3125, 4, "S|E||"},
        FrameCase{"SameTimeKeepsAddedOrder", 0.5f, false, {{0.25f, "X"}, {0.25f, "Y"}}, 0.3125, 1, "XY"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- what stops events

struct FreezeCase {
    const char* name;
    std::function<void(AnimatedObject&, bool frozen)> set;
};

class FrozenAnimator : public ::testing::TestWithParam<FreezeCase> {};

TEST_P(FrozenAnimator, FiresNothingAndResumesWhereItStopped) {
    auto c = clip("loop", 1.0f, true);
    c->addEvent(0.25f, "Ping");
    AnimatedObject a(playing(c));
    a.seconds(0.125);
    GetParam().set(a, true);
    a.seconds(2.0);
    EXPECT_TRUE(a.recorder->own.empty()) << joined(a.recorder->own);
    EXPECT_FLOAT_EQ(a.animator->normalizedTime(), 0.125f);

    GetParam().set(a, false);
    a.seconds(0.125);
    EXPECT_EQ(joined(a.recorder->own), "hero:Ping") << "the event fires when playback reaches it";
}

INSTANTIATE_TEST_SUITE_P(
    Animator, FrozenAnimator,
    ::testing::Values(
        FreezeCase{"SpeedZero", [](AnimatedObject& a, bool f) { a.animator->setSpeed(f ? 0.0f : 1.0f); }},
        FreezeCase{"Disabled", [](AnimatedObject& a, bool f) { a.animator->setEnabled(!f); }},
        FreezeCase{"ObjectInactive", [](AnimatedObject& a, bool f) { a.object->setActive(!f); }},
        FreezeCase{"TimeScaleZero", [](AnimatedObject&, bool f) { Time::setTimeScale(f ? 0.0f : 1.0f); }}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct HandlerCase {
    const char* handler;
    const char* expected;  // calls over the whole run
};

class EventHandlerStops : public ::testing::TestWithParam<HandlerCase> {};

// The enemy's HideEnimy deactivates its own root; a hit reaction plays another state from an event.
TEST_P(EventHandlerStops, LaterEventsOfTheClipWhenItStopsOrLeavesTheState) {
    auto c = clip("attack", 0.5f, true);
    c->addEvent(0.125f, GetParam().handler);
    c->addEvent(0.125f, "Count", 1);
    c->addEvent(0.25f, "Count", 2);
    AnimatedObject a(playing(c));
    a.seconds(1.0);
    EXPECT_EQ(joined(a.recorder->own), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Animator, EventHandlerStops,
                         ::testing::Values(HandlerCase{"Hide", "hero:Hide"},
                                           HandlerCase{"StopAnimator", "hero:StopAnimator"},
                                           HandlerCase{"JumpToOther", "hero:JumpToOther"},
                                           HandlerCase{"Ping",
                                                       "hero:Ping hero:Count(1) hero:Count(2) hero:Ping "
                                                       "hero:Count(1) hero:Count(2)"}),
                         [](const auto& tc) { return std::string(tc.param.handler); });

TEST(AnimatorEvents, UnknownOperationIsAnErrorAndPlaybackGoesOn) {
    LogCapture logs;
    auto c = clip("shot", 0.5f, false);
    c->addEvent(0.125f, "Muzzle_On");  // nothing on the object binds it
    c->addEvent(0.25f, "Ping");
    auto ctl = playing(c);
    ctl->addTransition({.from = "Main", .to = "Other", .hasExitTime = true});
    AnimatedObject a(ctl);
    a.seconds(0.5);
    EXPECT_EQ(logs.count(spdlog::level::err, "'Muzzle_On'"), 1);
    EXPECT_EQ(joined(a.recorder->own), "hero:Ping");
    EXPECT_TRUE(a.animator->isInState("Other"));
}

// The pistol pattern: "Shoot" enters the shot clip, whose last event clears "Shoot", which leaves
// the clip in the same frame; the next shot plays the clip again from its start.
TEST(AnimatorEvents, ClipEndEventClearsItsBoolAndTheStateLeavesInTheSameFrame) {
    auto shot = clip("shot", 0.25f, false);
    shot->addEvent(0.25f, "ClearShoot");
    auto ctl = std::make_shared<StateMachine>("ShootingAnimator");
    ctl->addBool("Shoot");
    ctl->addState("Aim", clip("aim", 1.0f, true));
    ctl->addState("Shoot", shot);
    ctl->addTransition({.from = "Aim", .to = "Shoot", .conditions = {C::isTrue("Shoot")}});
    ctl->addTransition({.from = "Shoot", .to = "Aim", .conditions = {C::isFalse("Shoot")}});
    AnimatedObject a(ctl);
    for (int shotNo = 1; shotNo <= 2; ++shotNo) {
        a.animator->setBool("Shoot", true);
        a.frames(1);
        ASSERT_TRUE(a.animator->isInState("Shoot"));
        a.frames(15);
        EXPECT_TRUE(a.animator->isInState("Shoot"));
        EXPECT_EQ(a.recorder->own.size(), static_cast<size_t>(shotNo - 1));
        a.frames(1);
        EXPECT_TRUE(a.animator->isInState("Aim"));
        EXPECT_FALSE(a.animator->getBool("Shoot"));
        EXPECT_EQ(a.recorder->own.size(), static_cast<size_t>(shotNo));
    }
}

// Animators advance after Update and the frame's delayed calls, before onLateFrame, in the order
// they woke.
class FrameProbe : public Component {
  public:
    std::vector<std::string>* calls = nullptr;
    void onFrame() override { calls->push_back(name() + ":onFrame"); }
    void onLateFrame() override { calls->push_back(name() + ":onLateFrame"); }
};

TEST(AnimatorEvents, RunAfterUpdateAndDelayedCallsBeforeLateUpdate) {
    Engine engine;
    std::vector<std::string> calls;
    auto c = clip("start", 1.0f, false);
    c->addEvent(0.0f, "Ping");
    auto ctl = playing(c);
    for (const char* n : {"A", "B"}) {
        SceneObject* o = SceneObject::create(n);
        o->add<FrameProbe>()->calls = &calls;
        o->add<EventRecorder>()->calls = &calls;
        o->add<Animator>()->setRuntimeAnimatorController(ctl);
    }
    SceneObject::find("A")->component<FrameProbe>()->callLater([&] { calls.push_back("delayed"); }, 0.0f);
    engine.step(kFrame);
    EXPECT_EQ(joined(calls), "A:onFrame B:onFrame delayed A:Ping B:Ping A:onLateFrame B:onLateFrame");
}

}  // namespace
}  // namespace mb::animtest
