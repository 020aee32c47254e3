/*
 * Runs the lifetime, activity and lookup side of scene objects, and the making and listing of
 * objects within a scene. An object is active in the tree when its own flag and its parent's tree
 * flag are both set; that result is cached and pushed down the subtree whenever a flag or a parent
 * changes. Lookups by name or tag read the cache, so it has to be right from creation on. Creation
 * goes through the scene, which owns the object and links it to its parent.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace mb {

SceneObject::SceneObject(std::string objectName, Scene& scene)
    : name(std::move(objectName)), scene_(&scene), transform_(*this) {}

// Components go first (their handles read empty from here on); the hierarchy was already
// detached by the engine, which frees a whole subtree at once.
SceneObject::~SceneObject() { components_.clear(); }

// The owner and the list entry are set before the engine is told, so whatever it runs for the new
// component already finds it on this object. The reference stays good after the move, as only
// ownership changes hands.
void SceneObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.sceneObject_ = this;
    components_.push_back(std::move(component));
    Engine::current().componentAdded(c);
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Transform* p = transform_.parent();
    // A root counts as having an active parent. Switched on under an inactive parent, an object
    // keeps activeSelf_ true but stays inactive in the tree until the parent's turn comes.
    refreshActive(p ? p->sceneObject()->activeInTree_ : true);
}

void SceneObject::parentChanged() {
    Transform* p = transform_.parent();
    refreshActive(p ? p->sceneObject()->activeInTree_ : true);
}

void SceneObject::refreshActive(bool parentActive) {
    const bool now = activeSelf_ && parentActive;
    if (now == activeInTree_) return;  // nothing below changes either
    activeInTree_ = now;
    if (Engine::exists()) Engine::current().activeChanged(*this);
    // Copied, so the loop stays valid if the list of children changes during the recursion. The
    // member is passed rather than `now`, so a nested change of this object's state reaches the
    // remaining children.
    std::vector<Transform*> children = transform_.children();
    for (Transform* child : children) child->sceneObject()->refreshActive(activeInTree_);
}

bool SceneObject::callByName(std::string_view method, const MethodArg& arg, bool quiet) {
    bool found = false;
    // By index with the size read afresh, because an operation may add components and reallocate
    // the list; those added are then called too.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (const MethodTable::Fn* fn = c.methods().find(method)) {
            found = true;
            (*fn)(c, arg);
        }
    }
    if (!found && !quiet) log::error("no component on '{}' has an operation named '{}'", name, method);
    return found;
}

SceneObject* SceneObject::find(std::string_view objectName) {
    SceneObject* found = nullptr;
    Engine::current().forEachObject([&](SceneObject& o) {
        // The visit goes on after a match, so `!found` keeps the first one.
        if (!found && o.activeInTree_ && o.name == objectName) found = &o;
    });
    return found;
}

SceneObject* SceneObject::findWithTag(std::string_view t) {
    return Engine::current().firstObject([&](SceneObject& o) { return o.activeInTree_ && o.tag == t; });
}

std::vector<SceneObject*> SceneObject::findAllWithTag(std::string_view t) {
    std::vector<SceneObject*> out;
    Engine::current().forEachObject([&](SceneObject& o) {
        if (o.activeInTree_ && o.tag == t) out.push_back(&o);
    });
    return out;
}

SceneObject* SceneObject::create(std::string objectName, Transform* parent) {
    Scene& scene = parent ? *parent->sceneObject()->scene() : Engine::current().targetScene();
    return scene.createObject(std::move(objectName), parent);
}

void SceneObject::keepAcrossLoads(SceneObject* object) {
    if (!object) return;
    Engine::current().moveToPersistent(*object->transform_.root()->sceneObject());
}

// ---------------------------------------------------------------- Scene

Scene::Scene(std::string sceneName, int buildIndex) : name_(std::move(sceneName)), buildIndex_(buildIndex) {}
Scene::~Scene() = default;

SceneObject* Scene::createObject(std::string objectName, Transform* parent) {
    if (parent && parent->sceneObject()->scene() != this) {
        log::error("'{}' cannot be made under '{}', which is in another scene", objectName,
                        parent->sceneObject()->name);
        parent = nullptr;
    }
    objects_.push_back(std::make_unique<SceneObject>(std::move(objectName), *this));
    SceneObject* o = objects_.back().get();
    if (parent) {
        // Linked directly, without setParent: the new transform has identity local values and
        // starts stale, so its first world read takes the parent's pose.
        o->transform_.parent_ = parent;
        parent->children_.push_back(&o->transform_);
        // The flag defaults to true, which would be wrong under an inactive parent.
        o->activeInTree_ = parent->sceneObject()->activeInTree_;
    }
    return o;
}

std::vector<SceneObject*> Scene::rootObjects() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->transform().parent() && !o->destroyQueued_) out.push_back(o.get());
    return out;
}

}  // namespace mb
