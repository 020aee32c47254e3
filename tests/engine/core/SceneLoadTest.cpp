// Scene loads: asynchronous loads in steps with a rising progress fraction and a done flag, load
// steps on a worker thread (inline for direct loads), objects that survive loads, singletons, and
// requests for scenes that are not in the build list.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

// Where each load step ran, written by the steps (work on whatever thread the engine picked).
struct StepTrace {
    // Guards both lists, since work() may run on a worker while the main thread runs finish() or
    // reads the results.
    std::mutex mutex;
    std::vector<std::thread::id> workThreads;
    std::vector<std::thread::id> finishThreads;
    // Records only the thread and leaves the journal alone, because it may be running off the main
    // thread.
    void work() {
        std::lock_guard lock(mutex);
        workThreads.push_back(std::this_thread::get_id());
    }
    void finish(int i) {
        std::lock_guard lock(mutex);
        finishThreads.push_back(std::this_thread::get_id());
        // The journal entry lets tests compare the order of the finish parts with the waking of
        // the scene.
        note("finish " + std::to_string(i));
    }
};

class SceneLoads : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
    // A failed check must not leave a worker blocked on a gate while the engine joins it.
    void TearDown() override { *gate = true; }

    // "onStart" holds one recorder; "Big" has `steps` load steps and one recorder.
    void addScenes(int steps) {
        // Added first, so it has build position 0 and "Big" has position 1; the tests that use
        // positions depend on this order.
        engine.addScene("onStart", [](mb::Scene&) { recorded("S"); });
        engine.addScene("Big", [this, steps](mb::Scene& scene) {
            recorded("B");
            // With 0 steps the loop adds nothing, and the scene is loaded by its build alone.
            for (int i = 0; i < steps; ++i)
                scene.addLoadStep({"step " + std::to_string(i), [this](std::atomic<float>&) { trace.work(); },
                                   [this, i] { trace.finish(i); }});
        });
    }

    // Declared before the engine, so it is destroyed after it: the load steps hold a pointer to
    // the fixture and may still write here while the engine shuts down.
    StepTrace trace;
    // Shared, so that a step's work can hold its own copy and the flag stays valid for as long as
    // a worker reads it.
    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(false);
    mb::Engine engine;
};

class AsyncLoadSteps : public SceneLoads, public ::testing::WithParamInterface<int> {};

