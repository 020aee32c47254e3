// Lifecycle hooks and their order across scene loads: Awake/OnEnable of a whole new scene before any
// of its Starts, Start before the first Update and only while enabled, teardown on unload, and a
// direct load requested by a handler taking effect only once the frame's handlers have returned.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
    mb::Engine engine;
};

// A scene with two plain recorders, one disabled component and one object that starts inactive.
void buildOne(mb::Scene&) {
    recorded("A");
    recorded("B");
    recorded("C", {.enabled = false});
    recorded("D", {.active = false});
}
void buildTwo(mb::Scene&) {
    recorded("X");
    recorded("Y");
}

TEST_F(Lifecycle, NewSceneWakesCompletelyBeforeItsFirstStartAndStartPrecedesUpdate) {
    engine.addScene("One", buildOne);
    ASSERT_TRUE(engine.loadSceneNow("One"));
    // Loading wakes the scene but runs no Start: that waits for the first frame.
    EXPECT_EQ(journal(), (Entries{"Awake A", "OnEnable A", "Awake B", "OnEnable B", "Awake C"}));

    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"Start A", "Start B", "Update A", "Update B"}));

    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"Update A", "Update B"})) << "Start runs once";
}

// Each way to load a scene: the new scene's Awakes/OnEnables all come before any of its Starts,
// and the old scene is torn down (OnDisable then OnDestroy, only for what woke).
struct LoadWay {
    const char* name;
    std::function<void(mb::Engine&)> load;  // from a running "One", ends with "Two" active
};

class LifecycleAcrossLoads : public Lifecycle, public ::testing::WithParamInterface<LoadWay> {};

TEST_P(LifecycleAcrossLoads, NewSceneAwakesBeforeStartsAndOldSceneTearsDown) {
    engine.addScene("One", buildOne);
    engine.addScene("Two", buildTwo);
    ASSERT_TRUE(engine.loadSceneNow("One"));
    engine.step(1.0 / 60, 2);
    journal().clear();

    GetParam().load(engine);
    ASSERT_EQ(mb::SceneManager::GetActiveScene().name, "Two");
    engine.step();

    for (const char* old : {"A", "B"}) {
        const std::string label(old);
        EXPECT_LT(indexOf("OnDisable " + label), indexOf("OnDestroy " + label)) << label;
        EXPECT_GE(indexOf("OnDisable " + label), 0) << label;
    }
    EXPECT_EQ(entriesOf("C"), (Entries{"OnDestroy C"})) << "disabled: woke, never enabled";
    EXPECT_TRUE(entriesOf("D").empty()) << "never activated, so never woke and gets no OnDestroy";

    const int lastWake =
        std::max({indexOf("Awake X"), indexOf("OnEnable X"), indexOf("Awake Y"), indexOf("OnEnable Y")});
    const int firstStart = std::min(indexOf("Start X"), indexOf("Start Y"));
    ASSERT_GE(indexOf("Awake X"), 0);
    ASSERT_GE(firstStart, 0);
    EXPECT_LT(lastWake, firstStart);
    EXPECT_LT(indexOf("Start X"), indexOf("Update X"));
    EXPECT_LT(indexOf("OnDestroy B"), indexOf("Awake X")) << "the old scene is gone before the new one wakes";
}

INSTANTIATE_TEST_SUITE_P(Ways, LifecycleAcrossLoads,
                         ::testing::Values(LoadWay{"Now",
                                                   [](mb::Engine& e) { ASSERT_TRUE(e.loadSceneNow("Two")); }},
                                           LoadWay{"Direct",
                                                   [](mb::Engine& e) {
                                                       mb::SceneManager::LoadScene("Two");
                                                       e.step();
                                                   }},
                                           LoadWay{"ByBuildIndex",
                                                   [](mb::Engine& e) {
                                                       mb::SceneManager::LoadScene(1);
                                                       e.step();
                                                   }},
                                           LoadWay{"Async",
                                                   [](mb::Engine& e) {
                                                       mb::AsyncOperation op =
                                                           mb::SceneManager::LoadSceneAsync("Two");
                                                       ASSERT_TRUE(stepUntil(e, [&] { return op.isDone(); }));
                                                   }}),
                         ParamName());

// A component that is not yet running (disabled, inactive object, inactive parent) gets neither
// Start nor Update until it is switched on; then Start comes first, once.
struct Dormant {
    const char* name;
    RecordedSpec setup;  // for "Z"
    bool underInactiveParent;
    bool awakeAtLoad;
    std::function<void(mb::GameObject& z)> switchOn;
    std::function<void(mb::GameObject& z)> switchOff;
};

class DormantComponents : public Lifecycle, public ::testing::WithParamInterface<Dormant> {};

