// Timed routines and delayed calls: what ends them (destruction, deactivation, unload, stop and
// cancel calls) and what does not, routines that end their own object, game time against real time
// under the time scale, the fixed-step wait, and waits on other routines and on loads.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

// Counts kept outside the components, so they can be read after a component is freed.
struct Counts {
    int routineTicks = 0;
    int invokeTicks = 0;
    int otherTicks = 0;
    // Rises by one for each destroyed FrameProbe, so with two routines running it tells how many
    // have ended, not which.
    int framesFreed = 0;
};

// Destroying it shows that a routine's frame (and its locals) was freed.
struct FrameProbe {
    // Not owned. The Counts object has to outlive every routine frame that holds a probe, since
    // the destructor writes through this pointer.
    Counts* counts;
    ~FrameProbe() { ++counts->framesFreed; }
};

class Waiter : public mb::Component {
    MB_COMPONENT(Waiter)
    Counts* counts = nullptr;

    // The loop has no exit, so the frame can only be freed from outside: by a stop call, a
    // deactivation, a destruction or the end of the engine. The first tick comes after one full
    // wait, not at the start.
    mb::Routine tickEveryTenth() {
        FrameProbe probe{counts};
        for (;;) {
            co_await mb::WaitSeconds(0.1f);
            ++counts->routineTicks;
        }
    }
    void Tick() { ++counts->invokeTicks; }
    void Other() { ++counts->otherTicks; }
    // Cancels its own repetition from inside the second call. The count must then stay at 2,
    // although the call was set up to repeat without end.
    void TickThenStop() {
        ++counts->invokeTicks;
        if (counts->invokeTicks == 2) cancelCalls();
    }
};

// Ties the strings given to callLater, callRepeating and cancelCalls to member functions. A name
// left out of this table, such as "Tock" in a later test, is reported as an error when the call is
// requested.
MB_METHODS(Waiter, mb::Component) {
    table.add("Tick", &Waiter::Tick);
    table.add("Other", &Waiter::Other);
    table.add("TickThenStop", &Waiter::TickThenStop);
}

class Routines : public ::testing::Test {
  protected:
    // Builds Holder under Parent, so that tests can act on the object itself or on its parent. The
    // empty scene "Other" exists only as a load target that unloads "Level".
    void SetUp() override {
        journal().clear();
        engine.addScene("Level", [this](mb::Scene&) {
            mb::SceneObject* parent = mb::SceneObject::create("Parent");
            mb::SceneObject::create("Holder", &parent->transform())->add<Waiter>([this](Waiter& w) {
                // Set while the component is being added, so the pointer is in place before any
                // routine or delayed call can use it.
                w.counts = &counts;
            });
        });
        engine.addScene("Other", [](mb::Scene&) {});
        ASSERT_TRUE(engine.loadSceneNow("Level"));
        // One frame runs before the test body, so each test begins in a running scene with the
        // clock already at 0.1 s. Nothing is counted yet, as no routine or call has been started.
        engine.step(0.1);
        waiter = mb::SceneObject::find("Holder")->component<Waiter>();
    }

    // Declared before the engine, so it is destroyed after it. Routines still alive when the
    // engine goes away free their frames then, and their probes write here.
    Counts counts;
    mb::Engine engine;
    // A plain pointer that dangles once a case destroys the component. After such an act the tests
    // must read only the counts.
    Waiter* waiter = nullptr;
};

// What happens to a running routine and a repeating delayed call when something is done to their
// component. Destruction ends both; deactivation ends routines only (a delayed call is cancelled by
// destruction, as in the engine's rules); disabling the component ends neither.
struct Ender {
    const char* name;
    std::function<void(Waiter&)> act;
    // These two flags choose the expected growth over the five frames after the act: 0 if the
    // routine or the delayed call ended, 5 if it goes on.
    bool routineEnds;
    bool invokeEnds;
};

// Routines already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class WhatEndsThem : public Routines, public ::testing::WithParamInterface<Ender> {};

