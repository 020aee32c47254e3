/*
 * Moves one animator through its states and keeps its clock right while it rests. Each frame
 * advance() lengthens the time in the state by one step, has fireEvents raise the events inside
 * that step, then has takeTransition look for a transition to follow. State entries go through
 * enterState, which steps generation_ so that an event loop under way notices that its state is
 * gone. Changes made from outside call wake, so that rested frames are counted before the speed,
 * state or controller they depend on is replaced. Reads of the time call settle instead, which
 * counts those frames without ending the rest.
 */
#include "engine/anim/Animator.h"

#include "engine/anim/AnimatorSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace mb {

namespace {
using Type = ParamType;
using Mode = ConditionMode;

// A looping clip passed more often than this in one frame fires only the last passes' events, so
// a tiny clip at a huge speed cannot stall the frame.
constexpr long long kMaxPassesPerFrame = 8;

// The window is open at its start and closed at its end, so neighbouring frames share a boundary
// without firing twice: with steps 0 to 0.1 and 0.1 to 0.2, an event at 0.1 fires in the first
// only. An inclusive window also takes its start, which the first step in a state needs for an
// event at time 0.
bool inWindow(double t, double from, double to, bool inclusive) {
    return (inclusive ? t >= from : t > from) && t <= to;
}
}  // namespace

MB_METHODS(Animator, Component) {}

void Animator::onWake() {
    Engine::current().system<AnimatorSystem>().add(*this);
}

void Animator::onActivate() {
    if (!system_) return;
    if (resting_) {
        // Its clock stood while it could not run; it counts again from the frames still to come.
        if (!restCounts_) {
            // Must run while restCounts_ is still false, so that it counts up to restStop_ and no
            // further. Resting since frame 100, switched off at 130 and on again at 200, the
            // animator gains 30 frames here and then counts from 200.
            settle();
            restFrame_ = system_->framesDone(order_);
            restCounts_ = true;
        }
    } else if (!inFrame_) {
        // Awake but no longer among the advanced animators, so it has to join the frame again to
        // move.
        system_->putBack(*this);
    }
}

void Animator::onDeactivate() {
    // An awake animator has no rest clock to stop, and one already stopped keeps its earlier
    // restStop_.
    if (!resting_ || !restCounts_) return;
    // Where its clock stops, counted only if it is read again: an animator switched off on its
    // way out (a scene unloading) adds up nothing.
    restStop_ = system_->framesDone(order_);
    restCounts_ = false;
}

void Animator::onDestroy() {
    if (resting_ && system_) system_->stopResting(*this, false);
}

// ---------------------------------------------------------------- rest

float Animator::playRate() const {
    // NaN fails the comparison and an infinite speed fails isfinite, so both play as 0, like a
    // negative one.
    return speed_ >= 0.0f && std::isfinite(speed_) ? speed_ : 0.0f;
}

void Animator::setSpeed(float speed) {
    if (speed == speed_) return;
    wake();  // the rested frames count at the old speed
    speed_ = speed;
}

void Animator::wake() {
    if (!system_) return;  // not woken yet: it joins the frame when it wakes
    if (resting_) system_->stopResting(*this);
    // Resting and being in the frame are separate flags, and an animator may be neither, so this
    // is tested on its own.
    if (!inFrame_) system_->putBack(*this);
}

void Animator::settle() const {
    if (!resting_) return;
    const uint64_t done = restCounts_ ? system_->framesDone(order_) : restStop_;
    // A second read within the same frame finds nothing new and leaves here.
    if (done <= restFrame_) return;
    if (controller_ && state_ >= 0)
        system_->countFrames(restFrame_, done, playRate(), controller_->states()[state_].speed, stateTime_,
                             justEntered_);
    // Moves on even when there was no state to count for, so that those frames are not credited to
    // a state entered later.
    restFrame_ = done;
}

