// Scene loads: asynchronous loads in steps with a rising progress fraction and a done flag, load
// steps on a worker thread (inline for direct loads), objects that survive loads, singletons, and
// requests for scenes that are not in the build list.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

// Where each load step ran, written by the steps (work on whatever thread the engine picked).
struct StepTrace {
    std::mutex mutex;
    std::vector<std::thread::id> workThreads;
    std::vector<std::thread::id> finishThreads;
    void work() {
        std::lock_guard lock(mutex);
        workThreads.push_back(std::this_thread::get_id());
    }
    void finish(int i) {
        std::lock_guard lock(mutex);
        finishThreads.push_back(std::this_thread::get_id());
        note("finish " + std::to_string(i));
    }
};

class SceneLoads : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
    // A failed check must not leave a worker blocked on a gate while the engine joins it.
    void TearDown() override { *gate = true; }

    // "Start" holds one recorder; "Big" has `steps` load steps and one recorder.
    void addScenes(int steps) {
        engine.addScene("Start", [](mb::Scene&) { recorded("S"); });
        engine.addScene("Big", [this, steps](mb::Scene& scene) {
            recorded("B");
            for (int i = 0; i < steps; ++i)
                scene.addLoadStep({"step " + std::to_string(i), [this](std::atomic<float>&) { trace.work(); },
                                   [this, i] { trace.finish(i); }});
        });
    }

    StepTrace trace;
    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(false);
    mb::Engine engine;
};

class AsyncLoadSteps : public SceneLoads, public ::testing::WithParamInterface<int> {};

