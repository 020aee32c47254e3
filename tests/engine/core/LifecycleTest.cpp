// Lifecycle hooks and their order across scene loads: onWake/onActivate of a whole new scene before any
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
    EXPECT_EQ(journal(), (Entries{"onWake A", "onActivate A", "onWake B", "onActivate B", "onWake C"}));

    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onStart A", "onStart B", "onFrame A", "onFrame B"}));

    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onFrame A", "onFrame B"})) << "onStart runs once";
}

// Each way to load a scene: the new scene's Awakes/OnEnables all come before any of its Starts,
// and the old scene is torn down (onDeactivate then onDestroy, only for what woke).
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
    ASSERT_EQ(mb::Scenes::active().name, "Two");
    engine.step();

    for (const char* old : {"A", "B"}) {
        const std::string label(old);
        EXPECT_LT(indexOf("onDeactivate " + label), indexOf("onDestroy " + label)) << label;
        EXPECT_GE(indexOf("onDeactivate " + label), 0) << label;
    }
    EXPECT_EQ(entriesOf("C"), (Entries{"onDestroy C"})) << "disabled: woke, never enabled";
    EXPECT_TRUE(entriesOf("D").empty()) << "never activated, so never woke and gets no onDestroy";

    const int lastWake =
        std::max({indexOf("onWake X"), indexOf("onActivate X"), indexOf("onWake Y"), indexOf("onActivate Y")});
    const int firstStart = std::min(indexOf("onStart X"), indexOf("onStart Y"));
    ASSERT_GE(indexOf("onWake X"), 0);
    ASSERT_GE(firstStart, 0);
    EXPECT_LT(lastWake, firstStart);
    EXPECT_LT(indexOf("onStart X"), indexOf("onFrame X"));
    EXPECT_LT(indexOf("onDestroy B"), indexOf("onWake X")) << "the old scene is gone before the new one wakes";
}

