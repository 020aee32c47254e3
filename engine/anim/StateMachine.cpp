/*
 * Collects parameters, states and transitions for a state machine and refuses those that do not
 * fit together. Callers work with names; each name is mapped to its position in a vector, and
 * resolve replaces the names in a transition by those positions. That fixes the build order:
 * parameters and states first, then the transitions and the default state that refer to them. Each
 * adding call returns false after logging an error, and a refused item is not stored.
 */
#include "engine/anim/StateMachine.h"

#include "engine/core/Log.h"

#include <cmath>

namespace mb {

const char* toString(ParamType type) {
    switch (type) {
        case ParamType::Float:
            return "float";
        case ParamType::Int:
            return "int";
        case ParamType::Bool:
            return "bool";
        case ParamType::Trigger:
            return "trigger";
    }
    // No enumerator handled above gets here; it gives the log something printable for a stray
    // value.
    return "?";
}

namespace {

// Serves the message in resolve about a condition that does not suit its parameter. The argument's
// type picks between this overload and the one for ParamType.
const char* toString(ConditionMode mode) {
    switch (mode) {
        case ConditionMode::If:
            return "If";
        case ConditionMode::IfNot:
            return "IfNot";
        case ConditionMode::Greater:
            return "Greater";
        case ConditionMode::Less:
            return "Less";
        case ConditionMode::Equals:
            return "Equals";
        case ConditionMode::NotEqual:
            return "NotEqual";
    }
    return "?";
}

// Says whether a comparison makes sense for a parameter type. Greater on an Int is true, NotEqual
// on a Bool is false; a Bool is tested with If or IfNot instead, and a Trigger with If alone.
bool modeFits(ConditionMode mode, ParamType type) {
    using M = ConditionMode;
    using T = ParamType;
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

// Common path of addFloat, addInteger, addBool and addTrigger. Names are unique across all types,
// so a Bool cannot share its name with a Float.
bool StateMachine::addParameter(StateMachineParam parameter) {
    if (parameter.name.empty()) {
        log::error("animator controller '{}': a parameter needs a name", name_);
        return false;
    }
    if (parameterIndex_.count(parameter.name)) {
        log::error("animator controller '{}': parameter '{}' is declared twice", name_, parameter.name);
        return false;
    }
    // Tested whatever the type is, so a parameter passed in directly as an Int is also refused if
    // its unused float default is NaN or infinite.
    if (!std::isfinite(parameter.defaultFloat)) {
        log::error("animator controller '{}': parameter '{}' has a default that is not a number", name_,
                        parameter.name);
        return false;
    }
    // Must stay ahead of the push: the current size is the new entry's index (0 for the first
    // one), and the name is still there to copy before the move.
    parameterIndex_.emplace(parameter.name, static_cast<int>(parameters_.size()));
    parameters_.push_back(std::move(parameter));
    return true;
}

bool StateMachine::addFloat(std::string name, float defaultValue) {
    // Positional initialization: only the slot that belongs to the type carries the caller's
    // value, here the float one.
    return addParameter({std::move(name), ParamType::Float, defaultValue, 0, false});
}
bool StateMachine::addInteger(std::string name, int defaultValue) {
    return addParameter({std::move(name), ParamType::Int, 0.0f, defaultValue, false});
}
bool StateMachine::addBool(std::string name, bool defaultValue) {
    return addParameter({std::move(name), ParamType::Bool, 0.0f, 0, defaultValue});
}
bool StateMachine::addTrigger(std::string name) {
    // A trigger takes no default from the caller; its bool slot starts as false.
    return addParameter({std::move(name), ParamType::Trigger, 0.0f, 0, false});
}

// Returns false only for an unusable or repeated name. A bad speed is a warning, and the state is
// still added.
bool StateMachine::addState(std::string name, std::shared_ptr<const AnimationClip> clip, float speed) {
    // AnyState is reserved: as the `from` of a transition it selects the any-state list, so a
    // state with that name could not be addressed as a source.
    if (name.empty() || name == AnyState) {
        log::error("animator controller '{}': '{}' cannot name a state", name_, name);
        return false;
    }
    if (stateIndex_.count(name)) {
        log::error("animator controller '{}': state '{}' is declared twice", name_, name);
        return false;
    }
    // Written as a negation so that NaN, for which every ordered comparison is false, is caught
    // along with negative numbers; isfinite adds positive infinity. A speed of exactly 0 passes
    // unchanged.
    if (!(speed >= 0.0f) || !std::isfinite(speed)) {
        log::warn("animator controller '{}': state '{}' speed {} must be at least 0; using 0", name_,
                          name, speed);
        speed = 0.0f;
    }
    // Done before the push for the sake of the index, and before the move for the sake of the
    // name.
    stateIndex_.emplace(name, static_cast<int>(states_.size()));
    states_.push_back(State{std::move(name), std::move(clip), speed, {}});
    return true;
}

// Stores the state's index, not its name. When the lookup fails, the previous default stays in
// force.
bool StateMachine::setDefaultState(std::string_view name) {
    const int index = stateIndex(name);
    if (index < 0) {
        log::error("animator controller '{}': default state '{}' does not exist", name_, name);
        return false;
    }
    defaultState_ = index;
    return true;
}

// Works in order through source, target, triggering rule, exit time and conditions, and stops at
// the first problem, so one call logs at most one error. It only fills `out`; storing the result
// is left to addTransition.
bool StateMachine::resolve(const TransitionDesc& desc, Transition& out) const {
    const bool fromAny = desc.from == AnyState;
    if (!fromAny && stateIndex(desc.from) < 0) {
        log::error("animator controller '{}': transition from unknown state '{}'", name_, desc.from);
        return false;
    }
    // Written before it is checked, so `out.to` is -1 when this step fails.
    out.to = stateIndex(desc.to);
    if (out.to < 0) {
        log::error("animator controller '{}': transition from '{}' to unknown state '{}'", name_,
                        desc.from, desc.to);
        return false;
    }
    if (desc.conditions.empty() && !desc.hasExitTime) {
        // It would fire on every frame and the state could never be left.
        log::error("animator controller '{}': transition '{}' -> '{}' needs a condition or an exit time",
                        name_, desc.from, desc.to);
        return false;
    }
    // Skipped without hasExitTime, so the exit time copied below has been checked only if that
    // flag is set.
    if (desc.hasExitTime && (!(desc.exitTime >= 0.0f) || !std::isfinite(desc.exitTime))) {
        log::error(
            "animator controller '{}': transition '{}' -> '{}' has exit time {}; it must be at least 0",
            name_, desc.from, desc.to, desc.exitTime);
        return false;
    }
    for (const TransitionCondition& c : desc.conditions) {
        const int p = parameterIndex(c.parameter);
        if (p < 0) {
            log::error("animator controller '{}': transition '{}' -> '{}' reads unknown parameter '{}'",
                            name_, desc.from, desc.to, c.parameter);
            return false;
        }
        // Indexing is valid because p came from the map, whose entries are added together with the
        // vector's.
        const auto type = parameters_[p].type;
        if (!modeFits(c.mode, type)) {
            log::error(
                "animator controller '{}': transition '{}' -> '{}': condition {} does not apply to the {} "
                "parameter '{}'",
                name_, desc.from, desc.to, toString(c.mode), mb::toString(type), c.parameter);
            return false;
        }
        // Applies to every mode, including If and IfNot, so even a condition on a Bool needs a
        // finite threshold.
        if (!std::isfinite(c.threshold)) {
            log::error(
                "animator controller '{}': transition '{}' -> '{}': threshold of '{}' is not a number", name_,
                desc.from, desc.to, c.parameter);
            return false;
        }
        // Appends without clearing, so `out` has to come in with no conditions, as the fresh value
        // in addTransition does.
        out.conditions.push_back({p, c.mode, c.threshold});
    }
    out.hasExitTime = desc.hasExitTime;
    out.exitTime = desc.exitTime;
    out.duration = desc.duration;
    out.canTransitionToSelf = desc.canTransitionToSelf;
    return true;
}

// The only place where a resolved transition is stored. A failure returns before either list is
// touched.
bool StateMachine::addTransition(const TransitionDesc& desc) {
    Transition t{};
    if (!resolve(desc, t)) return false;
    // Any-state transitions share one list, while the others are kept inside their source state.
    // The source index is looked up again because resolve does not hand it back.
    if (desc.from == AnyState)
        anyState_.push_back(std::move(t));
    else
        states_[stateIndex(desc.from)].transitions.push_back(std::move(t));
    return true;
}

// Gives -1 for an unknown name, which resolve relies on to report it; callers must test for that
// before indexing.
int StateMachine::parameterIndex(std::string_view name) const {
    auto it = parameterIndex_.find(name);
    return it == parameterIndex_.end() ? -1 : it->second;
}

// Same contract as parameterIndex. AnyState also gives -1, which is why resolve tests for it
// before looking up the source.
int StateMachine::stateIndex(std::string_view name) const {
    auto it = stateIndex_.find(name);
    return it == stateIndex_.end() ? -1 : it->second;
}

}  // namespace mb