TEST_P(AsyncLoadSteps, ProgressRisesAcrossFramesThenTheSceneSwapsAndIsDone) {
    const int steps = GetParam();
    addScenes(steps);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    engine.step();

    mb::AsyncOperation op = mb::SceneManager::LoadSceneAsync("Big");
    ASSERT_TRUE(op.valid());
    EXPECT_FALSE(op.isDone());
    std::vector<float> seen;
    ASSERT_TRUE(stepUntil(engine, [&] {
        if (!op.isDone()) {
            EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Start") << "no swap before done";
            if (seen.empty() || seen.back() != op.progress()) seen.push_back(op.progress());
        }
        return op.isDone();
    }));

    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Big");
    EXPECT_FLOAT_EQ(op.progress(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress never goes back";
    // 0 at the request, then one value per finished part (the build and each step).
    EXPECT_GE(static_cast<int>(seen.size()), steps + 2);
    EXPECT_LT(seen.back(), 1.0f);
    EXPECT_GT(seen.back(), 0.0f);

    std::lock_guard lock(trace.mutex);
    ASSERT_EQ(static_cast<int>(trace.workThreads.size()), steps);
    for (std::thread::id id : trace.workThreads)
        EXPECT_NE(id, std::this_thread::get_id()) << "work runs on a worker";
    for (std::thread::id id : trace.finishThreads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "finish on main";
    for (int i = 0; i < steps; ++i) EXPECT_LT(indexOf("finish " + std::to_string(i)), indexOf("Awake B"));
}

INSTANTIATE_TEST_SUITE_P(Steps, AsyncLoadSteps, ::testing::Values(0, 1, 3));

TEST_F(SceneLoads, ProgressInsideAStepFollowsTheWorkersOwnReport) {
    engine.addScene("Start", [](mb::Scene&) {});
    engine.addScene("Big", [gate = gate](mb::Scene& scene) {
        scene.addLoadStep({"bake",
                           [gate](std::atomic<float>& progress) {
                               progress = 0.5f;
                               while (!*gate) std::this_thread::yield();
                           },
                           {}});
    });
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    mb::AsyncOperation op = mb::SceneManager::LoadSceneAsync("Big");
    engine.step();
    const float built = op.progress();
    EXPECT_GT(built, 0.0f);
    // Halfway through the only step: half-way between "built" and "all steps done" (0.9).
    ASSERT_TRUE(stepUntil(
        engine, [&] { return op.progress() > built; }, 2000000));
    EXPECT_NEAR(op.progress(), (built + 0.9f) / 2, 1e-4);
    engine.step(1.0 / 60, 5);
    EXPECT_FALSE(op.isDone()) << "the step has not returned";
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Start");
    *gate = true;
    ASSERT_TRUE(stepUntil(engine, [&] { return op.isDone(); }));
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Big");
}

TEST_F(SceneLoads, AsyncLoadHeldByAllowSceneActivationWaitsAtNinetyPercent) {
    addScenes(1);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    mb::AsyncOperation op = mb::SceneManager::LoadSceneAsync("Big");
    op.setAllowSceneActivation(false);
    ASSERT_TRUE(stepUntil(engine, [&] { return op.progress() >= 0.9f - 1e-6f; }));
    engine.step(1.0 / 60, 10);
    EXPECT_NEAR(op.progress(), 0.9f, 1e-6);
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Start");
    EXPECT_EQ(indexOf("Awake B"), -1) << "the held scene does not wake";

    op.setAllowSceneActivation(true);
    engine.step();
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Big");
}

struct DirectWay {
    const char* name;
    std::function<void(mb::Engine&)> load;
};
class DirectLoadSteps : public SceneLoads, public ::testing::WithParamInterface<DirectWay> {};

TEST_P(DirectLoadSteps, RunInlineOnTheMainThreadBeforeTheSceneWakes) {
    addScenes(2);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    GetParam().load(engine);
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Big");
    std::lock_guard lock(trace.mutex);
    ASSERT_EQ(trace.workThreads.size(), 2u);
    for (std::thread::id id : trace.workThreads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_LT(indexOf("finish 0"), indexOf("finish 1"));
    EXPECT_LT(indexOf("finish 1"), indexOf("Awake B"));
}

INSTANTIATE_TEST_SUITE_P(Ways, DirectLoadSteps,
                         ::testing::Values(DirectWay{"Now", [](mb::Engine& e) { e.loadSceneNow("Big"); }},
                                           DirectWay{"InFrame",
                                                     [](mb::Engine& e) {
                                                         mb::SceneManager::LoadScene("Big");
                                                         EXPECT_EQ(mb::SceneManager::GetActiveScene().name,
                                                                   "Start");
                                                         e.step();
                                                     }}),
                         ParamName());

// Not on the fixture: this test owns the only engine, so it can end it mid-load.
TEST(SceneLoadTeardown, EngineEndingDuringAnAsyncLoadFreesTheHalfBuiltScene) {
    journal().clear();
    auto engine = std::make_unique<mb::Engine>();
    engine->addScene("Start", [](mb::Scene&) { recorded("S"); });
    engine->addScene("Big", [](mb::Scene& scene) {
        recorded("B");
        scene.addLoadStep({"step", [](std::atomic<float>&) {}, {}});
    });
    ASSERT_TRUE(engine->loadSceneNow("Start"));
    mb::AsyncOperation op = mb::SceneManager::LoadSceneAsync("Big");
    engine->step();  // built, not yet active: its components are already known to the frame loop
    ASSERT_FALSE(op.isDone());
    engine.reset();  // must neither touch freed components nor wake the unfinished scene
    EXPECT_EQ(indexOf("Awake B"), -1);
    EXPECT_EQ(entriesOf("S"),
              (Entries{"Awake S", "OnEnable S", "Start S", "Update S", "OnDisable S", "OnDestroy S"}));
    EXPECT_FALSE(op.isDone());
}

// Requests that name no scene: an error in the log, and nothing changes.
struct BadRequest {
    const char* name;
    std::function<void(mb::Engine&)> request;
    const char* logged;
};
class BadSceneRequests : public SceneLoads, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadSceneRequests, AreLoggedErrorsAndChangeNothing) {
    addScenes(0);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    journal().clear();
    LogCapture log;
    GetParam().request(engine);
    engine.step(1.0 / 60, 3);
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Start");
    EXPECT_EQ(log.count(spdlog::level::err, {GetParam().logged}), 1);
    EXPECT_EQ(entriesStartingWith("Update S").size(), 3u) << "the running scene goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneRequests,
    ::testing::Values(
        BadRequest{"NowByName", [](mb::Engine& e) { EXPECT_FALSE(e.loadSceneNow("Nowhere")); }, "'Nowhere'"},
        BadRequest{"NowByIndex", [](mb::Engine& e) { EXPECT_FALSE(e.loadSceneNow(7)); }, "build position 7"},
        BadRequest{"DirectByName", [](mb::Engine&) { mb::SceneManager::LoadScene("Nowhere"); }, "'Nowhere'"},
        BadRequest{"DirectNegative", [](mb::Engine&) { mb::SceneManager::LoadScene(-1); },
                   "build position -1"},
        BadRequest{"AsyncByName",
                   [](mb::Engine&) { EXPECT_FALSE(mb::SceneManager::LoadSceneAsync("Nowhere").valid()); },
                   "'Nowhere'"},
        BadRequest{"AsyncByIndex",
                   [](mb::Engine&) { EXPECT_FALSE(mb::SceneManager::LoadSceneAsync(2).valid()); },
                   "build position 2"}),
    ParamName());

TEST_F(SceneLoads, BuildListKnowsNamesAndPositions) {
    addScenes(0);
    EXPECT_EQ(engine.sceneCount(), 2);
    EXPECT_EQ(engine.buildIndexOf("Big"), 1);
    EXPECT_EQ(engine.buildIndexOf("big"), -1);
    EXPECT_EQ(engine.sceneName(0), "Start");
    EXPECT_EQ(engine.sceneName(5), "");
    ASSERT_TRUE(engine.loadSceneNow(1));
    mb::SceneInfo info = mb::SceneManager::GetActiveScene();
    EXPECT_EQ(info.name, "Big");
    EXPECT_EQ(info.buildIndex, 1);
}

// ---------------------------------------------------------------- surviving objects

// The game's singleton pattern: the first one survives loads, a later one destroys its own object.
class Keeper : public mb::Component {
  public:
    static inline mb::Ref<Keeper> instance_;
    std::string label;
    void Awake() override {
        note("Awake " + label);
        if (!instance_) {
            instance_ = this;
            mb::GameObject::DontDestroyOnLoad(gameObject());
        } else if (instance_.get() != this) {
            mb::Object::Destroy(gameObject());
        }
    }
    void Start() override { note("Start " + label); }
    void OnDestroy() override { note("OnDestroy " + label); }
};

class Survivors : public SceneLoads {
  protected:
    void SetUp() override {
        SceneLoads::SetUp();
        Keeper::instance_.reset();
        // Each scene brings its own keeper (with a child) between two ordinary objects.
        for (const char* scene : {"Menu", "Level"}) {
            engine.addScene(scene, [scene](mb::Scene&) {
                const std::string s(scene);
                recorded("before " + s);
                mb::GameObject* keeper = mb::GameObject::Create("Keeper " + s);
                keeper->AddComponent<Keeper>([&](Keeper& k) { k.label = "Keeper " + s; });
                recorded("child " + s, {.parent = &keeper->transform()});
                recorded("after " + s);
            });
        }
    }
};

TEST_F(Survivors, FirstSingletonOutlivesLoadsAndLaterOnesDestroyThemselvesBeforeStarting) {
    ASSERT_TRUE(engine.loadSceneNow("Menu"));
    engine.step();
    mb::Ref<Keeper> first = Keeper::instance_;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->gameObject()->scene(), &engine.persistentScene());
    EXPECT_GE(indexOf("Awake after Menu"), 0) << "marking an object in Awake must not skip its neighbour";
    EXPECT_GE(indexOf("Start child Menu"), 0) << "the keeper's child wakes and starts with it";

    for (const char* next : {"Level", "Menu", "Level"}) {
        journal().clear();
        mb::SceneManager::LoadScene(next);
        engine.step(1.0 / 60, 2);
        const std::string s(next);
        EXPECT_EQ(Keeper::instance_, first) << next;
        EXPECT_EQ(engine.FindObjectsOfType<Keeper>().size(), 1u) << next;
        EXPECT_EQ(entriesOf("Keeper " + s), (Entries{"Awake Keeper " + s, "OnDestroy Keeper " + s}))
            << "the duplicate never starts";
        // (In "Menu" the surviving child has the same label: its Updates are counted below.)
        Entries duplicateChild = entriesOf("child " + s);
        std::erase_if(duplicateChild, [](const std::string& e) { return e.starts_with("Update"); });
        EXPECT_EQ(duplicateChild, (Entries{"Awake child " + s, "OnEnable child " + s, "OnDisable child " + s,
                                           "OnDestroy child " + s}))
            << "the duplicate's child goes with it, unstarted";
        EXPECT_GE(indexOf("Start after " + s), 0);
        EXPECT_EQ(entriesStartingWith("Update child Menu").size(), 2u)
            << "the surviving child runs every frame";
    }
    EXPECT_EQ(mb::GameObject::Find("child Menu"), first->gameObject()->transform().GetChild(0)->gameObject());
}

TEST_F(Survivors, SurvivingObjectsRoutinesAndRefsGoOnAcrossLoads) {
    struct Ticker : mb::Component {
        int ticks = 0;
        mb::Routine count() {
            for (;;) {
                co_await mb::WaitForSeconds(0.1f);
                ++ticks;
            }
        }
    };
    ASSERT_TRUE(engine.loadSceneNow("Menu"));
    mb::Ref<mb::GameObject> child = mb::GameObject::Find("child Menu");
    auto* ticker = Keeper::instance_->gameObject()->AddComponent<Ticker>();
    ticker->StartCoroutine(ticker->count());
    engine.step(0.1, 3);
    const int before = ticker->ticks;
    EXPECT_EQ(before, 3);

    mb::SceneManager::LoadScene("Level");
    engine.step(0.1, 3);
    ASSERT_TRUE(child);
    EXPECT_EQ(ticker->ticks, before + 3);
}

// An object put under a parent of another scene moves into the parent's scene, so that it
// survives, or is unloaded, with its parent (and its parent never keeps a freed child).
struct CrossParent {
    const char* name;
    bool parentSurvives;
};
class CrossSceneParenting : public SceneLoads, public ::testing::WithParamInterface<CrossParent> {};

TEST_P(CrossSceneParenting, TheChildFollowsItsParentsScene) {
    addScenes(0);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    mb::GameObject* keeper = recorded("Keeper");
    mb::GameObject::DontDestroyOnLoad(keeper);
    mb::GameObject* local = mb::GameObject::Find("S");
    mb::GameObject* parent = GetParam().parentSurvives ? keeper : local;
    mb::GameObject* child = GetParam().parentSurvives ? local : keeper;
    mb::Ref<mb::GameObject> parentRef = parent, childRef = child;
    child->transform().SetParent(&parent->transform());
    EXPECT_EQ(child->scene(), parent->scene());

    mb::SceneManager::LoadScene("Big");
    engine.step(1.0 / 60, 2);
    EXPECT_EQ(static_cast<bool>(parentRef), GetParam().parentSurvives);
    EXPECT_EQ(static_cast<bool>(childRef), GetParam().parentSurvives);
    if (parentRef) {
        ASSERT_EQ(parentRef->transform().childCount(), 1);
        EXPECT_EQ(parentRef->transform().GetChild(0)->gameObject(), childRef.get());
        mb::Object::Destroy(parentRef.get());
        engine.step();
        EXPECT_FALSE(childRef);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossSceneParenting,
                         ::testing::Values(CrossParent{"UnderASurvivor", true},
                                           CrossParent{"UnderASceneObject", false}),
                         ParamName());

}  // namespace
