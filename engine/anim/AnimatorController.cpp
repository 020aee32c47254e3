/*
 * Builds the state machine's tables and checks each addition before storing it. Parameters and
 * states go to the end of a vector, with a map from name to index beside each one that serves both
 * the duplicate check and later lookups. Transitions arrive with names and are stored with
 * indices, so the states and parameters they mention must be added first. Nothing here removes or
 * reorders parameters or states, which is what keeps the stored indices valid.
 */
#include "engine/anim/AnimatorController.h"

#include "engine/core/Log.h"

#include <cmath>

namespace mb {

const char* toString(AnimatorControllerParameterType type) {
    switch (type) {
        case AnimatorControllerParameterType::Float:
            return "float";
        case AnimatorControllerParameterType::Int:
            return "int";
        case AnimatorControllerParameterType::Bool:
            return "bool";
        case AnimatorControllerParameterType::Trigger:
            return "trigger";
    }
    // Reached only by a value outside the four enumerators, such as one made by a cast.
    return "?";
}

namespace {

// Visible in this file only, unlike the overload above, which the header declares; resolve prints
// one of each in the same message.
const char* toString(AnimatorConditionMode mode) {
    switch (mode) {
        case AnimatorConditionMode::If:
            return "If";
        case AnimatorConditionMode::IfNot:
            return "IfNot";
        case AnimatorConditionMode::Greater:
            return "Greater";
        case AnimatorConditionMode::Less:
            return "Less";
        case AnimatorConditionMode::Equals:
            return "Equals";
        case AnimatorConditionMode::NotEqual:
            return "NotEqual";
    }
    return "?";
}

// The table of allowed pairs that resolve checks each condition against. Equals on a Float and
// IfNot on a Trigger both give false, so a transition holding either is refused.
bool modeFits(AnimatorConditionMode mode, AnimatorControllerParameterType type) {
    using M = AnimatorConditionMode;
    using T = AnimatorControllerParameterType;
    switch (mode) {
        case M::If:
            return type == T::Bool || type == T::Trigger;
        case M::IfNot:
            return type == T::Bool;
        case M::Greater:
        case M::Less:
            return type == T::Float || type == T::Int;
        case M::Equals:
        case M::NotEqual:
            return type == T::Int;
    }
    return false;
}

}  // namespace

// The typed Add functions below all end here, so these checks cover every way a parameter gets in.
// The checks come before any write: a refused parameter leaves both the vector and the map
// untouched.
bool AnimatorController::AddParameter(AnimatorControllerParameter parameter) {
    if (parameter.name.empty()) {
        Debug::LogError("animator controller '{}': a parameter needs a name", name_);
        return false;
    }
    if (parameterIndex_.count(parameter.name)) {
        Debug::LogError("animator controller '{}': parameter '{}' is declared twice", name_, parameter.name);
        return false;
    }
    // Turns away infinities as well as NaN. It runs for every type, but the Int, Bool and Trigger
    // helpers pass 0.0f here and cannot fail it.
    if (!std::isfinite(parameter.defaultFloat)) {
        Debug::LogError("animator controller '{}': parameter '{}' has a default that is not a number", name_,
                        parameter.name);
        return false;
    }
    // The size before the push is the index the new entry will get: with two parameters stored,
    // the third is mapped to 2. The map must copy the name first, because the next line moves the
    // whole parameter away.
    parameterIndex_.emplace(parameter.name, static_cast<int>(parameters_.size()));
    parameters_.push_back(std::move(parameter));
    return true;
}

bool AnimatorController::AddFloat(std::string name, float defaultValue) {
    // The braces fill the struct by position (name, type, float, int, bool), so reordering its
    // fields would break these helpers; the defaults of the other types are left at zero or false.
    return AddParameter({std::move(name), AnimatorControllerParameterType::Float, defaultValue, 0, false});
}
bool AnimatorController::AddInteger(std::string name, int defaultValue) {
    return AddParameter({std::move(name), AnimatorControllerParameterType::Int, 0.0f, defaultValue, false});
}
bool AnimatorController::AddBool(std::string name, bool defaultValue) {
    return AddParameter({std::move(name), AnimatorControllerParameterType::Bool, 0.0f, 0, defaultValue});
}
bool AnimatorController::AddTrigger(std::string name) {
    return AddParameter({std::move(name), AnimatorControllerParameterType::Trigger, 0.0f, 0, false});
}

bool AnimatorController::AddState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed) {
    // A state called AnyState could never own transitions, since resolve and AddTransition take
    // that name in `from` to mean the any-state list.
    if (name.empty() || name == AnyState) {
        Debug::LogError("animator controller '{}': '{}' cannot name a state", name_, name);
        return false;
    }
    if (stateIndex_.count(name)) {
        Debug::LogError("animator controller '{}': state '{}' is declared twice", name_, name);
        return false;
    }
    // Unlike the other checks this one repairs the value and still adds the state: -0.5, NaN and
    // infinity all become 0. The negated comparison is true for NaN, and isfinite is needed for
    // positive infinity, which passes the comparison.
    if (!(speed >= 0.0f) || !std::isfinite(speed)) {
        Debug::LogWarning("animator controller '{}': state '{}' speed {} must be at least 0; using 0", name_,
                          name, speed);
        speed = 0.0f;
    }
    // Index and copied name go into the map before the name is moved into the state.
    stateIndex_.emplace(name, static_cast<int>(states_.size()));
    states_.push_back(State{std::move(name), std::move(clip), speed, {}});
    return true;
}