TEST_P(WhatEndsThem, RoutinesAndDelayedCalls) {
    const Ender& e = GetParam();
    // Both run on the same 0.1 s period and start together, so two frames of 0.1 s give two ticks
    // each. The checks below make sure that both were really running before the act.
    waiter->startRoutine(waiter->tickEveryTenth());
    waiter->callRepeating("Tick", 0.1f, 0.1f);
    engine.step(0.1, 2);
    ASSERT_EQ(counts.routineTicks, 2);
    ASSERT_EQ(counts.invokeTicks, 2);

    e.act(*waiter);
    engine.step(0.1);  // a destroy or a load takes effect at the end of this frame
    // The snapshot is taken after the frame of the act, because a routine or call may still tick
    // once in that frame before a destroy or load takes effect. Only growth after this point is
    // judged.
    const Counts at = counts;
    engine.step(0.1, 5);

    EXPECT_EQ(counts.routineTicks, at.routineTicks + (e.routineEnds ? 0 : 5));
    EXPECT_EQ(counts.invokeTicks, at.invokeTicks + (e.invokeEnds ? 0 : 5));
    // Checked while the engine still lives, so a freed frame here comes from the act and not from
    // the engine's teardown.
    EXPECT_EQ(counts.framesFreed, e.routineEnds ? 1 : 0) << "an ended routine's frame is freed at once";
}

// The flags in each case are routineEnds, then invokeEnds. For DeactivateObject (true, false) the
// routine count stays at the snapshot, while the delayed call adds 5 more ticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatEndsThem,
    ::testing::Values(
        Ender{"DestroyComponent", [](Waiter& w) { mb::Object::destroy(&w); }, true, true},
        Ender{"DestroyObject", [](Waiter& w) { mb::Object::destroy(w.sceneObject()); }, true, true},
        Ender{"DestroyParent", [](Waiter& w) { mb::Object::destroy(w.transform()->parent()->sceneObject()); },
              true, true},
        Ender{"UnloadScene", [](Waiter&) { mb::Scenes::load("Other"); }, true, true},
        Ender{"DeactivateObject", [](Waiter& w) { w.sceneObject()->setActive(false); }, true, false},
        Ender{"DeactivateParent", [](Waiter& w) { w.transform()->parent()->sceneObject()->setActive(false); },
              true, false},
        Ender{"stopAllRoutines", [](Waiter& w) { w.stopAllRoutines(); }, true, false},
        Ender{"cancelCalls", [](Waiter& w) { w.cancelCalls(); }, false, true},
        Ender{"CancelInvokeByName", [](Waiter& w) { w.cancelCalls("Tick"); }, false, true},
        Ender{"CancelInvokeOfAnotherName", [](Waiter& w) { w.cancelCalls("Other"); }, false, false},
        Ender{"DisableComponent", [](Waiter& w) { w.setEnabled(false); }, false, false}),
    ParamName());

TEST_F(Routines, StopCoroutineEndsOnlyThatRoutineAndReactivationDoesNotRestartIt) {
    // Two routines run the same body on one component, so only the handle can tell them apart.
    mb::RoutineHandle first = waiter->startRoutine(waiter->tickEveryTenth());
    waiter->startRoutine(waiter->tickEveryTenth());
    ASSERT_TRUE(first);
    engine.step(0.1);
    // One frame of 0.1 s gives one tick from each of the two routines.
    EXPECT_EQ(counts.routineTicks, 2);
    waiter->stopRoutine(first);
    // No frame has run since the stop, so the routine's locals were destroyed inside stopRoutine
    // itself.
    EXPECT_EQ(counts.framesFreed, 1);
    engine.step(0.1, 2);
    // Only the second routine is left: 2 ticks so far plus 2 frames makes 4. With both still
    // running it would be 6.
    EXPECT_EQ(counts.routineTicks, 4);

    // No frame runs between the two calls. The routine must therefore end at the deactivation
    // itself; an engine that only looked at the active state once per frame would miss it.
    waiter->sceneObject()->setActive(false);
    waiter->sceneObject()->setActive(true);
    engine.step(0.1, 2);
    EXPECT_EQ(counts.routineTicks, 4);
    EXPECT_EQ(counts.framesFreed, 2);
}

