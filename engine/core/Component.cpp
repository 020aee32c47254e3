/*
 * Gives components their default frame hooks, null-tolerant reads of their object, and short
 * forwards to the running engine. Routines and delayed calls are stored in the engine with this
 * component as owner, which is how they can be cancelled together. Those forwards need a live
 * engine, while the plain reads do not.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace mb {

const MethodTable& Component::staticMethods() {
    static const MethodTable empty;
    return empty;
}

// Reaching a base hook clears the flag that the engine checks before its next call. An override
// that calls its base version therefore loses that phase too.
void Component::onPhysicsStep() { wantsPhysicsStep_ = false; }
void Component::onFrame() { wantsFrame_ = false; }
void Component::onLateFrame() { wantsLateFrame_ = false; }

Transform* Component::transform() const { return sceneObject_ ? &sceneObject_->transform() : nullptr; }

const std::string& Component::name() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return sceneObject_ ? sceneObject_->name : none;
}

const std::string& Component::tag() const {
    static const std::string none;
    return sceneObject_ ? sceneObject_->tag : none;
}

bool Component::hasTag(std::string_view t) const { return sceneObject_ && sceneObject_->tag == t; }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    // Set before the engine is told, since enabledChanged reads the flag to choose between
    // activation and deactivation.
    enabled_ = on;
    if (sceneObject_ && Engine::exists()) Engine::current().enabledChanged(*this);
}

bool Component::isLive() const {
    return enabled_ && sceneObject_ && sceneObject_->isActiveInTree() && !destroyed_;
}

RoutineHandle Component::startRoutine(Routine routine) {
    return Engine::current().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineHandle routine) { Engine::current().stopRoutine(routine); }
void Component::stopAllRoutines() { Engine::current().stopRoutines(*this); }

void Component::callLater(std::string_view method, float delaySeconds) {
    // A repeat that is not above zero makes the engine drop the call after one run.
    callRepeating(method, delaySeconds, -1.0f);
}

void Component::callRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    // Checked at scheduling time, so a wrong name is reported here and not when the delay ends.
    if (!methods().find(method)) {
        log::error("'{}' has no operation named '{}' to call later", typeName(), method);
        return;
    }
    Engine::current().addInvoke(*this, std::string(method), {}, delaySeconds, repeatSeconds);
}

void Component::callLater(std::function<void()> fn, float delaySeconds) {
    // Stored with an empty method name, so cancelling by a real name leaves it pending;
    // cancelCalls without arguments removes it.
    Engine::current().addInvoke(*this, {}, std::move(fn), delaySeconds, -1.0f);
}

void Component::cancelCalls() { Engine::current().cancelInvokes(*this, std::nullopt); }
void Component::cancelCalls(std::string_view method) { Engine::current().cancelInvokes(*this, method); }
bool Component::isCallPending(std::string_view method) const { return Engine::current().isInvoking(*this, method); }

bool Component::callByName(std::string_view method, const MethodArg& arg) {
    if (const MethodTable::Fn* fn = methods().find(method)) {
        (*fn)(*this, arg);
        return true;
    }
    log::error("'{}' has no operation named '{}'", typeName(), method);
    return false;
}

}  // namespace mb
