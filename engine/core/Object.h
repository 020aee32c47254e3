#pragma once
// Base of everything a scene holds, and the weak handle that refers to it.
//
// Every live Object has a slot in a process-wide registry: an index plus a generation. A `Ref<T>`
// stores the pair, so "is it still there?" is one array read and one compare, and a handle to a
// destroyed object reads as empty instead of dangling. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mb {

struct ObjectId {
    uint32_t index = 0;  // 0 is never used: a default id is the empty handle
    uint32_t generation = 0;
    friend bool operator==(ObjectId, ObjectId) = default;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }

    // Queues destruction at the end of the frame (after `delay` seconds of game time when > 0).
    static void destroy(Object* object, float delay = 0.0f);

private:
    ObjectId id_;
};

namespace detail {
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
// The registry's slots by index; slot 0 stays empty. Constant-initialised, so an object made during
// another file's static set-up finds it ready.
extern constinit std::vector<ObjectSlot> objectSlots;

// Returns the object for an id, or nullptr when the id's object was destroyed. Inline: handles are
// read millions of times a second.
inline Object* lookup(ObjectId id) {
    if (id.index == 0 || id.index >= objectSlots.size()) return nullptr;
    const ObjectSlot& slot = objectSlots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}
// Objects alive in the process (scene objects, components, assets that are Objects): what a soak test
// watches to see that nothing is left behind.
size_t liveObjectCount();
}  // namespace detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? object->id() : ObjectId{}) {}
    Ref(T& object) : id_(object.id()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return static_cast<T*>(detail::lookup(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { id_ = {}; }
    ObjectId id() const { return id_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    ObjectId id_;
};

}  // namespace mb