TEST_F(Routines, ARoutineOnAnInactiveObjectDoesNotStart) {
    waiter->sceneObject()->setActive(false);
    LogCapture log;
    // The refusal shows in the returned handle, which tests false, as well as in the one warning.
    EXPECT_FALSE(waiter->startRoutine(waiter->tickEveryTenth()));
    EXPECT_EQ(log.count(spdlog::level::warn, {"inactive"}), 1);
    waiter->sceneObject()->setActive(true);
    engine.step(0.1, 3);
    EXPECT_EQ(counts.routineTicks, 0) << "a refused routine does not start later either";
    EXPECT_EQ(counts.framesFreed, 0) << "its body never ran";
}

// ---------------------------------------------------------------- routines that end their own object

enum class SelfAct { DestroyObject, DestroyComponent, Deactivate, DeactivateParent, StopAll };

class SelfEnder : public mb::Component {
  public:
    SelfAct act = SelfAct::DestroyObject;
    // Chooses where the act happens: in the routine's first run, before any wait, or after the
    // engine has resumed it from a wait.
    bool waitFirst = false;
    Counts* counts = nullptr;

    void onStart() override { startRoutine(run()); }  // from inside a frame, as game code does

    // Acts on its own object while its own frame is executing. The engine must put off freeing the
    // frame until the routine suspends, or the lines after the switch would use freed memory.
    mb::Routine run() {
        FrameProbe probe{counts};
        std::vector<int> local(64, 7);  // heap memory owned by the frame: ASan sees any late use
        if (waitFirst) co_await mb::NextFrame();
        note("acting");
        switch (act) {
            case SelfAct::DestroyObject:
                mb::Object::destroy(sceneObject());
                break;
            case SelfAct::DestroyComponent:
                mb::Object::destroy(this);
                break;
            case SelfAct::Deactivate:
                sceneObject()->setActive(false);
                break;
            case SelfAct::DeactivateParent:
                transform()->parent()->sceneObject()->setActive(false);
                break;
            case SelfAct::StopAll:
                // Called from one of the routines it stops, so the running routine ends itself
                // too.
                stopAllRoutines();
                break;
        }
        // Reading the vector after the act needs the frame to be still alive; the entry is "after
        // acting 7", because all 64 elements hold 7.
        note("after acting " + std::to_string(local[63]));  // runs on to its next wait
        // The routine gives up control here for the last time. Its frame is freed, and the note
        // below must never reach the journal.
        co_await mb::NextFrame();
        note("resumed after acting");
    }
};

struct SelfCase {
    const char* name;
    SelfAct act;
    bool waitFirst;
    // True also for DestroyComponent, where the component goes but its object stays.
    bool objectSurvives;
};

class RoutineEndingItsOwnObject : public ::testing::TestWithParam<SelfCase> {};

