#pragma once
// A small animated object for the animator tests: an engine on the virtual clock, one object with
// an Animator and an EventRecorder that binds the operations the test clips call.

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace mb::animtest {

// Frames of 1/64 s add up exactly, so "the 32nd frame is at 0.5 s" holds without rounding slack.
inline constexpr double kFrame = 1.0 / 64.0;

// Binds the names clip events call. Every call is written to `calls` as "Op" or "Op(arg)".
class EventRecorder : public Component {
    MB_COMPONENT(EventRecorder)
  public:
    std::vector<std::string>* calls = nullptr;  // shared across objects when the order between them matters
    std::vector<std::string> own;

    void Ping() { note("Ping"); }
    void Count(int n) { note(fmt::format("Count({})", n)); }
    void Amount(float x) { note(fmt::format("Amount({})", x)); }
    void Say(const std::string& s) { note(fmt::format("Say({})", s)); }
    // The game's patterns: a clip that clears its own bool, hides its object, stops its animator
    // or jumps to another state.
    void ClearShoot() {
        note("ClearShoot");
        component<Animator>()->setBool("Shoot", false);
    }
    void Hide() {
        note("Hide");
        sceneObject()->setActive(false);
    }
    void StopAnimator() {
        note("StopAnimator");
        component<Animator>()->setEnabled(false);
    }
    void JumpToOther() {
        note("JumpToOther");
        component<Animator>()->play("Other");
    }

    void note(std::string what) { (calls ? *calls : own).push_back(name() + ":" + what); }
};

using mbtest::LogCapture;

inline std::shared_ptr<AnimationClip> clip(std::string name, float length, bool loop) {
    return std::make_shared<AnimationClip>(std::move(name), length, loop);
}

// An engine with one object "hero" carrying an Animator and an EventRecorder.
struct AnimatedObject {
    Engine engine;
    SceneObject* object = SceneObject::create("hero");
    EventRecorder* recorder = object->add<EventRecorder>();
    Animator* animator = object->add<Animator>();

    explicit AnimatedObject(std::shared_ptr<const StateMachine> controller) {
        animator->setRuntimeAnimatorController(std::move(controller));
    }
    void frames(int n) { engine.step(kFrame, n); }
    void seconds(double s) { frames(static_cast<int>(s / kFrame + 0.5)); }
};

}  // namespace mb::animtest