bool Animator::canRest() const {
    if (!controller_) return true;
    if (state_ < 0) return false;  // it enters the default state once the controller has one
    const StateMachine::State& state = controller_->states()[state_];
    // Written as a negation so that a NaN product also counts as frozen.
    if (!(static_cast<double>(playRate()) * state.speed > 0.0)) return true;  // frozen by its speed
    if (state.clip && !state.clip->events().empty()) {
        // A looping clip comes round to its events again, so it keeps the animator awake for as
        // long as it plays.
        if (state.clip->loop()) return false;
        // Events are ordered by time: the last one tells whether any is still ahead.
        const double last = state.clip->events().back().time;
        // Matches the window of fireEvents: with the last event at 0.5 s and the clock at exactly
        // 0.5 s, the event has already fired, unless the state was just entered there.
        if (last > stateTime_ || (justEntered_ && last >= stateTime_)) return false;
    }
    // Conditions read only parameters, and setting one wakes the animator: a transition whose
    // conditions do not hold now cannot fire before then, while one whose conditions hold fires
    // sooner or later (at its exit time).
    for (const auto& t : controller_->anyStateTransitions()) {
        // Skips what takeTransition would refuse, or a state that is its own target could keep the
        // animator awake for nothing.
        if (t.to == state_ && !t.canTransitionToSelf) continue;
        if (conditionsHold(*controller_, t)) return false;
    }
    // A transition without conditions holds too, so a state left by exit time alone stays awake
    // until it gets there.
    for (const auto& t : state.transitions)
        if (conditionsHold(*controller_, t)) return false;
    return true;
}

void Animator::watchState(std::function<void()> watcher) {
    if (watcher) watchers_.push_back(std::move(watcher));
}

// The size is read again on each turn, so a watcher added during these calls is itself called in
// the same pass.
void Animator::stateChanged() {
    // By index, each copied: a watcher may add another.
    for (size_t i = 0; i < watchers_.size(); ++i) {
        // Adding a watcher may move the vector's storage, which would destroy the function while
        // it runs; the copy outlasts that.
        const std::function<void()> w = watchers_[i];
        w();
    }
}

// The set's insert reports whether the key is new, and a known key returns before any text is
// formatted. All warnings share this one set, so states use a "state:" prefix that keeps a state
// and a parameter of the same name apart.
template <class... A>
void Animator::warnOnce(std::string key, fmt::format_string<A...> f, A&&... a) const {
    if (!warned_.insert(std::move(key)).second) return;
    log::get().warn("animator on '{}': {}", name(), fmt::format(f, std::forward<A>(a)...));
}

// ---------------------------------------------------------------- controller and parameters

void Animator::setRuntimeAnimatorController(std::shared_ptr<const StateMachine> controller) {
    if (controller == controller_) return;
    // Has to come before the swap: rested frames are counted with the speed of the old
    // controller's state.
    wake();
    std::vector<Value> kept;
    if (controller) {
        kept.reserve(controller->parameters().size());
        for (const auto& p : controller->parameters()) {
            Value v{p.defaultFloat, p.defaultInt, p.defaultBool};
            if (controller_) {
                // An index means nothing across controllers, so values are matched by name and
                // type. A float at index 2 in the old one and 0 in the new keeps its value; if the
                // new one declares it as an int, it starts at its default.
                const int old = controller_->parameterIndex(p.name);
                if (old >= 0 && controller_->parameters()[old].type == p.type) v = valueOf(old);
            }
            kept.push_back(v);
        }
    }
    // Replaced only after the loop, because valueOf reads the old controller_ and values_
    // together.
    controller_ = std::move(controller);
    values_ = std::move(kept);
    state_ = -1;
    stateTime_ = 0.0;
    justEntered_ = false;
    // Stepped here as well as in enterState, since a null or stateless controller enters no state
    // and must still end an event loop under way.
    ++generation_;
    if (controller_ && controller_->defaultState() >= 0)
        enterState(controller_->defaultState(), 0.0);
    else
        stateChanged();
}

Animator::Value Animator::defaultValue(int parameter) const {
    const auto& p = controller_->parameters()[parameter];
    return {p.defaultFloat, p.defaultInt, p.defaultBool};
}

// Reading does not grow values_: a parameter declared later is answered with its default until
// slot stores it.
Animator::Value Animator::valueOf(int parameter) const {
    return static_cast<size_t>(parameter) < values_.size() ? values_[parameter] : defaultValue(parameter);
}

