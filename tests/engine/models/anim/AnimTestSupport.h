#pragma once
// A small animated object for the animator tests: an engine on the virtual clock, one object with
// an Animator and an EventRecorder that binds the operations the test clips call.

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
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
        GetComponent<Animator>()->SetBool("Shoot", false);
    }
    void Hide() {
        note("Hide");
        gameObject()->SetActive(false);
    }
    void StopAnimator() {
        note("StopAnimator");
        GetComponent<Animator>()->setEnabled(false);
    }
    void JumpToOther() {
        note("JumpToOther");
        GetComponent<Animator>()->Play("Other");
    }

    void note(std::string what) { (calls ? *calls : own).push_back(name() + ":" + what); }
};

// Records what the engine's logger says while it is alive.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        log::get().sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = log::get().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(spdlog::level::level_enum level, std::string_view text = {}) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) {
            const std::string_view payload(msg.payload.data(), msg.payload.size());
            if (msg.level == level && payload.find(text) != std::string_view::npos) ++n;
        }
        return n;
    }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

inline std::shared_ptr<AnimationClip> clip(std::string name, float length, bool loop) {
    return std::make_shared<AnimationClip>(std::move(name), length, loop);
}

// An engine with one object "hero" carrying an Animator and an EventRecorder.
struct AnimatedObject {
    Engine engine;
    GameObject* object = GameObject::Create("hero");
    EventRecorder* recorder = object->AddComponent<EventRecorder>();
    Animator* animator = object->AddComponent<Animator>();

    explicit AnimatedObject(std::shared_ptr<const AnimatorController> controller) {
        animator->setRuntimeAnimatorController(std::move(controller));
    }
    void frames(int n) { engine.step(kFrame, n); }
    void seconds(double s) { frames(static_cast<int>(s / kFrame + 0.5)); }
};

}  // namespace mb::animtest
