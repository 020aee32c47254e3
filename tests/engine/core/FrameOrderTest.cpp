// The frame order written at the top of Engine.cpp, recorded call by call: the main-thread queue,
// starts, the fixed step (components, then systems by their place, then routines waiting for it),
// frames, due routines and delayed calls, systems, late frames, systems, and the end of the frame.
// Systems run by their place in the frame, whichever was made first.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

template <mb::SystemPlace Place>
class PlacedSystem final : public mb::EngineSystem {
  public:
    static constexpr mb::SystemPlace kPlace = Place;
    std::string label;
    void fixedStep(float) override { note("fixedStep " + label); }
    void afterRoutines(float) override { note("afterRoutines " + label); }
    void afterLateUpdate(float) override { note("afterLateFrame " + label); }
};
using PhysicsPlace = PlacedSystem<mb::SystemPlace::Physics>;
using DebugPlace = PlacedSystem<mb::SystemPlace::Debug>;

class FrameProbe : public mb::Component {
    MB_COMPONENT(FrameProbe)
    void onStart() override {
        note("onStart");
        startRoutine(afterStep());
        callLater("Due", 0.0f);
    }
    void onPhysicsStep() override { note("onPhysicsStep"); }
    void onFrame() override {
        note("onFrame");
        if (mb::SceneObject* doomed = mb::SceneObject::find("Doomed")) mb::Object::destroy(doomed);
    }
    void onLateFrame() override { note("onLateFrame"); }
    void Due() { note("delayed call"); }
    mb::Routine afterStep() {
        co_await mb::WaitPhysicsStep();
        note("routine after the step");
    }
};

MB_METHODS(FrameProbe, mb::Component) {
    table.add("Due", &FrameProbe::Due);
}

TEST(FrameOrder, OneFrameRunsInTheWrittenOrderWithSystemsByPlace) {
    journal().clear();
    mb::Engine engine;
    // Made in the reverse of their places: the place decides.
    engine.system<DebugPlace>().label = "debug";
    engine.system<PhysicsPlace>().label = "physics";
    mb::SceneObject::create("Probe")->add<FrameProbe>();
    recorded("Doomed");
    journal().clear();  // the wakes of the set-up
    engine.mainThread().post([] { note("main-thread queue"); });

    engine.step(0.02);  // exactly one fixed step

    EXPECT_EQ(journal(), (Entries{"main-thread queue", "onStart", "onStart Doomed", "onPhysicsStep",
                                  "fixedStep physics", "fixedStep debug", "routine after the step", "onFrame",
                                  "onFrame Doomed", "delayed call", "afterRoutines physics", "afterRoutines debug",
                                  "onLateFrame", "afterLateFrame physics", "afterLateFrame debug",
                                  "onDeactivate Doomed", "onDestroy Doomed"}));
}

// A system made by another system's hook in the middle of a phase: one placed before the running
// system waits for the next time, one placed after it runs in this pass, and none runs twice.
template <mb::SystemPlace Place>
class MakerSystem final : public mb::EngineSystem {
  public:
    static constexpr mb::SystemPlace kPlace = Place;
    void afterRoutines(float) override {
        note("afterRoutines maker");
        auto& engine = mb::Engine::current();
        if (!engine.findSystem<PhysicsPlace>()) engine.system<PhysicsPlace>().label = "physics";
        if (!engine.findSystem<DebugPlace>()) engine.system<DebugPlace>().label = "debug";
    }
};

TEST(FrameOrder, SystemMadeMidPhaseRunsOnlyIfItStandsAfterTheRunningOne) {
    journal().clear();
    mb::Engine engine;
    engine.system<MakerSystem<mb::SystemPlace::Animation>>();
    engine.step(1.0 / 60);
    EXPECT_EQ(entriesStartingWith("afterRoutines"), (Entries{"afterRoutines maker", "afterRoutines debug"}));
    journal().clear();
    engine.step(1.0 / 60);
    EXPECT_EQ(entriesStartingWith("afterRoutines"),
              (Entries{"afterRoutines physics", "afterRoutines maker", "afterRoutines debug"}));
}

}  // namespace
