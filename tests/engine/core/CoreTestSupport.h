#pragma once
// Shared pieces of the engine-core suites: a journal that components write their hooks into, a
// recording component, the shared log capture, and frame helpers.

#include "engine/Engine.h"
#include "support/LogCapture.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mbtest {

// What the components of a test did, in order. Cleared by each fixture.
std::vector<std::string>& journal();
void note(std::string entry);
// The entries that start with `prefix` (e.g. "onFrame"), in order.
std::vector<std::string> entriesStartingWith(std::string_view prefix);
// The entries that end with " <label>".
std::vector<std::string> entriesOf(std::string_view label);
// Index of the first entry equal to `entry`, or -1.
int indexOf(std::string_view entry);

// Writes "<Hook> <label>" for every lifecycle hook it has.
class Recorder : public mb::Component {
    MB_COMPONENT(Recorder)
    std::string label;
    int pings = 0;

    void onWake() override { note("onWake " + label); }
    void onActivate() override { note("onActivate " + label); }
    void onStart() override { note("onStart " + label); }
    void onFrame() override { note("onFrame " + label); }
    void onDeactivate() override { note("onDeactivate " + label); }
    void onDestroy() override { note("onDestroy " + label); }
    void Ping() {
        ++pings;
        note("Ping " + label);
    }
};

// Makes an object named `label` with a Recorder of the same label, in the scene being built (or the
// active scene).
struct RecordedSpec {
    bool active = true;
    bool enabled = true;
    mb::Transform* parent = nullptr;
};
mb::SceneObject* recorded(const std::string& label, RecordedSpec setup = {});

// Names parameterised cases after their `name` field.
struct ParamName {
    template <class P>
    std::string operator()(const P& param) const {
        return param.param.name;
    }
};

// Steps the engine by `dt` until `done()` or `maxFrames` frames ran; true if done. Gives worker
// threads a chance to run between frames (async load steps run on one).
bool stepUntil(mb::Engine& engine, const std::function<bool()>& done, int maxFrames = 20000,
               double dt = 1.0 / 60);

}  // namespace mbtest
