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

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };
const char* toString(AnimatorControllerParameterType type);

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

// If / IfNot: a bool is true / false, or a trigger is set (If only). Greater / Less: a float or an
// int compared with the threshold (strictly). Equals / NotEqual: an int.
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;

    static AnimatorCondition If(std::string p) { return {std::move(p), AnimatorConditionMode::If, 0.0f}; }
    static AnimatorCondition IfNot(std::string p) {
        return {std::move(p), AnimatorConditionMode::IfNot, 0.0f};
    }
    static AnimatorCondition Greater(std::string p, float v) {
        return {std::move(p), AnimatorConditionMode::Greater, v};
    }
    static AnimatorCondition Less(std::string p, float v) {
        return {std::move(p), AnimatorConditionMode::Less, v};
    }
    static AnimatorCondition Equals(std::string p, int v) {
        return {std::move(p), AnimatorConditionMode::Equals, static_cast<float>(v)};
    }
    static AnimatorCondition NotEqual(std::string p, int v) {
        return {std::move(p), AnimatorConditionMode::NotEqual, static_cast<float>(v)};
    }
};

// What a scene describes. `from` is a state name or AnimatorController::AnyState.
struct AnimatorTransitionDesc {
    std::string from;
    std::string to;
    std::vector<AnimatorCondition> conditions;  // all must hold
    // With exit time the transition waits for the state's normalized time to reach `exitTime`
    // (1 = the clip's end). A looping state offers it once per loop, at that point of each loop.
    bool hasExitTime = false;
    float exitTime = 1.0f;
    float duration = 0.0f;             // blend time in seconds; transitions here are instant
    bool canTransitionToSelf = false;  // any-state transitions only
};

class AnimatorController {
  public:
    static constexpr std::string_view AnyState = "Any State";

    explicit AnimatorController(std::string name = "AnimatorController") : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // --- building (the scene builders) ---
    bool AddParameter(AnimatorControllerParameter parameter);
    bool AddFloat(std::string name, float defaultValue = 0.0f);
    bool AddInteger(std::string name, int defaultValue = 0);
    bool AddBool(std::string name, bool defaultValue = false);
    bool AddTrigger(std::string name);

    // `clip` may be null: the state then lasts one second, does not loop and raises no events.
    // `speed` multiplies the animator's playback speed in this state (at least 0).
    bool AddState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed = 1.0f);
    // The state an animator starts in; the first state added unless set.
    bool SetDefaultState(std::string_view name);
    bool AddTransition(const AnimatorTransitionDesc& desc);

    // --- reading (animators) ---
    struct Condition {
        int parameter;
        AnimatorConditionMode mode;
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

    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
    int parameterIndex(std::string_view name) const;  // -1 if absent
    const std::vector<State>& states() const { return states_; }
    int stateIndex(std::string_view name) const;  // -1 if absent
    int defaultState() const { return states_.empty() ? -1 : defaultState_; }
    const std::vector<Transition>& anyStateTransitions() const { return anyState_; }

  private:
    bool resolve(const AnimatorTransitionDesc& desc, Transition& out) const;

    std::string name_;
    std::vector<AnimatorControllerParameter> parameters_;
    std::map<std::string, int, std::less<>> parameterIndex_;
    std::vector<State> states_;
    std::map<std::string, int, std::less<>> stateIndex_;
    int defaultState_ = 0;
    std::vector<Transition> anyState_;
};

}  // namespace mb
