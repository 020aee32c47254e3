#pragma once
// A behaviour on a scene object. The engine calls its hooks in the frame order written at the top
// of Engine.cpp; public fields are the inspector values that scene builders set.

#include "engine/core/MethodTable.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace mb {

class SceneObject;
class Transform;
class Collider;
struct Collision;

// What the engine's own systems look for when they walk many objects each step: telling a collider
// or a rigid body from the rest is then one byte compare instead of a dynamic_cast.
enum class ComponentKind : uint8_t { Plain, Collider, RigidBody };

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    ComponentKind kind() const { return kind_; }

    virtual const char* typeName() const { return "Component"; }
    virtual const MethodTable& methods() const { return staticMethods(); }
    static const MethodTable& staticMethods();

    SceneObject* sceneObject() const { return sceneObject_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool hasTag(std::string_view t) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isLive() const;

    template <class T>
    T* component() const;
    template <class T>
    T* componentInChildren(bool includeInactive = false) const;
    template <class T>
    T* componentInParent() const;

    // Timed routines (see Routine.h).
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle routine);
    void stopAllRoutines();

    // Delayed calls in game time. By name goes through the method table, so a misspelt name is a
    // logged error; the function form is for the engine's own and the tests' use.
    void callLater(std::string_view method, float delaySeconds);
    void callLater(std::function<void()> fn, float delaySeconds);
    void callRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
    void cancelCalls();
    void cancelCalls(std::string_view method);
    bool isCallPending(std::string_view method) const;

    // Calls a bound operation by name on this component; false (and a logged error) if unknown.
    bool callByName(std::string_view method, const MethodArg& arg = {});

    // Lifecycle hooks, in the order the engine calls them.
    virtual void onWake() {}
    virtual void onActivate() {}
    virtual void onStart() {}
    // A class that does not override one of these three is dropped from that phase's list after
    // the first call, so idle components cost the frame nothing.
    virtual void onPhysicsStep();
    virtual void onFrame();
    virtual void onLateFrame();
    virtual void onDeactivate() {}
    virtual void onDestroy() {}
    virtual void onTriggerBegin(Collider&) {}
    virtual void onTriggerEnd(Collider&) {}
    virtual void onCollisionBegin(Collision&) {}
    virtual void onCollisionEnd(Collision&) {}

protected:
    explicit Component(ComponentKind kind) : kind_(kind) {}
    // Its object's layer was set to another value.
    virtual void layerChanged() {}

private:
    friend class SceneObject;
    friend class ObjectLayer;
    friend class Engine;

    SceneObject* sceneObject_ = nullptr;
    ComponentKind kind_ = ComponentKind::Plain;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onActivate ran and onDeactivate has not yet
    bool destroyed_ = false;      // onDestroy ran; waiting to be freed
    bool wantsPhysicsStep_ = true;
    bool wantsFrame_ = true;
    bool wantsLateFrame_ = true;
};

namespace detail {
// Where a T sits inside a component's class, or kNotA: one answer per class, kept per T.
struct CastSlot {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
};
inline constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
// 128 slots: more than the game has component classes, so a table does not fill up.
inline constexpr int kCastSlotBits = 7;
// Main thread only, as every look-up of the object model is.
template <class T>
inline CastSlot castSlots[1 << kCastSlotBits];

// Where a T sits in that class, kept in the slot the class's type record takes (the table full,
// dynamic_cast's answer, asked again every time). Out of line, as it runs once per class and T.
template <class T>
[[gnu::noinline]] std::ptrdiff_t castSlotFor(Component* c, const std::type_info* type, std::size_t i) {
    constexpr std::size_t kSlots = std::size_t{1} << kCastSlotBits;
    for (std::size_t probes = 0; probes < kSlots; ++probes, i = (i + 1) & (kSlots - 1)) {
        CastSlot& slot = castSlots<T>[i];
        if (slot.type == type) return slot.offset;
        if (!slot.type) {
            T* t = dynamic_cast<T*>(c);
            slot = {type, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA};
            return slot.offset;
        }
    }
    T* t = dynamic_cast<T*>(c);  // more classes than slots: asked every time
    return t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
}
}  // namespace detail

// The component as a T, or nullptr: what dynamic_cast answers, without its cost on every ask.
// Every look-up for a component asks this of each component on an object, every frame, and
// dynamic_cast answers by walking the class tree comparing type names. The answer hangs on the
// component's class alone (Component is never a virtual base, so where the T part lies in a class is
// fixed by that class), so it is kept per T in a small table keyed by the class's type record; a
// class met for the first time is asked of dynamic_cast.
template <class T>
T* componentAs(Component* c) {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<Plain, Component>) {
        return c;
    } else {
        const std::type_info* type = &typeid(*c);
        const auto bits = reinterpret_cast<std::uintptr_t>(type) >> 3;
        const std::size_t i = (bits * 0x9E3779B97F4A7C15ull) >> (64 - detail::kCastSlotBits);
        // A class whose slot another took first sits in the next one, most often.
        constexpr std::size_t kMask = (std::size_t{1} << detail::kCastSlotBits) - 1;
        const detail::CastSlot& slot = detail::castSlots<Plain>[i];
        const detail::CastSlot& next = detail::castSlots<Plain>[(i + 1) & kMask];
        const std::ptrdiff_t offset = slot.type == type   ? slot.offset
                                      : next.type == type ? next.offset
                                                          : detail::castSlotFor<Plain>(c, type, i);
        return offset == detail::kNotA ? nullptr : reinterpret_cast<Plain*>(reinterpret_cast<char*>(c) + offset);
    }
}
template <class T>
const T* componentAs(const Component* c) {
    return componentAs<T>(const_cast<Component*>(c));
}

}  // namespace mb