// The reference lasts only until values_ grows again, so callers use it at once and do not keep
// it.
Animator::Value& Animator::slot(int parameter) {
    // Parameters declared after this animator took the controller start at their defaults.
    while (values_.size() <= static_cast<size_t>(parameter))
        values_.push_back(defaultValue(static_cast<int>(values_.size())));
    return values_[parameter];
}

int Animator::find(std::string_view name, Type type) const {
    if (!controller_) {
        warnOnce(std::string(name), "no controller, so parameter '{}' is ignored", name);
        return -1;
    }
    const int index = controller_->parameterIndex(name);
    if (index < 0) {
        warnOnce(std::string(name), "controller '{}' has no parameter '{}'", controller_->name(), name);
        return -1;
    }
    const Type actual = controller_->parameters()[index].type;
    // This goes one way: a trigger passes where a bool is asked for, so getBool and setBool reach
    // it, but a plain bool is refused by setTrigger.
    const bool fits = actual == type || (type == Type::Bool && actual == Type::Trigger);
    if (!fits) {
        warnOnce(std::string(name), "parameter '{}' of controller '{}' is a {}, not a {}", name,
                 controller_->name(), toString(actual), toString(type));
        return -1;
    }
    return index;
}

// The member pointer picks which part of Value is written, so the bool, float and int setters
// share one test for change. Setting a trigger that is already set ends at that test.
template <class T>
void Animator::store(int parameter, T Value::*field, T value) {
    T& held = slot(parameter).*field;
    const bool changed = !(held == value);
    held = value;
    if (!changed) return;  // the same value changes no condition: a resting animator rests on
    stirred_ = true;
    wake();
}

void Animator::setBool(std::string_view name, bool value) {
    const int p = find(name, Type::Bool);
    if (p >= 0) store(p, &Value::b, value);
}
bool Animator::getBool(std::string_view name) const {
    const int p = find(name, Type::Bool);
    return p >= 0 && valueOf(p).b;
}
void Animator::setFloat(std::string_view name, float value) {
    const int p = find(name, Type::Float);
    if (p < 0) return;
    // A stored NaN would fail both Greater and Less, and as it never equals itself, store would
    // take every further NaN for a change and wake the animator.
    if (!std::isfinite(value)) {
        warnOnce(fmt::format("{}#nan", name), "float '{}' refused {}: it must be a finite number", name,
                 value);
        return;
    }
    store(p, &Value::f, value);
}
float Animator::getFloat(std::string_view name) const {
    const int p = find(name, Type::Float);
    return p >= 0 ? valueOf(p).f : 0.0f;
}
void Animator::setInteger(std::string_view name, int value) {
    const int p = find(name, Type::Int);
    if (p >= 0) store(p, &Value::i, value);
}
int Animator::getInteger(std::string_view name) const {
    const int p = find(name, Type::Int);
    return p >= 0 ? valueOf(p).i : 0;
}
void Animator::setTrigger(std::string_view name) {
    const int p = find(name, Type::Trigger);
    // Triggers share the b field with bools; what sets them apart is that consumeTriggers clears
    // them.
    if (p >= 0) store(p, &Value::b, true);
}
void Animator::resetTrigger(std::string_view name) {
    const int p = find(name, Type::Trigger);
    if (p >= 0) store(p, &Value::b, false);
}

// ---------------------------------------------------------------- states

int Animator::currentState() const {
    if (!controller_) return -1;
    // A controller that had no states when it was set enters its default once it has one.
    return state_ >= 0 ? state_ : controller_->defaultState();
}

// Needs a controller, a valid index and an animator that is awake. The start is given in clip
// lengths: 0.25 in a 2 s state puts the clock at 0.5 s. The watchers come last, so they see the
// new state complete and may call play themselves.
void Animator::enterState(int index, double normalizedTime) {
    state_ = index;
    stateTime_ = normalizedTime * controller_->states()[index].length();
    justEntered_ = true;
    ++generation_;
    stateChanged();
}

int Animator::findState(std::string_view name) const {
    if (!controller_) {
        warnOnce(fmt::format("state:{}", name), "no controller, so state '{}' cannot play", name);
        return -1;
    }
    const int index = controller_->stateIndex(name);
    if (index < 0)
        warnOnce(fmt::format("state:{}", name), "controller '{}' has no state '{}'", controller_->name(),
                 name);
    return index;
}

