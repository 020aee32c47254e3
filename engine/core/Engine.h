#pragma once
// The engine: build list, loaded scenes, the frame loop, time, routines, delayed calls and the
// main-thread queue. One engine runs at a time (tests make a fresh one per case); the game reaches
// it through the static facades (Time, Scenes, SceneObject::Find, ...).

#include "engine/core/Clock.h"
#include "engine/core/InputEvent.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace mb {

// Where a system stands in the frame. In every phase that systems take part in (the fixed step,
// after routines, after the late frame, a scene unloaded) they run in this order, whichever was
// made first.
enum class SystemPlace : int {
    Input,       // the devices' state that the frame's hooks read
    Physics,     // the world step and its trigger and collision events
    Vehicles,    // cars, which read the step's fresh poses
    Navigation,  // agents move their transforms
    Animation,   // animators and their clip events
    Audio,       // sources follow what the frame played
    Ui,          // canvases, after everything that moves what they show
    Render,      // the render lists
    Debug,       // outlines of what the systems above hold
};

// A piece of the engine that takes part in the frame (physics, animation, audio, navigation). A
// system declares its place (`static constexpr SystemPlace kPlace`); the phases it takes part in
// are the hooks it overrides.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void fixedStep(float /*dt*/) {}       // after every onPhysicsStep: the physics step and its events
    virtual void afterRoutines(float /*dt*/) {}   // after routines and delayed calls: animators
    virtual void afterLateUpdate(float /*dt*/) {} // last thing before rendering
    virtual void sceneUnloaded(Scene&) {}
};

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();

    // Input arriving between frames is reported to the observer with the frame it arrives before;
    // input fed from inside a frame (a component driving the character) is the frame's own work and is
    // not. One observer at a time; an empty function removes it.
    void setInputObserver(std::function<void(const InputEvent&)> observer) { inputObserver_ = std::move(observer); }
    void reportInput(InputEvent e) {
        if (!inputObserver_ || inFrame_) return;
        e.frame = time_.frameCount + 1;
        inputObserver_(e);
    }
    bool inFrame() const { return inFrame_; }

    // Running routines and pending delayed calls, for tests that check nothing is left behind.
    size_t routineCount() const { return routines_.size(); }
    size_t delayedCallCount() const { return invokes_.size(); }

    // Build list.
    void addScene(std::string name, SceneBuilder builder);
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    int buildIndexOf(std::string_view name) const;  // -1 if absent
    const std::string& sceneName(int buildIndex) const;

    // Loads a scene at once (outside any frame), e.g. the first scene or a test fixture.
    bool loadSceneNow(std::string_view name);
    bool loadSceneNow(int buildIndex);
    // Requests, taking effect at the end of the current frame.
    bool requestLoad(int buildIndex);
    SceneLoad requestLoadAsync(int buildIndex);
    // A headless run waits for a load step's work (the navigation bake) in the frame that starts it,
    // so that the virtual clock does not race ahead while the worker runs: the same command reaches
    // each scene at the same frame however busy the machine is. Off: frames go on during the work.
    void setWaitForLoadWork(bool wait) { waitForLoadWork_ = wait; }

    Scene* activeScene() const { return active_.get(); }
    Scene& persistentScene() { return *persistent_; }
    // Where SceneObject::Create puts new objects: the scene being built, else the active one.
    Scene& targetScene();

    // One frame on the engine's clock.
    void tick();
    // For a virtual clock: advance it by `dt` and run one frame; repeat `frames` times.
    void step(double dt = 1.0 / 60.0, int frames = 1);
    VirtualClock* virtualClock() const { return virtualClock_; }
    // The time since the last frame is not counted: the next frame measures from now. Loading or
    // building a scene does this by itself, so a load never comes back as a burst of physics steps;
    // the program calls it after other pauses it knows of (a window hidden, a screenshot written).
    void skipElapsedTime();

    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }

    MainThreadQueue& mainThread() { return mainThread_; }

    // The running engine's system of type T, made at its place in the frame on first use.
    template <class T>
    T& system() {
        if (T* s = findSystem<T>()) return *s;
        return static_cast<T&>(addSystem(typeid(T), T::kPlace, phasesOf<T>(), std::make_unique<T>()));
    }
    template <class T>
    T* findSystem() const {
        // Hot paths ask for a system many times a frame (every input read, every UI rect): the last
        // answer is kept per type, for the engine that gave it. A system lives as long as its engine.
        SystemCache<T>& cache = systemCache_<T>;
        if (cache.engine == serial_) return cache.system;
        auto it = systemIndex_.find(typeid(T));
        if (it == systemIndex_.end()) return nullptr;
        cache = {serial_, static_cast<T*>(it->second)};
        return cache.system;
    }
    // Makes the systems a program uses when it starts, so that none is made in the middle of a frame.
    template <class... T>
    void startSystems() {
        (system<T>(), ...);
    }

    // Every loaded object, persistent scene first. Used by the Find functions and gatherers.
    template <class F>
    void forEachObject(F&& f) const {
        for (Scene* s : {persistent_.get(), active_.get()})
            if (s)
                for (const auto& o : s->objects_)
                    if (!o->destroyQueued_) f(*o);
    }
    // The first object, in forEachObject's order, that `f` says yes to; the walk stops there.
    template <class F>
    SceneObject* firstObject(F&& f) const {
        for (Scene* s : {persistent_.get(), active_.get()})
            if (s)
                for (const auto& o : s->objects_)
                    if (!o->destroyQueued_ && f(*o)) return o.get();
        return nullptr;
    }
    template <class T>
    T* findFirst() const {
        T* found = nullptr;
        firstObject([&](SceneObject& o) {
            if (o.isActiveInTree())
                for (const auto& c : o.components_)
                    if (T* t = componentAs<T>(c.get()); t && c->enabled_ && !c->destroyed_) {
                        found = t;
                        return true;
                    }
            return false;
        });
        return found;
    }
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        forEachObject([&](SceneObject& o) {
            if (o.isActiveInTree())
                for (const auto& c : o.components_)
                    if (T* t = componentAs<T>(c.get()); t && c->enabled_ && !c->destroyed_) out.push_back(t);
        });
        return out;
    }

    // --- used by Component, SceneObject and Object ---
    void componentAdded(Component& c);
    void activeChanged(SceneObject& o);  // after o's isActiveInTree changed (o and its subtree)
    void enabledChanged(Component& c);
    void queueDestroy(Object* object, float delay);
    RoutineHandle startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineHandle h);
    void stopRoutines(const Component& owner);
    void addInvoke(Component& owner, std::string method, std::function<void()> fn, float delay, float repeat);
    void cancelInvokes(const Component& owner, std::optional<std::string_view> method);
    bool isInvoking(const Component& owner, std::string_view method) const;
    void moveToPersistent(SceneObject& root);
    void moveToScene(SceneObject& object, Scene& to);  // with everything under it

