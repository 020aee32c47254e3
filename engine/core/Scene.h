#pragma once
// A scene: the objects built by one registered builder, plus the load steps the builder asked for
// (baking a navigation mesh, say) which an asynchronous load runs across frames.

#include "engine/core/SceneObject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mb {

struct Material;

// A background step of a scene load. `work` runs on a worker thread during an asynchronous load
// (inline during a direct load) and may report progress 0..1; it must not touch scene objects.
// `finish` then runs on the main thread, before the scene becomes active.
struct LoadStep {
    std::string label;
    std::function<void(std::atomic<float>& progress)> work;
    std::function<void()> finish;
};

class Scene {
public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }

    SceneObject* createObject(std::string name, Transform* parent = nullptr);
    std::vector<SceneObject*> rootObjects() const;
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

    void addLoadStep(LoadStep step) { loadSteps_.push_back(std::move(step)); }

    // The sky this scene draws with (SceneSky). A component may swap it at run time.
    std::shared_ptr<Material> skybox;

private:
    friend class Engine;
    friend class SceneObject;

    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<LoadStep> loadSteps_;
};

using SceneBuilder = std::function<void(Scene&)>;

// The part of an asynchronous load that its caller and its routines see.
struct SceneLoadState {
    float progress = 0.0f;
    bool isDone = false;
    bool allowActivation = true;
};

class SceneLoad {
public:
    SceneLoad() = default;
    explicit SceneLoad(std::shared_ptr<SceneLoadState> s) : state_(std::move(s)) {}
    float progress() const { return state_ ? state_->progress : 0.0f; }
    bool isDone() const { return state_ && state_->isDone; }
    void setAllowActivation(bool allow) {
        if (state_) state_->allowActivation = allow;
    }
    bool valid() const { return state_ != nullptr; }
    const std::shared_ptr<SceneLoadState>& state() const { return state_; }

private:
    std::shared_ptr<SceneLoadState> state_;
};

// The name and build position of a scene, as the game keeps them (a restart reloads by name).
struct SceneInfo {
    std::string name;
    int buildIndex = -1;
    bool isValid() const { return buildIndex >= 0; }
};

struct Scenes {
    static void load(std::string_view name);
    static void load(int buildIndex);
    static SceneLoad loadAsync(std::string_view name);
    static SceneLoad loadAsync(int buildIndex);
    static SceneInfo active();
    static int count();
};

}  // namespace mb