TEST_P(AsyncLoadSteps, ProgressRisesAcrossFramesThenTheSceneSwapsAndIsDone) {
    const int steps = GetParam();
    addScenes(steps);
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    engine.step();

    mb::SceneLoad op = mb::Scenes::loadAsync("Big");
    ASSERT_TRUE(op.valid());
    EXPECT_FALSE(op.isDone());
    // Collects each change of the progress value, not one value per frame, so its size tells how
    // many distinct stages were seen.
    std::vector<float> seen;
    // The condition looks at the load between frames. As long as it is not done, the old scene
    // must still be the active one.
    ASSERT_TRUE(stepUntil(engine, [&] {
        if (!op.isDone()) {
            EXPECT_EQ(mb::Scenes::active().name, "onStart") << "no swap before done";
            // The empty test comes first, because back() on an empty vector is undefined.
            if (seen.empty() || seen.back() != op.progress()) seen.push_back(op.progress());
        }
        return op.isDone();
    }));

    EXPECT_EQ(mb::Scenes::active().name, "Big");
    EXPECT_FLOAT_EQ(op.progress(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress never goes back";
    // 0 at the request, then one value per finished part (the build and each step).
    EXPECT_GE(static_cast<int>(seen.size()), steps + 2);
    // The last value seen before the load was done stays under 1, so 1 is reported only together
    // with the done flag.
    EXPECT_LT(seen.back(), 1.0f);
    EXPECT_GT(seen.back(), 0.0f);

    // Taken because the workers fill these lists under the same mutex.
    std::lock_guard lock(trace.mutex);
    ASSERT_EQ(static_cast<int>(trace.workThreads.size()), steps);
    for (std::thread::id id : trace.workThreads)
        EXPECT_NE(id, std::this_thread::get_id()) << "work runs on a worker";
    for (std::thread::id id : trace.finishThreads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "finish on main";
    // Each finish part runs before the first object of the new scene wakes, so objects can rely on
    // the loaded data in onWake.
    for (int i = 0; i < steps; ++i) EXPECT_LT(indexOf("finish " + std::to_string(i)), indexOf("onWake B"));
}

// With 0 steps at least 2 distinct values are expected (the request and the build), and with 3
// steps at least 5.
INSTANTIATE_TEST_SUITE_P(Steps, AsyncLoadSteps, ::testing::Values(0, 1, 3));

TEST_F(SceneLoads, ProgressInsideAStepFollowsTheWorkersOwnReport) {
    engine.addScene("onStart", [](mb::Scene&) {});
    // Copies the shared pointer into the scene builder and from there into the work, instead of
    // reaching it through the fixture.
    engine.addScene("Big", [gate = gate](mb::Scene& scene) {
        scene.addLoadStep({"bake",
                           [gate](std::atomic<float>& progress) {
                               // Reports half of the step, then holds the worker until the test
                               // opens the gate. The load therefore stays in the middle of its
                               // only step for as long as the test needs.
                               progress = 0.5f;
                               while (!*gate) std::this_thread::yield();
                           },
                           {}});
    });
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    mb::SceneLoad op = mb::Scenes::loadAsync("Big");
    engine.step();
    // The value after one frame, when the scene is built but its step has not added anything yet.
    const float built = op.progress();
    EXPECT_GT(built, 0.0f);
    // Halfway through the only step: half-way between "built" and "all steps done" (0.9).
    ASSERT_TRUE(stepUntil(
        engine, [&] { return op.progress() > built; }, 2000000));
    // If the built value were 0.3, for example, the expected progress would be 0.6, halfway to
    // 0.9.
    EXPECT_NEAR(op.progress(), (built + 0.9f) / 2, 1e-4);
    // The gate is still closed, so these frames cannot complete the load however fast the worker
    // is.
    engine.step(1.0 / 60, 5);
    EXPECT_FALSE(op.isDone()) << "the step has not returned";
    EXPECT_EQ(mb::Scenes::active().name, "onStart");
    *gate = true;
    // Only after the gate opens can the work return, the step finish and the scene change.
    ASSERT_TRUE(stepUntil(engine, [&] { return op.isDone(); }));
    EXPECT_EQ(mb::Scenes::active().name, "Big");
}

// A headless run waits for a step's work: the load takes the same frames whether the work is quick or
// slow, so the virtual clock cannot run ahead of it.
TEST_F(SceneLoads, WaitingForLoadWorkMakesALoadTakeTheSameFramesHoweverLongTheWorkRuns) {
    // With this set, a frame waits for the work to end instead of going on without it, so the
    // frame count does not depend on the machine's speed.
    engine.setWaitForLoadWork(true);
    engine.addScene("onStart", [](mb::Scene&) {});
    std::vector<int> frames;
    for (int ms : {0, 150}) {
        // The duration is captured by value, because the engine keeps the builder after this pass
        // of the loop has ended.
        engine.addScene("Slow" + std::to_string(ms), [ms](mb::Scene& scene) {
            for (int i = 0; i < 2; ++i)
                scene.addLoadStep({"bake", [ms](std::atomic<float>&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, {}});
        });
        // Both loads start from the same scene, so their frame counts can be compared.
        ASSERT_TRUE(engine.loadSceneNow("onStart"));
        mb::SceneLoad op = mb::Scenes::loadAsync("Slow" + std::to_string(ms));
        int n = 0;
        // Stops at 100 frames so that a load which never ends fails the check below instead of
        // hanging the test.
        for (; n < 100 && !op.isDone(); ++n) engine.step();
        ASSERT_TRUE(op.isDone());
        frames.push_back(n);
    }
    // Two steps of 150 ms each must take no more frames than two that return at once.
    EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(SceneLoads, AsyncLoadHeldByAllowSceneActivationWaitsAtNinetyPercent) {
    addScenes(1);
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    mb::SceneLoad op = mb::Scenes::loadAsync("Big");
    // Set before the first frame after the request, so the load has no chance to activate the
    // scene earlier.
    op.setAllowActivation(false);
    // The small tolerance allows for rounding when the progress is added up from its parts.
    ASSERT_TRUE(stepUntil(engine, [&] { return op.progress() >= 0.9f - 1e-6f; }));
    // Ten more frames show that the load really is held and not just slow: progress stays at 0.9
    // and the old scene stays active.
    engine.step(1.0 / 60, 10);
    EXPECT_NEAR(op.progress(), 0.9f, 1e-6);
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(mb::Scenes::active().name, "onStart");
    EXPECT_EQ(indexOf("onWake B"), -1) << "the held scene does not wake";

    op.setAllowActivation(true);
    // One frame is enough, because the build and the step are already complete and only the
    // activation was held back.
    engine.step();
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(mb::Scenes::active().name, "Big");
}

struct DirectWay {
    const char* name;
    // Each way has to leave "Big" active when it returns, since the test checks the result without
    // running another frame.
    std::function<void(mb::Engine&)> load;
};
class DirectLoadSteps : public SceneLoads, public ::testing::WithParamInterface<DirectWay> {};

TEST_P(DirectLoadSteps, RunInlineOnTheMainThreadBeforeTheSceneWakes) {
    addScenes(2);
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    GetParam().load(engine);
    EXPECT_EQ(mb::Scenes::active().name, "Big");
    std::lock_guard lock(trace.mutex);
    ASSERT_EQ(trace.workThreads.size(), 2u);
    // Unlike in an asynchronous load, the work runs on the calling thread, so the scene is ready
    // as soon as the load returns.
    for (std::thread::id id : trace.workThreads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_LT(indexOf("finish 0"), indexOf("finish 1"));
    // With the check above it, this gives the full order: step 0, step 1, then the scene wakes.
    EXPECT_LT(indexOf("finish 1"), indexOf("onWake B"));
}

// "InFrame" only makes a request: the old scene is still active right after load(), and the change
// happens in the next step. "Now" changes the scene within the call.
INSTANTIATE_TEST_SUITE_P(Ways, DirectLoadSteps,
                         ::testing::Values(DirectWay{"Now", [](mb::Engine& e) { e.loadSceneNow("Big"); }},
                                           DirectWay{"InFrame",
                                                     [](mb::Engine& e) {
                                                         mb::Scenes::load("Big");
                                                         EXPECT_EQ(mb::Scenes::active().name,
                                                                   "onStart");
                                                         e.step();
                                                     }}),
                         ParamName());

// Not on the fixture: this test owns the only engine, so it can end it mid-load.
TEST(SceneLoadTeardown, EngineEndingDuringAnAsyncLoadFreesTheHalfBuiltScene) {
    journal().clear();
    // Held by pointer, so the test can destroy the engine at a chosen moment and still look at the
    // journal and the load handle afterwards.
    auto engine = std::make_unique<mb::Engine>();
    engine->addScene("onStart", [](mb::Scene&) { recorded("S"); });
    engine->addScene("Big", [](mb::Scene& scene) {
        recorded("B");
        scene.addLoadStep({"step", [](std::atomic<float>&) {}, {}});
    });
    ASSERT_TRUE(engine->loadSceneNow("onStart"));
    mb::SceneLoad op = mb::Scenes::loadAsync("Big");
    engine->step();  // built, not yet active: its components are already known to the frame loop
    ASSERT_FALSE(op.isDone());
    engine.reset();  // must neither touch freed components nor wake the unfinished scene
    EXPECT_EQ(indexOf("onWake B"), -1);
    // The running scene gets its complete life: it wakes, starts, has the one frame stepped above,
    // and is then deactivated and destroyed as the engine ends.
    EXPECT_EQ(entriesOf("S"),
              (Entries{"onWake S", "onActivate S", "onStart S", "onFrame S", "onDeactivate S", "onDestroy S"}));
    // The handle can still be asked after the engine is gone, and it does not report the abandoned
    // load as done.
    EXPECT_FALSE(op.isDone());
}

// Requests that name no scene: an error in the log, and nothing changes.
struct BadRequest {
    const char* name;
    std::function<void(mb::Engine&)> request;
    // Text that the logged error has to contain, so that the message names the scene or position
    // that was asked for.
    const char* logged;
};
class BadSceneRequests : public SceneLoads, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadSceneRequests, AreLoggedErrorsAndChangeNothing) {
    addScenes(0);
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    // Drops the entries of the first load, so that the frames counted below are only those after
    // the bad request.
    journal().clear();
    LogCapture log;
    GetParam().request(engine);
    engine.step(1.0 / 60, 3);
    EXPECT_EQ(mb::Scenes::active().name, "onStart");
    // Exactly one error, although three frames have run: the request is dropped and not tried
    // again each frame.
    EXPECT_EQ(log.count(spdlog::level::err, {GetParam().logged}), 1);
    EXPECT_EQ(entriesStartingWith("onFrame S").size(), 3u) << "the running scene goes on";
}

// The build list has two scenes at positions 0 and 1. Position 2 is therefore the first one past
// the end, 7 is far outside, and -1 lies below the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneRequests,
    ::testing::Values(
        BadRequest{"NowByName", [](mb::Engine& e) { EXPECT_FALSE(e.loadSceneNow("Nowhere")); }, "'Nowhere'"},
        BadRequest{"NowByIndex", [](mb::Engine& e) { EXPECT_FALSE(e.loadSceneNow(7)); }, "build position 7"},
        BadRequest{"DirectByName", [](mb::Engine&) { mb::Scenes::load("Nowhere"); }, "'Nowhere'"},
        BadRequest{"DirectNegative", [](mb::Engine&) { mb::Scenes::load(-1); },
                   "build position -1"},
        BadRequest{"AsyncByName",
                   [](mb::Engine&) { EXPECT_FALSE(mb::Scenes::loadAsync("Nowhere").valid()); },
                   "'Nowhere'"},
        BadRequest{"AsyncByIndex",
                   [](mb::Engine&) { EXPECT_FALSE(mb::Scenes::loadAsync(2).valid()); },
                   "build position 2"}),
    ParamName());

TEST_F(SceneLoads, BuildListKnowsNamesAndPositions) {
    addScenes(0);
    EXPECT_EQ(engine.sceneCount(), 2);
    EXPECT_EQ(engine.buildIndexOf("Big"), 1);
    // Names are matched with their case, and a name that is not found gives -1.
    EXPECT_EQ(engine.buildIndexOf("big"), -1);
    EXPECT_EQ(engine.sceneName(0), "onStart");
    EXPECT_EQ(engine.sceneName(5), "");
    // Loads by position, and the active scene then reports both its name and that same position.
    ASSERT_TRUE(engine.loadSceneNow(1));
    mb::SceneInfo info = mb::Scenes::active();
    EXPECT_EQ(info.name, "Big");
    EXPECT_EQ(info.buildIndex, 1);
}

// ---------------------------------------------------------------- surviving objects

// The game's singleton pattern: the first one survives loads, a later one destroys its own object.
class Keeper : public mb::Component {
  public:
    // Static, so it lasts from one test to the next; the fixture's SetUp has to reset it before a
    // new engine is used.
    static inline mb::Ref<Keeper> instance_;
    std::string label;
    // The first keeper to wake takes the place and is marked to survive loads. Each later one
    // finds the place taken and destroys its whole object, children included. A Ref whose object
    // is gone tests false, so the place can then be taken again.
    void onWake() override {
        note("onWake " + label);
        if (!instance_) {
            instance_ = this;
            mb::SceneObject::keepAcrossLoads(sceneObject());
        } else if (instance_.get() != this) {
            mb::Object::destroy(sceneObject());
        }
    }
    void onStart() override { note("onStart " + label); }
    void onDestroy() override { note("onDestroy " + label); }
};

class Survivors : public SceneLoads {
  protected:
    void SetUp() override {
        SceneLoads::SetUp();
        // Makes the first keeper of this test the one that claims the place, whatever an earlier
        // test left behind.
        Keeper::instance_.reset();
        // Each scene brings its own keeper (with a child) between two ordinary objects.
        for (const char* scene : {"Menu", "Level"}) {
            engine.addScene(scene, [scene](mb::Scene&) {
                const std::string s(scene);
                recorded("before " + s);
                mb::SceneObject* keeper = mb::SceneObject::create("Keeper " + s);
                // The label is set while the component is being added, so it is ready when onWake
                // writes it to the journal.
                keeper->add<Keeper>([&](Keeper& k) { k.label = "Keeper " + s; });
                recorded("child " + s, {.parent = &keeper->transform()});
                recorded("after " + s);
            });
        }
    }
};

TEST_F(Survivors, FirstSingletonOutlivesLoadsAndLaterOnesDestroyThemselvesBeforeStarting) {
    ASSERT_TRUE(engine.loadSceneNow("Menu"));
    engine.step();
    // Kept to check after each load that the instance is still the same keeper.
    mb::Ref<Keeper> first = Keeper::instance_;
    ASSERT_TRUE(first);
    // A marked object leaves the scene that created it, and so it is not unloaded with that scene.
    EXPECT_EQ(first->sceneObject()->scene(), &engine.persistentScene());
    EXPECT_GE(indexOf("onWake after Menu"), 0) << "marking an object in onWake must not skip its neighbour";
    EXPECT_GE(indexOf("onStart child Menu"), 0) << "the keeper's child wakes and starts with it";

    // "Menu" comes up again in the middle, so a duplicate with the same label as the survivor is
    // covered too.
    for (const char* next : {"Level", "Menu", "Level"}) {
        journal().clear();
        mb::Scenes::load(next);
        // Two frames are enough for the load, the waking and removal of the duplicate, and the
        // start of the other objects.
        engine.step(1.0 / 60, 2);
        const std::string s(next);
        EXPECT_EQ(Keeper::instance_, first) << next;
        // Of the two keepers present during the load only the survivor is left.
        EXPECT_EQ(engine.findAll<Keeper>().size(), 1u) << next;
        EXPECT_EQ(entriesOf("Keeper " + s), (Entries{"onWake Keeper " + s, "onDestroy Keeper " + s}))
            << "the duplicate never starts";
        // (In "Menu" the surviving child has the same label: its Updates are counted below.)
        Entries duplicateChild = entriesOf("child " + s);
        // Frame entries are taken out because the survivor's child writes the same label in
        // "Menu"; the order of the remaining entries is kept.
        std::erase_if(duplicateChild, [](const std::string& e) { return e.starts_with("onFrame"); });
        EXPECT_EQ(duplicateChild, (Entries{"onWake child " + s, "onActivate child " + s, "onDeactivate child " + s,
                                           "onDestroy child " + s}))
            << "the duplicate's child goes with it, unstarted";
        EXPECT_GE(indexOf("onStart after " + s), 0);
        // Two frames were stepped, so there must be two entries. One fewer would mean that the
        // child missed a frame during the load, and more would mean that a duplicate ran as well.
        EXPECT_EQ(entriesStartingWith("onFrame child Menu").size(), 2u)
            << "the surviving child runs every frame";
    }
    // The child is still attached to the first keeper, and a search by name finds that same
    // object.
    EXPECT_EQ(mb::SceneObject::find("child Menu"), first->sceneObject()->transform().getChild(0)->sceneObject());
}

TEST_F(Survivors, SurvivingObjectsRoutinesAndRefsGoOnAcrossLoads) {
    struct Ticker : mb::Component {
        int ticks = 0;
        mb::Routine count() {
            for (;;) {
                co_await mb::WaitSeconds(0.1f);
                ++ticks;
            }
        }
    };
    ASSERT_TRUE(engine.loadSceneNow("Menu"));
    mb::Ref<mb::SceneObject> child = mb::SceneObject::find("child Menu");
    // A plain pointer is enough here, because the component sits on the keeper's object, which
    // survives the load.
    auto* ticker = Keeper::instance_->sceneObject()->add<Ticker>();
    ticker->startRoutine(ticker->count());
    engine.step(0.1, 3);
    const int before = ticker->ticks;
    EXPECT_EQ(before, 3);

    mb::Scenes::load("Level");
    // The frame that performs the load counts as well: three frames of 0.1 s add three ticks, so
    // the wait loses no time during the change.
    engine.step(0.1, 3);
    ASSERT_TRUE(child);
    EXPECT_EQ(ticker->ticks, before + 3);
}

// An object put under a parent of another scene moves into the parent's scene, so that it
// survives, or is unloaded, with its parent (and its parent never keeps a freed child).
struct CrossParent {
    const char* name;
    // True puts the scene's object under the surviving one, and false does the reverse; in both
    // cases the child must share the parent's fate.
    bool parentSurvives;
};
class CrossSceneParenting : public SceneLoads, public ::testing::WithParamInterface<CrossParent> {};

TEST_P(CrossSceneParenting, TheChildFollowsItsParentsScene) {
    addScenes(0);
    ASSERT_TRUE(engine.loadSceneNow("onStart"));
    mb::SceneObject* keeper = recorded("Keeper");
    mb::SceneObject::keepAcrossLoads(keeper);
    // The object that the recorder in the "onStart" scene created; it is unloaded with that scene
    // unless it moves to another one.
    mb::SceneObject* local = mb::SceneObject::find("S");
    mb::SceneObject* parent = GetParam().parentSurvives ? keeper : local;
    mb::SceneObject* child = GetParam().parentSurvives ? local : keeper;
    mb::Ref<mb::SceneObject> parentRef = parent, childRef = child;
    child->transform().setParent(&parent->transform());
    // The child changes scene inside setParent, before any frame runs.
    EXPECT_EQ(child->scene(), parent->scene());

    // Unloads the "onStart" scene. A pair that belongs to it goes, even though one of the two had
    // been marked to survive.
    mb::Scenes::load("Big");
    engine.step(1.0 / 60, 2);
    EXPECT_EQ(static_cast<bool>(parentRef), GetParam().parentSurvives);
    EXPECT_EQ(static_cast<bool>(childRef), GetParam().parentSurvives);
    if (parentRef) {
        // The surviving parent has exactly the one child, so the unload neither removed it nor
        // left a stale entry behind.
        ASSERT_EQ(parentRef->transform().childCount(), 1);
        EXPECT_EQ(parentRef->transform().getChild(0)->sceneObject(), childRef.get());
        // The link also works the other way: destroying the parent takes the moved child with it.
        mb::Object::destroy(parentRef.get());
        engine.step();
        EXPECT_FALSE(childRef);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossSceneParenting,
                         ::testing::Values(CrossParent{"UnderASurvivor", true},
                                           CrossParent{"UnderASceneObject", false}),
                         ParamName());

}  // namespace