void Animator::play(std::string_view stateName) {
    const int index = findState(stateName);
    // currentState also reports a default state not yet entered; playing that one changes nothing
    // here and leaves the entry to advance.
    if (index < 0 || index == currentState()) return;
    // Rested frames belong to the state being left; counted after enterState, they would be added
    // to the new state's time.
    wake();
    enterState(index, 0.0);
}

void Animator::play(std::string_view stateName, float normalizedTime) {
    const int index = findState(stateName);
    if (index < 0) return;
    // Values above 1 are kept: 1.5 in a looping 2 s clip starts at 3 s, halfway through its second
    // pass. Negative or non-finite ones start at 0.
    const bool usable = std::isfinite(normalizedTime) && normalizedTime >= 0.0f;
    wake();
    enterState(index, usable ? normalizedTime : 0.0);
}

bool Animator::isInState(std::string_view stateName) const {
    const int s = currentState();
    return s >= 0 && controller_->states()[s].name == stateName;
}

bool Animator::hasState(std::string_view stateName) const {
    return controller_ && controller_->stateIndex(stateName) >= 0;
}

const std::string& Animator::currentStateName() const {
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::string none;
    const int s = currentState();
    return s >= 0 ? controller_->states()[s].name : none;
}

float Animator::normalizedTime() const {
    settle();
    const int s = currentState();
    // A default state that is reported but not yet entered has no time of its own.
    if (s < 0 || s != state_) return 0.0f;
    return static_cast<float>(stateTime_ / controller_->states()[s].length());
}

AnimatorPose Animator::pose() const {
    settle();
    AnimatorPose out;
    out.avatar = avatar;
    // An avatar whose body was destroyed poses nothing rather than the animator's own object.
    out.body = avatar.body.id() == ObjectId{} ? Ref<SceneObject>(sceneObject()) : avatar.body;
    const int s = currentState();
    if (s < 0) return out;
    const auto& state = controller_->states()[s];
    out.state = state.name;
    if (state.clip) out.clip = state.clip->name();
    const double n = s == state_ ? stateTime_ / state.length() : 0.0;
    // At 2.25 clip lengths a looping state gives 0.25 and any other gives 1.
    out.phase = static_cast<float>(state.loop() ? n - std::floor(n) : std::min(n, 1.0));
    return out;
}

// ---------------------------------------------------------------- the frame's advance

void Animator::advance(float frameDuration) {
    if (resting_) wake();  // called from outside the frame: its clock first
    if (!controller_) return;
    const std::shared_ptr<const StateMachine> controller = controller_;  // an event may drop it
    if (state_ < 0) {
        if (controller->defaultState() < 0) return;
        enterState(controller->defaultState(), 0.0);
    }
    const float rate = playRate();
    if (rate != speed_) warnOnce("#speed", "speed {} must be at least 0; playing as 0", speed_);
    const StateMachine::State& state = controller->states()[state_];
    const std::shared_ptr<const AnimationClip> clip = state.clip;
    const double length = state.length();
    const double step = static_cast<double>(frameDuration) * rate * state.speed;
    // Leaves before justEntered_ is cleared, so events at the start of a state entered while
    // frozen are still due once time moves again.
    if (!(step > 0.0)) return;

    const double from = stateTime_;
    const double to = from + step;
    const bool inclusive = justEntered_;
    // Stored before the events fire: a handler that calls play sets its own time, which a later
    // write would overwrite.
    stateTime_ = to;
    justEntered_ = false;
    // generation_ is passed by value, as it stands before the first handler runs, for comparison
    // after each call.
    if (clip && !fireEvents(*clip, from, to, inclusive, generation_)) return;
    takeTransition(*controller, from / length, to / length, inclusive);
}

