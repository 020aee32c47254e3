#pragma once
// A scene object: name, tag, layer, active flag, a transform and its components.

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mb {

class Scene;

// A scene object's layer, read and set like a plain number. Setting another layer tells the
// object's components (colliders take it to the physics world at the next step); it is no move.
class ObjectLayer {
public:
    explicit ObjectLayer(Transform& transform) : transform_(&transform) {}
    ObjectLayer(const ObjectLayer&) = delete;
    ObjectLayer& operator=(const ObjectLayer& other) { return *this = other.value_; }
    ObjectLayer& operator=(int layer);
    operator int() const { return value_; }

private:
    Transform* transform_;
    int value_ = 0;
};

class SceneObject final : public Object {
public:
    SceneObject(std::string name, Scene& scene);
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";
    ObjectLayer layer{transform_};  // the transform is made after, but its address is known

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool isActiveInTree() const { return activeInTree_; }
    void setActive(bool active);
    bool hasTag(std::string_view t) const { return tag == t; }

    // Adds a component. `setup` (optional) sets its inspector values before onWake runs, as a scene
    // file would; without it onWake runs at once when the object is active.
    template <class T, class Setup = std::nullptr_t>
    T* add(Setup setup = nullptr) {
        static_assert(std::is_base_of_v<Component, T>, "add<T> needs a Component");
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        if constexpr (!std::is_same_v<Setup, std::nullptr_t>) {
            raw->sceneObject_ = this;
            setup(*raw);
        }
        attach(std::move(owned));
        return raw;
    }

    template <class T>
    T* component() const {
        for (const auto& c : components_)
            if (T* t = componentAs<T>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> componentsOf() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (T* t = componentAs<T>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // Depth-first, this object first. Inactive objects are skipped unless asked for.
    template <class T>
    T* componentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInTree_) return nullptr;
        if (T* t = component<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->sceneObject()->componentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> componentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* componentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->sceneObject()->component<T>()) return c;
        return nullptr;
    }

    // Calls a bound operation by name on every component that has it. False if none had it (and the
    // miss is logged as an error unless `quiet`).
    bool callByName(std::string_view method, const MethodArg& arg = {}, bool quiet = false);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Every component not yet destroyed, in order: one pass for a caller that looks for several types.
    template <class F>
    void forEachComponent(F&& f) const {
        for (const auto& c : components_)
            if (!c->destroyed_) f(*c);
    }

    // Finding in the loaded scenes (active objects only).
    static SceneObject* find(std::string_view name);
    static SceneObject* findWithTag(std::string_view tag);
    static std::vector<SceneObject*> findAllWithTag(std::string_view tag);

    // Creates an object in the scene being built, or else in the active scene.
    static SceneObject* create(std::string name, Transform* parent = nullptr);

    // Marks this object's root to survive scene loads.
    static void keepAcrossLoads(SceneObject* object);

private:
    friend class Transform;
    friend class Scene;
    friend class Engine;

    void attach(std::unique_ptr<Component> component);
    void parentChanged();
    void refreshActive(bool parentActive);
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInTree_) return;
        for (T* t : componentsOf<T>()) out.push_back(t);
        for (Transform* child : transform_.children())
            child->sceneObject()->collectInChildren<T>(out, includeInactive);
    }

    Scene* scene_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInTree_ = true;
    bool destroyQueued_ = false;
};

inline ObjectLayer& ObjectLayer::operator=(int layer) {
    if (layer != value_) {
        value_ = layer;
        for (const auto& c : transform_->sceneObject()->components()) c->layerChanged();
    }
    return *this;
}

template <class T>
T* Component::component() const {
    return sceneObject_ ? sceneObject_->component<T>() : nullptr;
}
template <class T>
T* Component::componentInChildren(bool includeInactive) const {
    return sceneObject_ ? sceneObject_->componentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::componentInParent() const {
    return sceneObject_ ? sceneObject_->componentInParent<T>() : nullptr;
}

}  // namespace mb
