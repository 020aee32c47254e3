#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace mb {

const MethodTable& Component::staticMethods() {
    static const MethodTable empty;
    return empty;
}

void Component::FixedUpdate() { wantsFixedUpdate_ = false; }
void Component::Update() { wantsUpdate_ = false; }
void Component::LateUpdate() { wantsLateUpdate_ = false; }

Transform* Component::transform() const { return gameObject_ ? &gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string none;
    return gameObject_ ? gameObject_->name : none;
}

const std::string& Component::tag() const {
    static const std::string none;
    return gameObject_ ? gameObject_->tag : none;
}

bool Component::CompareTag(std::string_view t) const { return gameObject_ && gameObject_->tag == t; }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (gameObject_ && Engine::exists()) Engine::current().enabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy() && !destroyed_;
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    return Engine::current().startRoutine(*this, std::move(routine));
}
void Component::StopCoroutine(RoutineHandle routine) { Engine::current().stopRoutine(routine); }
void Component::StopAllCoroutines() { Engine::current().stopRoutines(*this); }

void Component::Invoke(std::string_view method, float delaySeconds) {
    InvokeRepeating(method, delaySeconds, -1.0f);
}

void Component::InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    if (!methods().find(method)) {
        Debug::LogError("'{}' has no operation named '{}' to call later", typeName(), method);
        return;
    }
    Engine::current().addInvoke(*this, std::string(method), {}, delaySeconds, repeatSeconds);
}

void Component::Invoke(std::function<void()> fn, float delaySeconds) {
    Engine::current().addInvoke(*this, {}, std::move(fn), delaySeconds, -1.0f);
}

void Component::CancelInvoke() { Engine::current().cancelInvokes(*this, std::nullopt); }
void Component::CancelInvoke(std::string_view method) { Engine::current().cancelInvokes(*this, method); }
bool Component::IsInvoking(std::string_view method) const { return Engine::current().isInvoking(*this, method); }

bool Component::SendMessage(std::string_view method, const MethodArg& arg) {
    if (const MethodTable::Fn* fn = methods().find(method)) {
        (*fn)(*this, arg);
        return true;
    }
    Debug::LogError("'{}' has no operation named '{}'", typeName(), method);
    return false;
}

}  // namespace mb
