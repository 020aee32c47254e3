#pragma once
// A state machine shared by every animator that plays it: the parameters it reads, its states
// (each playing one clip) and the transitions between them. Animators keep their own parameter
// values and current state; the controller is read-only to them, so one controller serves many
// enemies at once.
//
// Transitions are instant (a blend duration is kept as data only). Build errors (duplicate names,
// unknown states or parameters, a condition that does not fit its parameter's type) are logged and
// the addition is refused, so a bad scene description never reaches an animator.

#include "engine/anim/AnimationClip.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

enum class ParamType { Float, Int, Bool, Trigger };
const char* toString(ParamType type);

struct StateMachineParam {
    std::string name;
    ParamType type = ParamType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

// If / IfNot: a bool is true / false, or a trigger is set (If only). Greater / Less: a float or an
// int compared with the threshold (strictly). Equals / NotEqual: an int.
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct TransitionCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;

    static TransitionCondition isTrue(std::string p) { return {std::move(p), ConditionMode::If, 0.0f}; }
    static TransitionCondition isFalse(std::string p) {
        return {std::move(p), ConditionMode::IfNot, 0.0f};
    }
    static TransitionCondition greater(std::string p, float v) {
        return {std::move(p), ConditionMode::Greater, v};
    }
    static TransitionCondition less(std::string p, float v) {
        return {std::move(p), ConditionMode::Less, v};
    }
    static TransitionCondition equals(std::string p, int v) {
        return {std::move(p), ConditionMode::Equals, static_cast<float>(v)};
    }
    static TransitionCondition notEqual(std::string p, int v) {
        return {std::move(p), ConditionMode::NotEqual, static_cast<float>(v)};
    }
};

// What a scene describes. `from` is a state name or StateMachine::AnyState.
struct TransitionDesc {
    std::string from;
    std::string to;
    std::vector<TransitionCondition> conditions;  // all must hold
    // With exit time the transition waits for the state's normalized time to reach `exitTime`
    // (1 = the clip's end). A looping state offers it once per loop, at that point of each loop.
    bool hasExitTime = false;
    float exitTime = 1.0f;
    float duration = 0.0f;             // blend time in seconds; transitions here are instant
    bool canTransitionToSelf = false;  // any-state transitions only
};

class StateMachine {
  public:
    static constexpr std::string_view AnyState = "Any State";

    explicit StateMachine(std::string name = "StateMachine") : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // --- building (the scene builders) ---
    bool addParameter(StateMachineParam parameter);
    bool addFloat(std::string name, float defaultValue = 0.0f);
    bool addInteger(std::string name, int defaultValue = 0);
    bool addBool(std::string name, bool defaultValue = false);
    bool addTrigger(std::string name);

    // `clip` may be null: the state then lasts one second, does not loop and raises no events.
    // `speed` multiplies the animator's playback speed in this state (at least 0).
    bool addState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed = 1.0f);
    // The state an animator starts in; the first state added unless set.
    bool setDefaultState(std::string_view name);
    bool addTransition(const TransitionDesc& desc);

    // --- reading (animators) ---
    struct Condition {
        int parameter;
        ConditionMode mode;
        float threshold;
    };
    struct Transition {
        int to;
        std::vector<Condition> conditions;
        bool hasExitTime;
        float exitTime;
        float duration;
        bool canTransitionToSelf;
    };
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
        float speed;
        std::vector<Transition> transitions;
        float length() const { return clip ? clip->length() : 1.0f; }
        bool loop() const { return clip && clip->loop(); }
    };

    const std::vector<StateMachineParam>& parameters() const { return parameters_; }
    int parameterIndex(std::string_view name) const;  // -1 if absent
    const std::vector<State>& states() const { return states_; }
    int stateIndex(std::string_view name) const;  // -1 if absent
    int defaultState() const { return states_.empty() ? -1 : defaultState_; }
    const std::vector<Transition>& anyStateTransitions() const { return anyState_; }

  private:
    bool resolve(const TransitionDesc& desc, Transition& out) const;

    std::string name_;
    std::vector<StateMachineParam> parameters_;
    std::map<std::string, int, std::less<>> parameterIndex_;
    std::vector<State> states_;
    std::map<std::string, int, std::less<>> stateIndex_;
    int defaultState_ = 0;
    std::vector<Transition> anyState_;
};

}  // namespace mb
