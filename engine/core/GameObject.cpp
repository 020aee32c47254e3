/*
 * Keeps an object's effective active state in step with its parents, calls component operations by
 * name, and finds and creates objects. A scene owns its objects and an object its components
 * through unique_ptr, so raw pointers to them stay valid when the vectors grow. SetActive and
 * parentChanged both lead to refreshActive, which tells the engine of a change and walks down the
 * children.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace mb {

GameObject::GameObject(std::string objectName, Scene& scene)
    : name(std::move(objectName)), scene_(&scene), transform_(*this) {}

// Components go first (their handles read empty from here on); the hierarchy was already
// detached by the engine, which frees a whole subtree at once.
GameObject::~GameObject() { components_.clear(); }

// The back pointer and ownership are set before the engine is told, so componentAdded sees a
// component that already belongs to this object.
void GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.gameObject_ = this;
    components_.push_back(std::move(component));
    Engine::current().componentAdded(c);
}

// The object's own flag is stored even under an inactive parent, where the effective state stays
// false until the parent becomes active.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Transform* p = transform_.parent();
    refreshActive(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::parentChanged() {
    Transform* p = transform_.parent();
    refreshActive(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
    const bool now = activeSelf_ && parentActive;
    if (now == activeInHierarchy_) return;  // nothing below changes either
    activeInHierarchy_ = now;
    if (Engine::exists()) Engine::current().activeChanged(*this);
    // The walk uses a copy, so a change to the child list during the recursion cannot invalidate
    // the loop.
    std::vector<Transform*> children = transform_.children();
    for (Transform* child : children) child->gameObject()->refreshActive(activeInHierarchy_);
}

bool GameObject::SendMessage(std::string_view method, const MethodArg& arg, bool quiet) {
    bool found = false;
    // Indexed, with the size read again each round, because a called operation may attach
    // components and reallocate the vector. There is no early exit: each component that has the
    // operation is called, even one added during the loop.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (const MethodTable::Fn* fn = c.methods().find(method)) {
            found = true;
            (*fn)(c, arg);
        }
    }
    if (!found && !quiet) Debug::LogError("no component on '{}' has an operation named '{}'", name, method);
    return found;
}

GameObject* GameObject::Find(std::string_view objectName) {
    GameObject* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        // The lambda returns nothing that could end the walk, so the !found test keeps later
        // matches from replacing the first.
        if (!found && o.activeInHierarchy_ && o.name == objectName) found = &o;
    });
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    GameObject* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy_ && o.tag == t) found = &o;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> out;
    Engine::current().forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy_ && o.tag == t) out.push_back(&o);
    });
    return out;
}

GameObject* GameObject::Create(std::string objectName, Transform* parent) {
    Scene& scene = parent ? *parent->gameObject()->scene() : Engine::current().targetScene();
    return scene.CreateGameObject(std::move(objectName), parent);
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    Engine::current().moveToPersistent(*object->transform_.root()->gameObject());
}

// ---------------------------------------------------------------- Scene

Scene::Scene(std::string sceneName, int buildIndex) : name_(std::move(sceneName)), buildIndex_(buildIndex) {}
Scene::~Scene() = default;

GameObject* Scene::CreateGameObject(std::string objectName, Transform* parent) {
    if (parent && parent->gameObject()->scene() != this) {
        Debug::LogError("'{}' cannot be made under '{}', which is in another scene", objectName,
                        parent->gameObject()->name);
        // The object is still made, but as a root of this scene.
        parent = nullptr;
    }
    objects_.push_back(std::make_unique<GameObject>(std::move(objectName), *this));
    GameObject* o = objects_.back().get();
    if (parent) {
        o->transform_.parent_ = parent;
        parent->children_.push_back(&o->transform_);
        // The new object has no children or components yet, so the parent's state is copied
        // directly instead of going through refreshActive.
        o->activeInHierarchy_ = parent->gameObject()->activeInHierarchy_;
    }
    return o;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->transform().parent() && !o->destroyQueued_) out.push_back(o.get());
    return out;
}

}  // namespace mb