TEST_P(RoutineEndingItsOwnObject, EndsCleanlyAndNeverResumes) {
    journal().clear();
    // Declared before the engine, so that a probe destroyed during the engine's teardown still has
    // a valid target.
    Counts counts;
    mb::Engine engine;
    const SelfCase& c = GetParam();
    engine.addScene("S", [&](mb::Scene&) {
        mb::SceneObject* parent = mb::SceneObject::create("Parent");
        mb::SceneObject::create("Self", &parent->transform())->add<SelfEnder>([&](SelfEnder& s) {
            s.act = c.act;
            s.waitFirst = c.waitFirst;
            s.counts = &counts;
        });
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    // Taken before any frame runs, while the object is sure to exist. A Ref tests false once its
    // object is destroyed, where a plain pointer would dangle.
    mb::Ref<mb::SceneObject> self = mb::SceneObject::find("Self");
    // Four frames leave room for the start, the optional wait and the act, and then for a wrong
    // resume to show itself.
    engine.step(1.0 / 60, 4);

    EXPECT_EQ(journal(), (Entries{"acting", "after acting 7"}));
    EXPECT_EQ(counts.framesFreed, 1);
    EXPECT_EQ(static_cast<bool>(self), c.objectSurvives);
    if (self) {
        // Either the parent or the object may be the one that was deactivated, so both are
        // switched on again. Becoming active must not bring the ended routine back.
        self->transform().parent()->sceneObject()->setActive(true);
        self->setActive(true);
        engine.step(1.0 / 60, 2);
        EXPECT_EQ(indexOf("resumed after acting"), -1);
        EXPECT_EQ(counts.framesFreed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutineEndingItsOwnObject,
    ::testing::Values(SelfCase{"DestroyObjectAtOnce", SelfAct::DestroyObject, false, false},
                      SelfCase{"DestroyObjectAfterAWait", SelfAct::DestroyObject, true, false},
                      SelfCase{"DestroyComponentAtOnce", SelfAct::DestroyComponent, false, true},
                      SelfCase{"DestroyComponentAfterAWait", SelfAct::DestroyComponent, true, true},
                      SelfCase{"DeactivateAtOnce", SelfAct::Deactivate, false, true},
                      SelfCase{"DeactivateAfterAWait", SelfAct::Deactivate, true, true},
                      SelfCase{"DeactivateParentAfterAWait", SelfAct::DeactivateParent, true, true},
                      SelfCase{"StopAllAtOnce", SelfAct::StopAll, false, true},
                      SelfCase{"StopAllAfterAWait", SelfAct::StopAll, true, true}),
    ParamName());

// ---------------------------------------------------------------- game time, real time, fixed steps

class Timed : public mb::Component {
  public:
    MB_COMPONENT(Timed)
    uint64_t startFrame = 0;
    // -1 stands for "has not ended yet", which is also the expected value when the time scale is
    // 0.
    int gameDoneAfter = -1, realDoneAfter = -1, invokeDoneAfter = -1;
    // Frames since startFrame, so startFrame has to be set just before the waits begin. A wait
    // that ends in the tenth step after that gives 10.
    int frames() const { return static_cast<int>(mb::Time::frameCount() - startFrame); }
    mb::Routine game() {
        co_await mb::WaitSeconds(1.0f);
        gameDoneAfter = frames();
    }
    mb::Routine real() {
        co_await mb::WaitRealSeconds(1.0f);
        realDoneAfter = frames();
    }
    void Due() { invokeDoneAfter = frames(); }
};
MB_METHODS(Timed, mb::Component) {
    table.add("Due", &Timed::Due);
}

struct ScaleCase {
    float scale;
    int gameFrames;  // frames of 0.1 s until a 1 s game-time wait ends; -1: never
};
class TimeScaleWaits : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TimeScaleWaits, GameTimeFollowsTheScaleWhileRealTimeGoesOn) {
    mb::Engine engine;
    Timed* t = mb::SceneObject::create("T")->add<Timed>();
    // This frame runs at the normal scale and adds 0.1 s to real time, which is why the last check
    // expects 4.1 and not 4.0.
    engine.step(0.1);
    mb::Time::setTimeScale(GetParam().scale);
    t->startFrame = mb::Time::frameCount();
    const double gameTimeBefore = mb::Time::time();
    t->startRoutine(t->game());
    t->startRoutine(t->real());
    t->callLater("Due", 1.0f);

    // 40 frames make 4 s of real time, enough for the slowest case that ends: at scale 0.5 a frame
    // adds 0.05 s of game time, so 1 s takes 20 frames.
    engine.step(0.1, 40);
    // The same for each scale: 1 s of real time at 0.1 s a frame is 10 frames.
    EXPECT_EQ(t->realDoneAfter, 10);
    EXPECT_EQ(t->gameDoneAfter, GetParam().gameFrames);
    EXPECT_EQ(t->invokeDoneAfter, GetParam().gameFrames) << "delayed calls count game time";
    EXPECT_NEAR(mb::Time::time() - gameTimeBefore, 4.0 * GetParam().scale, 1e-5);
    EXPECT_NEAR(mb::Time::realTime(), 4.1, 1e-5);
}

// At scale 2 a frame adds 0.2 s of game time, so 1 s takes 5 frames. At scale 0 game time stands
// still and the wait stays open for all 40 frames.
INSTANTIATE_TEST_SUITE_P(Scales, TimeScaleWaits,
                         ::testing::Values(ScaleCase{0.0f, -1}, ScaleCase{0.5f, 20}, ScaleCase{1.0f, 10},
                                           ScaleCase{2.0f, 5}));

TEST(TimeScaleWaits, GameTimeWaitResumesWhenTheScaleComesBack) {
    mb::Engine engine;
    Timed* t = mb::SceneObject::create("T")->add<Timed>();
    mb::Time::setTimeScale(0.0f);
    t->startRoutine(t->game());
    // Ten seconds of real time pass, but no game time, so the wait still has its whole second to
    // go.
    engine.step(0.1, 100);
    EXPECT_EQ(t->gameDoneAfter, -1);
    mb::Time::setTimeScale(1.0f);
    // Counting starts again here, so the result measures only the frames after the scale came
    // back: 9 frames give 0.9 s, and the tenth completes the second.
    t->startFrame = mb::Time::frameCount();
    engine.step(0.1, 9);
    EXPECT_EQ(t->gameDoneAfter, -1);
    engine.step(0.1);
    EXPECT_EQ(t->gameDoneAfter, 10);
}

class FixedWatcher : public mb::Component {
  public:
    int fixedCalls = 0;
    int resumes = 0;
    // Writes to the same journal as onFrame and the routine, so the journal shows their order
    // inside one frame.
    void onPhysicsStep() override {
        ++fixedCalls;
        note("onPhysicsStep");
    }
    void onFrame() override { note("onFrame"); }
    mb::Routine afterFixed() {
        co_await mb::WaitPhysicsStep();
        // The number is read on resuming, so it tells which fixed step had already run when the
        // wait ended.
        note("resumed after fixed step " + std::to_string(fixedCalls));
    }
    mb::Routine everyFixedStep() {
        for (;;) {
            co_await mb::WaitPhysicsStep();
            ++resumes;
        }
    }
};

TEST(FixedStepWait, ResumesRightAfterTheNextFixedStepAndOncePerStep) {
    journal().clear();
    mb::Engine engine;
    auto* w = mb::SceneObject::create("W")->add<FixedWatcher>();
    engine.step(0.02);  // Start, and one fixed step
    ASSERT_EQ(w->fixedCalls, 1);
    // Started after fixed step 1 is over. That step must not satisfy the wait, which is for the
    // next one.
    w->startRoutine(w->afterFixed());
    journal().clear();

    engine.step(0.01);  // half a step: no fixed step in this frame
    EXPECT_EQ(journal(), (Entries{"onFrame"}));
    journal().clear();
    engine.step(0.01);
    // The two halves of 0.01 s add up to one step of 0.02 s. It is the second step, and the
    // routine resumes after onPhysicsStep but before onFrame of the same frame.
    EXPECT_EQ(journal(), (Entries{"onPhysicsStep", "resumed after fixed step 2", "onFrame"}));

    w->startRoutine(w->everyFixedStep());
    // All five steps fall in a single frame (0.1 / 0.02). The routine has to be resumed, and wait
    // anew, between them, or it would count fewer than 5.
    engine.step(0.1);  // five fixed steps
    EXPECT_EQ(w->resumes, 5);
}

// A delay of d seconds ends on the frame where the frames' durations first add up to d, whatever
// the float rounding of d and of the frame duration.
class DelayProbe : public mb::Component {
    MB_COMPONENT(DelayProbe)
    float delay = 0.0f;
    uint64_t startFrame = 0;
    int gameFrame = -1, realFrame = -1, invokeFrame = -1;
    int frames() const { return static_cast<int>(mb::Time::frameCount() - startFrame); }
    mb::Routine game() {
        co_await mb::WaitSeconds(delay);
        gameFrame = frames();
    }
    mb::Routine real() {
        co_await mb::WaitRealSeconds(delay);
        realFrame = frames();
    }
    void Due() { invokeFrame = frames(); }
};
MB_METHODS(DelayProbe, mb::Component) {
    table.add("Due", &DelayProbe::Due);
}

struct DelayCase {
    float delay;
    double dt;
    // The delay divided by the frame duration, as in 0.5 s at 1/60 s a frame, which gives 30.
    int frame;
};
class DelayPrecision : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayPrecision, WaitsDelayedCallsAndDelayedDestroysEndOnTheFrameTheDelayIsReached) {
    const DelayCase& c = GetParam();
    mb::Engine engine;
    engine.step(c.dt, 7);  // not at time zero, as in a running game
    auto* p = mb::SceneObject::create("P")->add<DelayProbe>();
    // The Ref turns false when the delayed destroy takes effect, which makes that moment visible
    // from outside.
    mb::Ref<mb::SceneObject> doomed = mb::SceneObject::create("Doomed");
    p->delay = c.delay;
    p->startFrame = mb::Time::frameCount();
    p->startRoutine(p->game());
    p->startRoutine(p->real());
    p->callLater("Due", c.delay);
    mb::Object::destroy(doomed.get(), c.delay);
    int goneFrame = -1;
    // Runs two frames past the expected one, so that a delay ending late is recorded with its real
    // frame. goneFrame keeps only the first frame on which the object was missing.
    for (int f = 1; f <= c.frame + 2; ++f) {
        engine.step(c.dt);
        if (goneFrame < 0 && !doomed) goneFrame = f;
    }
    EXPECT_EQ(p->gameFrame, c.frame);
    EXPECT_EQ(p->realFrame, c.frame);
    EXPECT_EQ(p->invokeFrame, c.frame);
    EXPECT_EQ(goneFrame, c.frame);
}

// As a float 0.3 is about 0.300000012, a little more than three frames of 0.1 s. A plain
// comparison of the two would end the wait on frame 4, while the expected frame is 3.
INSTANTIATE_TEST_SUITE_P(Delays, DelayPrecision,
                         ::testing::Values(DelayCase{0.3f, 0.1, 3}, DelayCase{0.7f, 0.1, 7},
                                           DelayCase{0.2f, 0.05, 4}, DelayCase{0.5f, 1.0 / 60, 30},
                                           DelayCase{1.0f, 1.0 / 60, 60}, DelayCase{4.0f, 1.0 / 60, 240},
                                           DelayCase{15.0f, 1.0 / 60, 900}, DelayCase{2.5f, 1.0 / 30, 75},
                                           DelayCase{0.1f, 1.0 / 60, 6}));

// ---------------------------------------------------------------- waiting on routines and loads

class Chain : public mb::Component {
  public:
    mb::Routine inner() {
        co_await mb::WaitSeconds(0.3f);
        note("inner done");
    }
    mb::Routine outer() {
        note("outer begins");
        // Starts the inner routine and waits on its handle, so the next note can only follow
        // "inner done".
        co_await startRoutine(inner());
        note("outer after inner");
    }
    mb::Routine loadThenReport() {
        mb::SceneLoad op = mb::Scenes::loadAsync("Next");
        // Resumes once the load is done and the new scene is active. The bool is written as a
        // number, so the entry reads "load done 1 in Next".
        co_await op;
        note("load done " + std::to_string(op.isDone()) + " in " + mb::Scenes::active().name);
    }
};

TEST(RoutineWaits, OnAnotherRoutineAndOnAnAsyncLoad) {
    journal().clear();
    mb::Engine engine;
    engine.addScene("Next", [](mb::Scene&) { recorded("N"); });
    mb::SceneObject* holder = mb::SceneObject::create("Chain");
    // The routine waits across a scene change. Its object has to survive the load, or the routine
    // would be destroyed before it could report.
    mb::SceneObject::keepAcrossLoads(holder);
    auto* chain = holder->add<Chain>();

    chain->startRoutine(chain->outer());
    // Five frames give 0.5 s, more than the 0.3 s the inner routine waits.
    engine.step(0.1, 5);
    EXPECT_EQ(journal(), (Entries{"outer begins", "inner done", "outer after inner"}));

    journal().clear();
    chain->startRoutine(chain->loadThenReport());
    // Steps until the entry appears instead of for a fixed count, because the number of frames an
    // asynchronous load needs is not fixed here.
    ASSERT_TRUE(stepUntil(engine, [] { return indexOf("load done 1 in Next") >= 0; }));
    EXPECT_LT(indexOf("onWake N"), indexOf("load done 1 in Next"));
}

// ---------------------------------------------------------------- delayed calls by name

struct InvokeCase {
    const char* name;
    // Runs on the waiter before the measured second, so its delays count from the fixture's first
    // frame, not from time zero.
    std::function<void(Waiter&)> setup;
    int ticksAfterOneSecond;
    int otherAfterOneSecond;
};
class DelayedCalls : public Routines, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(DelayedCalls, RunByNameAfterTheirDelay) {
    LogCapture log;
    GetParam().setup(*waiter);
    engine.step(0.1, 10);
    EXPECT_EQ(counts.invokeTicks, GetParam().ticksAfterOneSecond);
    EXPECT_EQ(counts.otherTicks, GetParam().otherAfterOneSecond);
    // Every name used in the cases is in the Waiter's table, so no error may be logged.
    EXPECT_EQ(log.count(spdlog::level::err, {}), 0);
}

// Repeating has its first call at 0.2 s and then one each 0.3 s: 0.2, 0.5 and 0.8 make 3, and the
// next at 1.1 falls outside the second. TooLate at 1.05 s would need an eleventh frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayedCalls,
    ::testing::Values(InvokeCase{"Once", [](Waiter& w) { w.callLater("Tick", 0.5f); }, 1, 0},
                      InvokeCase{"TooLate", [](Waiter& w) { w.callLater("Tick", 1.05f); }, 0, 0},
                      InvokeCase{"ZeroDelayRunsThisFrame", [](Waiter& w) { w.callLater("Tick", 0.0f); }, 1, 0},
                      InvokeCase{"Repeating", [](Waiter& w) { w.callRepeating("Tick", 0.2f, 0.3f); }, 3, 0},
                      InvokeCase{"SeveralPendingAtOnce",
                                 [](Waiter& w) {
                                     w.callLater("Tick", 0.1f);
                                     // A second request for the same name does not replace the
                                     // first: both stay pending, and Tick runs twice.
                                     w.callLater("Tick", 0.1f);
                                     w.callLater("Other", 0.9f);
                                 },
                                 2, 1},
                      InvokeCase{"CancelOneNameKeepsTheOther",
                                 [](Waiter& w) {
                                     w.callLater("Tick", 0.5f);
                                     w.callLater("Other", 0.5f);
                                     // Takes effect before any frame runs, so Tick never happens,
                                     // while Other keeps its place and runs at 0.5 s.
                                     w.cancelCalls("Tick");
                                 },
                                 0, 1},
                      InvokeCase{"CancelFromInsideTheCall",
                                 [](Waiter& w) { w.callRepeating("TickThenStop", 0.1f, 0.1f); }, 2, 0}),
    ParamName());

TEST_F(Routines, IsInvokingTracksAPendingCallUntilItRuns) {
    waiter->callLater("Tick", 0.3f);
    EXPECT_TRUE(waiter->isCallPending("Tick"));
    EXPECT_FALSE(waiter->isCallPending("Other"));
    // Three frames of 0.1 s reach the 0.3 s delay. A call that does not repeat is no longer
    // pending once it has run.
    engine.step(0.1, 3);
    EXPECT_EQ(counts.invokeTicks, 1);
    EXPECT_FALSE(waiter->isCallPending("Tick"));
}

TEST_F(Routines, DelayedCallOfAnUnknownNameIsALoggedErrorAndNothingRuns) {
    LogCapture log;
    waiter->callLater("Tock", 0.1f);
    waiter->callRepeating("Tock", 0.1f, 0.1f);
    // The unknown name is refused when it is requested, so nothing is left waiting.
    EXPECT_FALSE(waiter->isCallPending("Tock"));
    engine.step(0.1, 3);
    // One error for each of the two requests, with both the component's type and the missing name.
    // Three frames later the count is still 2, so the error does not repeat.
    EXPECT_EQ(log.count(spdlog::level::err, {"'Waiter'", "'Tock'"}), 2);
    EXPECT_EQ(counts.invokeTicks + counts.otherTicks, 0);
}

}  // namespace