INSTANTIATE_TEST_SUITE_P(Ways, LifecycleAcrossLoads,
                         ::testing::Values(LoadWay{"Now",
                                                   [](mb::Engine& e) { ASSERT_TRUE(e.loadSceneNow("Two")); }},
                                           LoadWay{"Direct",
                                                   [](mb::Engine& e) {
                                                       mb::Scenes::load("Two");
                                                       e.step();
                                                   }},
                                           LoadWay{"ByBuildIndex",
                                                   [](mb::Engine& e) {
                                                       mb::Scenes::load(1);
                                                       e.step();
                                                   }},
                                           LoadWay{"Async",
                                                   [](mb::Engine& e) {
                                                       mb::SceneLoad op =
                                                           mb::Scenes::loadAsync("Two");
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
    std::function<void(mb::SceneObject& z)> switchOn;
    std::function<void(mb::SceneObject& z)> switchOff;
};

class DormantComponents : public Lifecycle, public ::testing::WithParamInterface<Dormant> {};

TEST_P(DormantComponents, GetNoStartOrUpdateUntilSwitchedOnThenStartOnce) {
    const Dormant& d = GetParam();
    engine.addScene("S", [&](mb::Scene&) {
        mb::SceneObject* parent = mb::SceneObject::create("Parent");
        RecordedSpec setup = d.setup;
        if (d.underInactiveParent) {
            parent->setActive(false);
            setup.parent = &parent->transform();
        }
        recorded("Z", setup);
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step(1.0 / 60, 3);
    EXPECT_EQ(entriesOf("Z"), d.awakeAtLoad ? Entries{"onWake Z"} : Entries{});

    mb::SceneObject* z = mb::SceneObject::find("Z");
    if (!z)  // inactive objects are not found; reach it through the scene
        for (const auto& o : engine.activeScene()->objects())
            if (o->name == "Z") z = o.get();
    ASSERT_NE(z, nullptr);

    journal().clear();
    d.switchOn(*z);
    engine.step();
    const Entries expectedOn = d.awakeAtLoad ? Entries{"onActivate Z", "onStart Z", "onFrame Z"}
                                             : Entries{"onWake Z", "onActivate Z", "onStart Z", "onFrame Z"};
    EXPECT_EQ(entriesOf("Z"), expectedOn);

    journal().clear();
    d.switchOff(*z);
    engine.step();
    d.switchOn(*z);
    engine.step();
    EXPECT_EQ(entriesOf("Z"), (Entries{"onDeactivate Z", "onActivate Z", "onFrame Z"}))
        << "no second onWake or onStart";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DormantComponents,
    ::testing::Values(Dormant{"Disabled",
                              {.enabled = false},
                              false,
                              true,
                              [](mb::SceneObject& z) { z.component<Recorder>()->setEnabled(true); },
                              [](mb::SceneObject& z) { z.component<Recorder>()->setEnabled(false); }},
                      Dormant{"InactiveObject",
                              {.active = false},
                              false,
                              false,
                              [](mb::SceneObject& z) { z.setActive(true); },
                              [](mb::SceneObject& z) { z.setActive(false); }},
                      Dormant{
                          "InactiveParent",
                          {},
                          true,
                          false,
                          [](mb::SceneObject& z) { z.transform().parent()->sceneObject()->setActive(true); },
                          [](mb::SceneObject& z) { z.transform().parent()->sceneObject()->setActive(false); }}),
    ParamName());

TEST_F(Lifecycle, DisabledBeforeItsFirstFrameItNeverStarts) {
    engine.addScene("One", buildOne);
    ASSERT_TRUE(engine.loadSceneNow("One"));
    mb::SceneObject::find("A")->component<Recorder>()->setEnabled(false);
    journal().clear();
    engine.step(1.0 / 60, 2);
    EXPECT_TRUE(entriesOf("A").empty());
    EXPECT_EQ(entriesOf("B"), (Entries{"onStart B", "onFrame B", "onFrame B"}));
}

// Switches on the recorder of the object named `target` during its first Update.
class Enabler : public mb::Component {
  public:
    std::string target;
    void onFrame() override {
        if (done) return;
        done = true;
        mb::SceneObject::find(target)->component<Recorder>()->setEnabled(true);
    }
    bool done = false;
};

TEST_F(Lifecycle, EnabledDuringAnUpdateStartsOnTheNextFrameBeforeItsFirstUpdate) {
    engine.addScene("S", [](mb::Scene&) {
        mb::SceneObject::create("Enabler")->add<Enabler>([](Enabler& e) { e.target = "Late"; });
        recorded("Late", {.enabled = false});  // after the enabler in the Update order
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step();
    EXPECT_EQ(entriesOf("Late"), (Entries{"onWake Late", "onActivate Late"}));
    engine.step();
    EXPECT_EQ(entriesOf("Late"), (Entries{"onWake Late", "onActivate Late", "onStart Late", "onFrame Late"}));
}

// Switches objects on from inside its Update, on the frame it is told to.
class Switcher : public mb::Component {
  public:
    std::vector<mb::SceneObject*> objects;
    bool armed = false;
    void onFrame() override {
        note("onFrame Switcher");
        if (!armed) return;
        armed = false;
        for (mb::SceneObject* o : objects) o->setActive(true);
    }
};

// A started component switched off and on again keeps its place in the Update order: switched on
// during an Update, it runs in that same pass when its place lies after the one that switched it on,
// and from the next frame when it lies before; then everyone runs in the old order again.
TEST_F(Lifecycle, SwitchedOnAgainDuringAnUpdateItRunsFromItsOldPlace) {
    Switcher* sw = nullptr;
    engine.addScene("S", [&](mb::Scene&) {
        recorded("A");
        sw = mb::SceneObject::create("Switcher")->add<Switcher>();
        recorded("B");
        recorded("C");
    });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step();
    mb::SceneObject* a = mb::SceneObject::find("A");
    mb::SceneObject* c = mb::SceneObject::find("C");
    a->setActive(false);
    c->setActive(false);
    engine.step(1.0 / 60, 2);  // both stay out of the frame while off

    journal().clear();
    sw->objects = {a, c};
    sw->armed = true;
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onFrame Switcher", "onActivate A", "onActivate C", "onFrame B", "onFrame C"}));
    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onFrame A", "onFrame Switcher", "onFrame B", "onFrame C"}));
}

// Adds a recorder to a new object from inside its own Update, once.
class Spawner : public mb::Component {
  public:
    void onFrame() override {
        note("onFrame Spawner");
        if (!spawned) recorded("Late");
        spawned = true;
    }
    bool spawned = false;
};

TEST_F(Lifecycle, ComponentMadeDuringUpdateWakesAtOnceAndStartsNextFrame) {
    engine.addScene("S", [](mb::Scene&) { mb::SceneObject::create("Spawner")->add<Spawner>(); });
    ASSERT_TRUE(engine.loadSceneNow("S"));
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onFrame Spawner", "onWake Late", "onActivate Late"}));
    journal().clear();
    engine.step();
    EXPECT_EQ(journal(), (Entries{"onStart Late", "onFrame Spawner", "onFrame Late"}));
}

// Writes "<Phase> <label> in <active scene>" for Update and onLateFrame; the one marked `loader`
// asks for a direct load of "Two" in its first Update.
class SceneWitness : public mb::Component {
  public:
    std::string label;
    bool loader = false;
    void onFrame() override {
        note("onFrame " + label + " in " + mb::Scenes::active().name);
        if (loader && !asked) {
            asked = true;
            mb::Scenes::load("Two");
        }
    }
    void onLateFrame() override {
        note("onLateFrame " + label + " in " + mb::Scenes::active().name);
    }
    bool asked = false;
};

TEST_F(Lifecycle, DirectLoadFromUpdateWaitsUntilEveryHandlerOfTheFrameReturned) {
    auto witness = [](const char* label, bool loader) {
        mb::SceneObject::create(label)->add<SceneWitness>([&](SceneWitness& w) {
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
    mb::Ref<mb::SceneObject> w2 = mb::SceneObject::find("W2");

    struct Delayed : mb::Component {};
    auto* delayed = w2->add<Delayed>();
    delayed->callLater([] { note("callLater in " + mb::Scenes::active().name); }, 0.0f);

    engine.step();
    EXPECT_EQ(journal(), (Entries{"onFrame W1 in One", "onFrame L in One", "onFrame W2 in One", "callLater in One",
                                  "onLateFrame W1 in One", "onLateFrame L in One", "onLateFrame W2 in One",
                                  "onWake X", "onActivate X"}));
    EXPECT_EQ(mb::Scenes::active().name, "Two");
    EXPECT_FALSE(w2) << "the old scene's objects are gone after the frame";
}

}  // namespace