TEST_P(DormantComponents, GetNoStartOrUpdateUntilSwitchedOnThenStartOnce) {
    const Dormant& d = GetParam();
    engine.addScene("S", [&](mb::Scene&) {
        mb::GameObject* parent = mb::GameObject::Create("Parent");
        RecordedSpec setup = d.setup;
        if (d.underInactiveParent) {
            parent->SetActive(false);
            setup.parent = &parent->transform();
        }
        recorded("Z", setup);
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step(1.0 / 60, 3);
    EXPECT_EQ(entriesOf("Z"), d.awakeAtLoad ? Entries{"Awake Z"} : Entries{});

    mb::GameObject* z = mb::GameObject::Find("Z");
    if (!z)  // inactive objects are not found; reach it through the scene
        for (const auto& o : engine.activeScene()->objects())
            if (o->name == "Z") z = o.get();
    ASSERT_NE(z, nullptr);

    journal().clear();
    d.switchOn(*z);
    engine.step();
    const Entries expectedOn = d.awakeAtLoad ? Entries{"OnEnable Z", "Start Z", "Update Z"}
                                             : Entries{"Awake Z", "OnEnable Z", "Start Z", "Update Z"};
    EXPECT_EQ(entriesOf("Z"), expectedOn);

    journal().clear();
    d.switchOff(*z);
    engine.step();
    d.switchOn(*z);
    engine.step();
    EXPECT_EQ(entriesOf("Z"), (Entries{"OnDisable Z", "OnEnable Z", "Update Z"}))
        << "no second Awake or Start";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DormantComponents,
    ::testing::Values(Dormant{"Disabled",
                              {.enabled = false},
                              false,
                              true,
                              [](mb::GameObject& z) { z.GetComponent<Recorder>()->setEnabled(true); },
                              [](mb::GameObject& z) { z.GetComponent<Recorder>()->setEnabled(false); }},
                      Dormant{"InactiveObject",
                              {.active = false},
                              false,
                              false,
                              [](mb::GameObject& z) { z.SetActive(true); },
                              [](mb::GameObject& z) { z.SetActive(false); }},
                      Dormant{
                          "InactiveParent",
                          {},
                          true,
                          false,
                          [](mb::GameObject& z) { z.transform().parent()->gameObject()->SetActive(true); },
                          [](mb::GameObject& z) { z.transform().parent()->gameObject()->SetActive(false); }}),
    ParamName());

TEST_F(Lifecycle, DisabledBeforeItsFirstFrameItNeverStarts) {
    engine.addScene("One", buildOne);
    ASSERT_TRUE(engine.loadSceneNow("One"));
    mb::GameObject::Find("A")->GetComponent<Recorder>()->setEnabled(false);
    journal().clear();
    engine.step(1.0 / 60, 2);
    EXPECT_TRUE(entriesOf("A").empty());
    EXPECT_EQ(entriesOf("B"), (Entries{"Start B", "Update B", "Update B"}));
}

// Switches on the recorder of the object named `target` during its first Update.
class Enabler : public mb::Component {
  public:
    std::string target;
    void Update() override {
        if (done) return;
        done = true;
        mb::GameObject::Find(target)->GetComponent<Recorder>()->setEnabled(true);
    }
    bool done = false;
};

TEST_F(Lifecycle, EnabledDuringAnUpdateStartsOnTheNextFrameBeforeItsFirstUpdate) {
    engine.addScene("S", [](mb::Scene&) {
        mb::GameObject::Create("Enabler")->AddComponent<Enabler>([](Enabler& e) { e.target = "Late"; });
        recorded("Late", {.enabled = false});  // after the enabler in the Update order
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step();
    EXPECT_EQ(entriesOf("Late"), (Entries{"Awake Late", "OnEnable Late"}));
    engine.step();
    EXPECT_EQ(entriesOf("Late"), (Entries{"Awake Late", "OnEnable Late", "Start Late", "Update Late"}));
}

// Adds a recorder to a new object from inside its own Update, once.
class Spawner : public mb::Component {
  public:
    void Update() override {
        note("Update Spawner");
        if (!spawned) recorded("Late");
        spawned = true;
    }
    bool spawned = false;
};

TEST_F(Lifecycle, ComponentMadeDuringUpdateWakesAtOnceAndStartsNextFrame) {
    engine.addScene("S", [](mb::Scene&) { mb::GameObject::Create("Spawner")->AddComponent<Spawner>(); });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step();
    EXPECT_EQ(journal(), (Entries{"Update Spawner", "Awake Late", "OnEnable Late"}));
    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"Start Late", "Update Spawner", "Update Late"}));
}

// Writes "<Phase> <label> in <active scene>" for Update and LateUpdate; the one marked `loader`
// asks for a direct load of "Two" in its first Update.
class SceneWitness : public mb::Component {
  public:
    std::string label;
    bool loader = false;
    void Update() override {
        note("Update " + label + " in " + mb::SceneManager::GetActiveScene().name);
        if (loader && !asked) {
            asked = true;
            mb::SceneManager::LoadScene("Two");
        }
    }
    void LateUpdate() override {
        note("LateUpdate " + label + " in " + mb::SceneManager::GetActiveScene().name);
    }
    bool asked = false;
};

TEST_F(Lifecycle, DirectLoadFromUpdateWaitsUntilEveryHandlerOfTheFrameReturned) {
    auto witness = [](const char* label, bool loader) {
        mb::GameObject::Create(label)->AddComponent<SceneWitness>([&](SceneWitness& w) {
            w.label = label;
            w.loader = loader;
        });
    };
    engine.addScene("One", [&](mb::Scene&) {
        witness("W1", false);
        witness("L", true);
        witness("W2", false);
    });
    engine.addScene("Two", [](mb::Scene&) { recorded("X"); });
    ASSERT_TRUE(engine.loadSceneNow("One"));
    mb::Ref<mb::GameObject> w2 = mb::GameObject::Find("W2");

    struct Delayed : mb::Component {};
    auto* delayed = w2->AddComponent<Delayed>();
    delayed->Invoke([] { note("Invoke in " + mb::SceneManager::GetActiveScene().name); }, 0.0f);

    engine.step();
    EXPECT_EQ(journal(), (Entries{"Update W1 in One", "Update L in One", "Update W2 in One", "Invoke in One",
                                  "LateUpdate W1 in One", "LateUpdate L in One", "LateUpdate W2 in One",
                                  "Awake X", "OnEnable X"}));
    EXPECT_EQ(mb::SceneManager::GetActiveScene().name, "Two");
    EXPECT_FALSE(w2) << "the old scene's objects are gone after the frame";
}

}  // namespace
