/*
 * Keeps one process-wide list of text entries that components append to, and searches it by
 * prefix, by trailing label or by exact text. Other helpers build an object with a recording
 * component and step an engine until a condition holds. The list outlives each test, so a test
 * must clear it before comparing its contents.
 */
#include "engine/core/CoreTestSupport.h"

#include <algorithm>
#include <thread>

namespace mbtest {

MB_METHODS(Recorder, mb::Component) {
    table.add("Ping", &Recorder::Ping);
}

std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}

void note(std::string entry) {
    journal().push_back(std::move(entry));
}

std::vector<std::string> entriesStartingWith(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& e : journal())
        if (std::string_view(e).substr(0, prefix.size()) == prefix) out.push_back(e);
    return out;
}

std::vector<std::string> entriesOf(std::string_view label) {
    std::vector<std::string> out;
    // The leading space makes the label match as a whole word: "1" does not pick up "onWake
    // Child1".
    std::string suffix(1, ' ');  // not from a literal: GCC 12 warns falsely about the copy (stringop-overflow)
    suffix += label;
    for (const auto& e : journal())
        if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e);
    return out;
}

int indexOf(std::string_view entry) {
    const auto& j = journal();
    auto it = std::find(j.begin(), j.end(), entry);
    return it == j.end() ? -1 : static_cast<int>(it - j.begin());
}

mb::SceneObject* recorded(const std::string& label, RecordedSpec setup) {
    mb::SceneObject* o = mb::SceneObject::create(label, setup.parent);
    // Switched off before the recorder is added, so that an inactive object's recorder writes no
    // onWake.
    if (!setup.active) o->setActive(false);
    o->add<Recorder>([&](Recorder& r) {
        r.label = label;
        r.setEnabled(setup.enabled);
    });
    return o;
}

bool stepUntil(mb::Engine& engine, const std::function<bool()>& done, int maxFrames, double dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine.step(dt);
        std::this_thread::yield();
    }
    // Asks once more, so a condition met by the very last step still counts.
    return done();
}

}  // namespace mbtest