bool Animator::fireEvents(const AnimationClip& clip, double from, double to, bool inclusive,
                          uint64_t generation) {
    const double length = clip.length();
    long long first = 0, last = 0;
    if (clip.loop()) {
        // One pass either side, so an event on a wrap is never lost to rounding of the division.
        first = std::max(0LL, static_cast<long long>(std::floor(from / length)) - 1);
        last = static_cast<long long>(std::floor(to / length)) + 1;
        // For a 0.25 s clip stepped from 0 to 10 s, last is 41 and first rises from 0 to 32. The
        // extra passes at either end cost only a look, since inWindow rejects events outside the
        // step.
        first = std::max(first, last - kMaxPassesPerFrame - 1);
    }
    for (long long pass = first; pass <= last; ++pass) {
        // By index, copying each event: a handler may add events to this very clip.
        for (size_t i = 0; i < clip.events().size(); ++i) {
            const double at = static_cast<double>(pass) * length + clip.events()[i].time;
            if (!inWindow(at, from, to, inclusive)) continue;
            const AnimationEvent event = clip.events()[i];
            sceneObject()->callByName(event.functionName, event.argument);
            // Re-entering the same state counts as a change too, because enterState steps
            // generation_ whichever state it enters.
            if (generation_ != generation || !isLive()) return false;
        }
    }
    return true;
}

// All conditions must hold, and an empty list does, which leaves such a transition to its exit
// time alone.
bool Animator::conditionsHold(const StateMachine& controller,
                              const StateMachine::Transition& t) const {
    for (const auto& c : t.conditions) {
        const Value v = valueOf(c.parameter);
        const bool isFloat = controller.parameters()[c.parameter].type == Type::Float;
        const double x = isFloat ? static_cast<double>(v.f) : static_cast<double>(v.i);
        bool ok = false;
        switch (c.mode) {
            case Mode::If:
                ok = v.b;
                break;
            case Mode::IfNot:
                ok = !v.b;
                break;
            case Mode::Greater:
                ok = x > c.threshold;
                break;
            case Mode::Less:
                ok = x < c.threshold;
                break;
            case Mode::Equals:
                // The threshold is cut to a whole number first, so 3.7 compares as 3.
                ok = v.i == static_cast<int>(c.threshold);
                break;
            case Mode::NotEqual:
                ok = v.i != static_cast<int>(c.threshold);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Clears only the triggers this transition tested; others stay set for a later one. It writes
// through slot rather than store, as the animator is already awake inside advance.
void Animator::consumeTriggers(const StateMachine& controller,
                               const StateMachine::Transition& t) {
    for (const auto& c : t.conditions)
        if (controller.parameters()[c.parameter].type == Type::Trigger) slot(c.parameter).b = false;
}

void Animator::takeTransition(const StateMachine& controller, double fromN, double toN,
                              bool inclusive) {
    const auto& state = controller.states()[state_];
    const bool loop = state.loop();
    auto exitReached = [&](const StateMachine::Transition& t) {
        if (!t.hasExitTime) return true;
        // Once reached, this kind of exit stays open: with an exit time of 0.8 in a state that
        // does not loop, a condition that turns true at 2.0 lets the transition fire at once.
        if (!loop || t.exitTime > 1.0f) return toN >= t.exitTime;
        // A looping state offers the exit at exitTime + k, k = 0, 1, ...
        const double a = fromN - t.exitTime;
        const double b = toN - t.exitTime;
        if (b < 0.0) return false;
        // Covers a state entered exactly at its exit point, such as play at 0.75 with an exit time
        // of 0.75, where no whole number is crossed.
        if (inclusive && a >= 0.0 && a == std::floor(a)) return true;
        // An exit lies in the step when a whole number is passed. With exit time 0.75, a step from
        // 1.7 to 1.8 gives 0.95 and 1.05, so it is reached; 1.8 to 1.9 gives 1.05 and 1.15, so it
        // is not.
        return std::floor(b) > std::floor(a);
    };
    auto tryTake = [&](const StateMachine::Transition& t, bool fromAny) {
        if (fromAny && t.to == state_ && !t.canTransitionToSelf) return false;
        if (!exitReached(t) || !conditionsHold(controller, t)) return false;
        // Done before enterState, so that a trigger set again by a watcher of the new state is not
        // wiped.
        consumeTriggers(controller, t);
        enterState(t.to, 0.0);
        return true;
    };
    // Returning on the first one taken also keeps the second loop from running with a state that
    // is no longer current.
    for (const auto& t : controller.anyStateTransitions())
        if (tryTake(t, true)) return;
    for (const auto& t : state.transitions)
        if (tryTake(t, false)) return;
}

}  // namespace mb
