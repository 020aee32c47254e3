#pragma once
// Timed routines: C++20 coroutines owned by a component and resumed by the frame loop.
//
//   Routine waitForBlood() {
//       bloodImg->setActive(true);
//       co_await WaitSeconds(0.5f);   // game time: stops while the time scale is 0
//       bloodImg->setActive(false);
//   }
//   startRoutine(waitForBlood());
//
// A routine runs at once up to its first wait. It ends when it returns, when stopRoutine is
// called, when its component or object is destroyed, when its object is deactivated, or when its
// scene is unloaded; an ended routine's frame (and its locals) is destroyed at once, or right after
// it suspends if it ended itself while running.

#include <coroutine>
#include <cstdint>
#include <memory>

namespace mb {

struct SceneLoadState;
class SceneLoad;

struct WaitSeconds {
    explicit WaitSeconds(float s) : seconds(s) {}
    float seconds;
};
struct WaitRealSeconds {
    explicit WaitRealSeconds(float s) : seconds(s) {}
    float seconds;
};
struct NextFrame {};
struct WaitPhysicsStep {};

// Names a started routine; awaiting it waits until that routine has ended.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

struct WaitCondition {
    enum class Kind { NextFrame, GameTime, RealTime, FixedStep, Async, Routine } kind = Kind::NextFrame;
    uint64_t frame = 0;  // frame in which the wait began; nothing resumes in that same frame
    double until = 0.0;
    std::shared_ptr<SceneLoadState> operation;
    uint64_t routine = 0;
};

namespace detail {
// Filled in by the engine; the awaitables read the clock through it.
WaitCondition makeWait(WaitCondition::Kind kind, double seconds);
}

class Routine {
public:
    struct promise_type {
        WaitCondition wait;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitSeconds w) {
            wait = detail::makeWait(WaitCondition::Kind::GameTime, w.seconds);
            return {};
        }
        std::suspend_always await_transform(WaitRealSeconds w) {
            wait = detail::makeWait(WaitCondition::Kind::RealTime, w.seconds);
            return {};
        }
        std::suspend_always await_transform(NextFrame) {
            wait = detail::makeWait(WaitCondition::Kind::NextFrame, 0.0);
            return {};
        }
        std::suspend_always await_transform(WaitPhysicsStep) {
            wait = detail::makeWait(WaitCondition::Kind::FixedStep, 0.0);
            return {};
        }
        std::suspend_always await_transform(const SceneLoad& op);
        std::suspend_always await_transform(RoutineHandle r) {
            wait = detail::makeWait(WaitCondition::Kind::Routine, 0.0);
            wait.routine = r.id;
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the frame over to the scheduler.
    Handle release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_;
};

}  // namespace mb