// The state must have been added already. An unknown name keeps the earlier default.
bool AnimatorController::SetDefaultState(std::string_view name) {
    const int index = stateIndex(name);
    if (index < 0) {
        Debug::LogError("animator controller '{}': default state '{}' does not exist", name_, name);
        return false;
    }
    defaultState_ = index;
    return true;
}

// Checks `desc` and translates it into `out`, changing nothing in the controller. On failure `out`
// may be half filled, with a target and some conditions, so the caller has to discard it.
bool AnimatorController::resolve(const AnimatorTransitionDesc& desc, Transition& out) const {
    const bool fromAny = desc.from == AnyState;
    if (!fromAny && stateIndex(desc.from) < 0) {
        Debug::LogError("animator controller '{}': transition from unknown state '{}'", name_, desc.from);
        return false;
    }
    // AnyState as a target ends up as unknown here, because AddState never lets a state take that
    // name.
    out.to = stateIndex(desc.to);
    if (out.to < 0) {
        Debug::LogError("animator controller '{}': transition from '{}' to unknown state '{}'", name_,
                        desc.from, desc.to);
        return false;
    }
    if (desc.conditions.empty() && !desc.hasExitTime) {
        // It would fire on every frame and the state could never be left.
        Debug::LogError("animator controller '{}': transition '{}' -> '{}' needs a condition or an exit time",
                        name_, desc.from, desc.to);
        return false;
    }
    // The exit time is checked only when it is in use. Values above 1 are accepted, so 2.5 passes
    // while -0.5, NaN and infinity are refused.
    if (desc.hasExitTime && (!(desc.exitTime >= 0.0f) || !std::isfinite(desc.exitTime))) {
        Debug::LogError(
            "animator controller '{}': transition '{}' -> '{}' has exit time {}; it must be at least 0",
            name_, desc.from, desc.to, desc.exitTime);
        return false;
    }
    // One bad condition refuses the whole transition; it is never stored with the remaining ones.
    for (const AnimatorCondition& c : desc.conditions) {
        const int p = parameterIndex(c.parameter);
        if (p < 0) {
            Debug::LogError("animator controller '{}': transition '{}' -> '{}' reads unknown parameter '{}'",
                            name_, desc.from, desc.to, c.parameter);
            return false;
        }
        const auto type = parameters_[p].type;
        if (!modeFits(c.mode, type)) {
            Debug::LogError(
                "animator controller '{}': transition '{}' -> '{}': condition {} does not apply to the {} "
                "parameter '{}'",
                name_, desc.from, desc.to, toString(c.mode), mb::toString(type), c.parameter);
            return false;
        }
        if (!std::isfinite(c.threshold)) {
            Debug::LogError(
                "animator controller '{}': transition '{}' -> '{}': threshold of '{}' is not a number", name_,
                desc.from, desc.to, c.parameter);
            return false;
        }
        // Keeps the parameter's index instead of its name, so a reader can go straight to the
        // entry in parameters().
        out.conditions.push_back({p, c.mode, c.threshold});
    }
    out.hasExitTime = desc.hasExitTime;
    out.exitTime = desc.exitTime;
    out.duration = desc.duration;
    out.canTransitionToSelf = desc.canTransitionToSelf;
    return true;
}

// Resolves into a local first, so a failed description never leaves a partial transition in the
// lists. Transitions are appended, so each list keeps the order in which they were added.
bool AnimatorController::AddTransition(const AnimatorTransitionDesc& desc) {
    Transition t{};
    if (!resolve(desc, t)) return false;
    // The stored transition has no source field: the list it sits in tells where it starts. The
    // second lookup cannot give -1, since resolve has already found this state.
    if (desc.from == AnyState)
        anyState_.push_back(std::move(t));
    else
        states_[stateIndex(desc.from)].transitions.push_back(std::move(t));
    return true;
}

// The map's transparent comparator lets a string_view be looked up without building a string.
int AnimatorController::parameterIndex(std::string_view name) const {
    auto it = parameterIndex_.find(name);
    return it == parameterIndex_.end() ? -1 : it->second;
}

int AnimatorController::stateIndex(std::string_view name) const {
    auto it = stateIndex_.find(name);
    return it == stateIndex_.end() ? -1 : it->second;
}

}  // namespace mb