private:
    struct SceneEntry {
        std::string name;
        SceneBuilder builder;
    };
    struct RoutineEntry {
        Routine::Handle handle;
        Ref<Component> owner;
        uint64_t id = 0;
        bool running = false;
        bool cancelled = false;
    };
    struct DelayedCall {
        Ref<Component> owner;
        std::string method;
        std::function<void()> fn;
        double due = 0.0;
        float repeat = -1.0f;
    };
    struct DelayedDestroy {
        ObjectId id;
        double due;
    };
    struct PendingAsync {
        int buildIndex;
        std::shared_ptr<SceneLoadState> state;
        std::unique_ptr<Scene> scene;  // built in the first step
        size_t nextStep = 0;
        std::unique_ptr<struct LoadJob> job;
    };

    std::unique_ptr<Scene> build(int buildIndex);
    // Builds the scene, runs its load steps here and now, and makes it the active one.
    void buildNow(int buildIndex);
    void activate(std::unique_ptr<Scene> scene);
    void unloadActive();
    void awakenScene(Scene& scene);
    void awaken(Component& c);
    void callEnable(Component& c);
    void callDisable(Component& c);
    void runPendingStarts();
    // A phase's components in the order they were added. One that cannot run yet (not started, on
    // an inactive object, disabled) leaves its list until it can, and goes back to its place then:
    // a frame touches only what runs, however much of the scene lies switched off.
    struct PhaseEntry {
        Component* component;
        uint64_t order;
    };
    struct PhaseList {
        std::vector<PhaseEntry> entries;
        uint8_t bit;     // this list in ParkedEntry::lists
        bool running = false;
        size_t next = 0, end = 0;  // the pass under way: the next entry and where the pass stops
    };
    struct ParkedEntry {
        uint64_t order;
        uint8_t lists;  // the PhaseLists it left
    };
    template <bool Component::*Wants, void (Component::*Hook)()>
    void runPhase(PhaseList& list);
    void park(PhaseList& list, size_t index);
    void unpark(Component& c);  // c can run: back into the lists it left
    void putBack(PhaseList& list, Component& c, uint64_t order);
    void fixedSteps();
    void resumeRoutines(WaitCondition::Kind phase);
    bool due(const WaitCondition& w, WaitCondition::Kind phase) const;
    void finishRoutine(RoutineEntry& e);
    void runInvokes();
    void endOfFrame();
    void flushDestroys();
    void destroyNow(SceneObject& o);
    void destroyComponentNow(Component& c);
    void compactLists();
    void advanceAsync();

    // Systems, each with its place and the phases it overrides.
    enum Phase : uint8_t { FixedStep = 1, AfterRoutines = 2, AfterLateFrame = 4, SceneUnloaded = 8 };
    struct SystemSlot {
        SystemPlace place;
        uint8_t phases;
        std::unique_ptr<EngineSystem> system;
    };
    template <class T>
    static constexpr uint8_t phasesOf() {
        // A hook that T does not override has EngineSystem's member type.
        return (std::is_same_v<decltype(&T::fixedStep), void (EngineSystem::*)(float)> ? 0 : FixedStep) |
               (std::is_same_v<decltype(&T::afterRoutines), void (EngineSystem::*)(float)> ? 0 : AfterRoutines) |
               (std::is_same_v<decltype(&T::afterLateUpdate), void (EngineSystem::*)(float)> ? 0 : AfterLateFrame) |
               (std::is_same_v<decltype(&T::sceneUnloaded), void (EngineSystem::*)(Scene&)> ? 0 : SceneUnloaded);
    }
    EngineSystem& addSystem(std::type_index type, SystemPlace place, uint8_t phases,
                            std::unique_ptr<EngineSystem> system);
    template <class T>
    struct SystemCache {
        uint64_t engine = 0;  // the serial of the engine that answered; 0: none
        T* system = nullptr;
    };
    template <class T>
    static inline SystemCache<T> systemCache_{};
    uint64_t serial_;  // never the same for two engines of one process
    template <class F>
    void runSystems(Phase phase, F&& call);

    std::unique_ptr<Clock> clock_;
    bool waitForLoadWork_ = false;
    VirtualClock* virtualClock_ = nullptr;
    double lastClock_ = 0.0;
    double startClock_ = 0.0;
    bool firstTick_ = true;
    TimeState time_;
    bool inFrame_ = false;
    std::function<void(const InputEvent&)> inputObserver_;
    double fixedAccumulator_ = 0.0;

    std::vector<SceneEntry> buildList_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    Scene* building_ = nullptr;

    std::vector<Component*> startQueue_;
    PhaseList fixedList_{{}, 1}, updateList_{{}, 2}, lateList_{{}, 4};
    std::unordered_map<const Component*, ParkedEntry> parked_;
    uint64_t nextOrder_ = 0;
    bool listsDirty_ = false;

    std::vector<RoutineEntry> routines_;
    uint64_t nextRoutineId_ = 1;
    std::vector<DelayedCall> invokes_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<ObjectId> destroyQueue_;

    std::optional<int> pendingLoad_;
    std::vector<PendingAsync> asyncLoads_;

    MainThreadQueue mainThread_;
    // In place order. A system may be made during a hook (first use mid-frame): runSystems copes.
    std::vector<SystemSlot> systems_;
    std::unordered_map<std::type_index, EngineSystem*> systemIndex_;
};

}  // namespace mb
