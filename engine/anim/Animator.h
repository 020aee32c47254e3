#pragma once
// Plays an animator controller on a scene object: its own parameter values, its current state and
// the time in it, a playback speed and the avatar (body) the pose applies to.
//
// Each frame, after routines and delayed calls (AnimatorSystem), an animator that is enabled and on
// an active object advances by frameDuration x speed x the state's speed. It runs on game time, so a
// time scale of 0 freezes it, as does a speed of 0. Advancing:
//   1. the clip's events whose times were crossed fire, in time order, once per pass of a looping
//      clip (also across the wrap), by callByName on this object, so any component there that
//      binds the event's name runs; an event at time 0 fires in the first frame of the state.
//      When an event disables the animator, deactivates its object, plays another state or swaps
//      the controller, the rest of the frame's events and transitions are dropped.
//   2. then the first transition that may fire does: any-state transitions first, then the current
//      state's, each in the order added. Transitions are instant: the new state starts at time 0
//      and fires its own events from the next frame on. At most one transition per frame.
// A frozen animator (speed or time scale 0, disabled, inactive) changes nothing: no time, no
// events, no transitions. Parameters can still be set and play() still takes effect at once.
//
// At rest. An animator whose coming frames can change nothing but its clock (no clip event ahead in
// its state, no transition whose conditions hold, or a speed of 0) leaves the frame and costs
// nothing: a still city's doors. Its time is counted when it is read or when it wakes, to the same
// bits as if it had advanced every frame. It wakes on whatever could change that: a parameter set
// to another value, a trigger, play(), a new controller or speed. A controller or a clip is built
// before it plays: a transition or an event added to one an animator rests in is seen only once the
// animator wakes.
//
// Parameters belong to the controller: a name it does not declare (or of another type) is logged
// as a warning once per name and otherwise ignored; getters then read false / 0. State and
// parameters are kept while the animator is disabled or its object inactive.

#include "engine/anim/StateMachine.h"
#include "engine/anim/Avatar.h"
#include "engine/core/Component.h"

#include <fmt/core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

// What a renderer needs to pose primitive limbs: which state, how far through its clip, on which body.
struct AnimatorPose {
    std::string state;   // empty when nothing plays (no controller)
    std::string clip;    // empty for a state without a clip
    float phase = 0.0f;  // 0..1 through the clip; looping clips wrap, others hold at 1
    Avatar avatar;
    Ref<SceneObject> body;  // the avatar's body (empty once destroyed), else the animator's own object
};

class AnimatorSystem;

class Animator : public Component {
    MB_COMPONENT(Animator)
  public:
    // Playback speed: 1 normal, 2 double (sprint), 0 frozen. A negative or NaN speed counts as 0
    // (with a warning once).
    float speed() const { return speed_; }
    void setSpeed(float speed);
    // The rig the pose applies to. Swapping it keeps the state, time and parameters.
    Avatar avatar;

    // The shared state machine. Setting another one enters its default state at time 0; parameters
    // it declares with the same name and type as the old one keep their values, the rest start at
    // its defaults. Null stops the animator.
    const std::shared_ptr<const StateMachine>& runtimeAnimatorController() const { return controller_; }
    void setRuntimeAnimatorController(std::shared_ptr<const StateMachine> controller);

    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;          // bools and triggers
    void setFloat(std::string_view name, float value);  // a NaN or infinite value is refused
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;
    // A trigger stays set until a transition that tests it fires (or ResetTrigger).
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);

    // Enters a state at once. Already in it, play(name) changes nothing; play(name, normalizedTime)
    // re-enters it at that point of its clip (0 = the start). An unknown name is a warning.
    void play(std::string_view stateName);
    void play(std::string_view stateName, float normalizedTime);
    bool isInState(std::string_view stateName) const;
    bool hasState(std::string_view stateName) const;
    const std::string& currentStateName() const;  // empty when nothing plays
    // Called right after every change of state: a transition, play(), a new controller (also one
    // without states, when nothing plays any more). What watches a state this way need not ask for
    // it every frame. Watchers are kept for the animator's life; a watcher that captures a Ref to
    // its component outlives it safely.
    void watchState(std::function<void()> watcher);
    // Time in the current state in clip lengths; the whole part counts completed loops, and a
    // clip that does not loop goes on counting past 1 while it holds its last pose.
    float normalizedTime() const;
    AnimatorPose pose() const;

    // One frame's advance (see the top of this file). The AnimatorSystem calls it for animators
    // that are enabled on active objects.
    void advance(float frameDuration);

    // Not at rest: it advances in the coming frames (see "At rest" above).
    bool isAwake() const { return !resting_; }

    void onWake() override;
    void onActivate() override;
    void onDeactivate() override;
    void onDestroy() override;

  private:
    friend class AnimatorSystem;

    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };

    int currentState() const;
    void enterState(int index, double normalizedTime);
    // The speed advance plays at: speed, or 0 for one that is negative or not a number.
    float playRate() const;
    // Nothing but the clock can change in the coming frames.
    bool canRest() const;
    // Back to advancing every frame, its rested time counted first.
    void wake();
    void stateChanged();  // tells the watchers
    template <class T>
    void store(int parameter, T Value::*field, T value);
    // A resting animator's time brought up to the frames the system has advanced so far.
    void settle() const;
    Value defaultValue(int parameter) const;
    Value valueOf(int parameter) const;
    Value& slot(int parameter);
    // The parameter's index, or -1 after warning (once per name) that it is unknown or of another type.
    int find(std::string_view name, ParamType type) const;
    int findState(std::string_view name) const;
    bool fireEvents(const AnimationClip& clip, double from, double to, bool inclusive, uint64_t generation);
    void takeTransition(const StateMachine& controller, double fromN, double toN, bool inclusive);
    bool conditionsHold(const StateMachine& controller, const StateMachine::Transition& t) const;
    void consumeTriggers(const StateMachine& controller, const StateMachine::Transition& t);
    template <class... A>
    void warnOnce(std::string key, fmt::format_string<A...> f, A&&... a) const;

    std::shared_ptr<const StateMachine> controller_;
    std::vector<Value> values_;  // by the controller's parameter index; grown to its defaults on use
    float speed_ = 1.0f;
    int state_ = -1;
    // Resting, these two are brought up to date when read (settle), hence mutable.
    mutable double stateTime_ = 0.0;    // seconds of clip time in the current state
    mutable bool justEntered_ = false;  // no time has passed in this state yet: events at its start are due
    uint64_t generation_ = 0;   // moves on at every state entry and controller change
    mutable std::set<std::string, std::less<>> warned_;
    std::vector<std::function<void()>> watchers_;

    // The frame's bookkeeping, kept by the AnimatorSystem.
    AnimatorSystem* system_ = nullptr;  // set when it wakes
    uint64_t order_ = 0;                // its place in the frame: the order the animators woke
    bool inFrame_ = false;              // among the animators the frame advances
    bool resting_ = false;
    // A parameter changed since the frame last advanced it: one set every frame (a walker's speed)
    // would otherwise rest and be woken again in every frame, which costs more than advancing.
    bool stirred_ = false;
    bool restCounts_ = false;           // resting and live: its frames count
    mutable uint64_t restFrame_ = 0;    // resting: the last frame its time holds
    uint64_t restStop_ = 0;             // resting and not live: the last frame that counts
    size_t restIndex_ = 0;              // resting: its place in the system's list of resting ones
};

}  // namespace mb
