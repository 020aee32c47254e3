// The frame loop. One frame, in this order (the game relies on it; FrameOrderTest records it):
//   0. callbacks posted from worker threads run (main-thread queue)
//   1. onStart of every component enabled since the last frame (onWake/onActivate already ran)
//   2. fixed steps of 0.02 s of game time: every onPhysicsStep, then each system's fixed step
//      (physics and its trigger/collision events, then the cars), then routines waiting for the
//      fixed step
//   3. onFrame of every enabled component on an active object
//   4. timed routines and delayed calls that are due; then systems (navigation agents, animators
//      and their events)
//   5. onLateFrame, then systems (sound, debug outlines)
//   6. render (the desktop program, after tick() returns)
//   7. end of frame: pending destroys, then a pending direct scene load, then asynchronous loads
//      advance one step
// Wherever systems run, they run in the order of their SystemPlace, not in the order they were made.
#include "engine/core/Engine.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <thread>

namespace mb {

namespace {
Engine* g_current = nullptr;
uint64_t g_engines = 0;  // engines made so far: each engine's serial
constexpr int kMaxFixedStepsPerFrame = 17;  // enough for the clamped 1/3 s frame at 0.02 s
// Delays and frame durations are floats, so "0.3 s after now" and "three frames of 0.1 s" differ
// in the last float digits; a delay counts as reached within this (far below any frame).
constexpr double kDueSlack = 1e-5;
}  // namespace

struct LoadJob {
    std::thread thread;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> done{false};
    ~LoadJob() {
        if (thread.joinable()) thread.join();
    }
};

Engine::Engine(std::unique_ptr<Clock> clock) : serial_(++g_engines), clock_(std::move(clock)) {
    if (g_current) log::warn("a second engine replaces the running one");
    g_current = this;
    virtualClock_ = dynamic_cast<VirtualClock*>(clock_.get());
    lastClock_ = startClock_ = clock_->now();
    persistent_ = std::make_unique<Scene>("KeptAcrossLoads", -1);
    persistent_->loaded_ = true;
    active_ = std::make_unique<Scene>("Untitled", -1);
    active_->loaded_ = true;
}

Engine::~Engine() {
    // A load still in progress: wait for its worker, then tear its half-built scene down so that
    // the frame lists hold no pointer into it when it is freed.
    for (PendingAsync& p : asyncLoads_) {
        p.job.reset();  // joins
        if (p.scene)
            for (const auto& o : p.scene->objects_) destroyNow(*o);
    }
    compactLists();
    asyncLoads_.clear();
    unloadActive();
    for (auto& o : persistent_->objects_)
        if (!o->transform_.parent_) destroyNow(*o);
    compactLists();
    persistent_->objects_.clear();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    systems_.clear();
    if (g_current == this) g_current = nullptr;
}

Engine& Engine::current() {
    assert(g_current && "no engine is running: create an mb::Engine before making scene objects");
    return *g_current;
}
bool Engine::exists() { return g_current != nullptr; }

// ---------------------------------------------------------------- systems

EngineSystem& Engine::addSystem(std::type_index type, SystemPlace place, uint8_t phases,
                                std::unique_ptr<EngineSystem> system) {
    EngineSystem& made = *system;
    auto at = std::upper_bound(systems_.begin(), systems_.end(), place,
                               [](SystemPlace p, const SystemSlot& slot) { return p < slot.place; });
    systems_.insert(at, SystemSlot{place, phases, std::move(system)});
    systemIndex_[type] = &made;
    return made;
}

template <class F>
void Engine::runSystems(Phase phase, F&& call) {
    for (size_t i = 0; i < systems_.size(); ++i) {
        if (!(systems_[i].phases & phase)) continue;
        EngineSystem* running = systems_[i].system.get();
        call(*running);
        // A system made during the call (first use inside a hook) may stand before this one: carry
        // on after this one, so that none runs twice and the new one waits for the next time.
        if (systems_[i].system.get() != running)
            for (size_t k = 0; k < systems_.size(); ++k)
                if (systems_[k].system.get() == running) i = k;
    }
}

// ---------------------------------------------------------------- build list and loads

void Engine::addScene(std::string name, SceneBuilder builder) {
    buildList_.push_back({std::move(name), std::move(builder)});
}

int Engine::buildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& Engine::sceneName(int buildIndex) const {
    static const std::string none;
    if (buildIndex < 0 || buildIndex >= sceneCount()) return none;
    return buildList_[static_cast<size_t>(buildIndex)].name;
}

Scene& Engine::targetScene() { return building_ ? *building_ : *active_; }

std::unique_ptr<Scene> Engine::build(int buildIndex) {
    const SceneEntry& entry = buildList_[static_cast<size_t>(buildIndex)];
    auto scene = std::make_unique<Scene>(entry.name, buildIndex);
    Scene* outer = building_;
    building_ = scene.get();
    try {
        entry.builder(*scene);
    } catch (...) {
        building_ = outer;
        throw;
    }
    building_ = outer;
    skipElapsedTime();  // building a scene is not game time
    return scene;
}

bool Engine::loadSceneNow(std::string_view name) {
    int index = buildIndexOf(name);
    if (index < 0) {
        log::error("scene '{}' is not in the build list", name);
        return false;
    }
    return loadSceneNow(index);
}

bool Engine::loadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("no scene at build position {} (the build list has {})", buildIndex, sceneCount());
        return false;
    }
    buildNow(buildIndex);
    return true;
}

void Engine::buildNow(int buildIndex) {
    auto scene = build(buildIndex);
    for (LoadStep& step : scene->loadSteps_) {
        std::atomic<float> progress{0.0f};
        if (step.work) step.work(progress);
        if (step.finish) step.finish();
    }
    activate(std::move(scene));
}

bool Engine::requestLoad(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("no scene at build position {} (the build list has {})", buildIndex, sceneCount());
        return false;
    }
    pendingLoad_ = buildIndex;
    return true;
}

SceneLoad Engine::requestLoadAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("no scene at build position {} (the build list has {})", buildIndex, sceneCount());
        return {};
    }
    PendingAsync p;
    p.buildIndex = buildIndex;
    p.state = std::make_shared<SceneLoadState>();
    asyncLoads_.push_back(std::move(p));
    return SceneLoad(asyncLoads_.back().state);
}

void Engine::advanceAsync() {
    if (asyncLoads_.empty()) return;
    // One load at a time, in request order; each call advances it by at most one step.
    PendingAsync& p = asyncLoads_.front();
    if (!p.scene) {
        p.scene = build(p.buildIndex);
    } else if (p.nextStep < p.scene->loadSteps_.size()) {
        LoadStep& step = p.scene->loadSteps_[p.nextStep];
        if (!p.job) {
            p.job = std::make_unique<LoadJob>();
            LoadJob* job = p.job.get();
            if (step.work) {
                auto work = step.work;
                job->thread = std::thread([job, work] {
                    work(job->progress);
                    job->done = true;
                });
                if (waitForLoadWork_) job->thread.join();
            } else {
                job->done = true;
            }
        } else if (p.job->done) {
            p.job.reset();  // joins
            if (step.finish) step.finish();
            skipElapsedTime();
            ++p.nextStep;
        }
    } else if (p.state->allowActivation) {
        auto state = p.state;
        auto scene = std::move(p.scene);
        asyncLoads_.erase(asyncLoads_.begin());
        activate(std::move(scene));
        state->progress = 1.0f;
        state->isDone = true;
        return;
    }
    // Building counts as one step; activation waits at 0.9 as a loader's bar expects.
    const float total = static_cast<float>((p.scene ? p.scene->loadSteps_.size() : 0) + 1);
    float done = p.scene ? 1.0f + static_cast<float>(p.nextStep) : 0.0f;
    if (p.job) done += std::clamp(p.job->progress.load(), 0.0f, 1.0f);
    p.state->progress = std::max(p.state->progress, 0.9f * done / total);
}

void Engine::unloadActive() {
    if (!active_) return;
    Scene& old = *active_;
    for (size_t i = 0; i < old.objects_.size(); ++i) {
        SceneObject& o = *old.objects_[i];
        if (!o.transform_.parent_) destroyNow(o);
    }
    runSystems(SceneUnloaded, [&](EngineSystem& s) { s.sceneUnloaded(old); });
    compactLists();
    old.objects_.clear();
    active_.reset();
}

void Engine::activate(std::unique_ptr<Scene> scene) {
    unloadActive();
    active_ = std::move(scene);
    active_->loaded_ = true;
    awakenScene(*active_);
    // What the scene destroyed while waking (a second singleton destroys its own object) goes now,
    // so it never starts: the frame's own destroy pass ran before the load.
    flushDestroys();
    skipElapsedTime();
}

void Engine::skipElapsedTime() {
    lastClock_ = clock_->now();
}

void Engine::awakenScene(Scene& scene) {
    // Every onWake and onActivate of the new scene, in creation order, before any of its Starts.
    // Walk a copy: an onWake that marks its object to survive loads moves it and its children out
    // of this scene's list, and they (and the objects after them) must still wake. Destruction is
    // queued, so every pointer stays valid through the walk.
    std::vector<SceneObject*> objects;
    objects.reserve(scene.objects_.size());
    for (const auto& o : scene.objects_) objects.push_back(o.get());
    for (SceneObject* o : objects) {
        if (!o->activeInTree_ || o->destroyQueued_) continue;
        for (size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            if (!c->awoken_) awaken(*c);
        }
    }
}

void Engine::moveToPersistent(SceneObject& root) { moveToScene(root, *persistent_); }

void Engine::moveToScene(SceneObject& root, Scene& to) {
    Scene* from = root.scene_;
    if (from == &to) return;
    std::vector<SceneObject*> subtree;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        subtree.push_back(o);
        for (Transform* c : o->transform_.children_) stack.push_back(c->sceneObject_);
    }
    for (SceneObject* o : subtree) {
        auto it = std::find_if(from->objects_.begin(), from->objects_.end(),
                               [o](const auto& p) { return p.get() == o; });
        if (it == from->objects_.end()) continue;
        to.objects_.push_back(std::move(*it));
        from->objects_.erase(it);
        o->scene_ = &to;
    }
    // An object marked during its scene's build wakes with that scene; mark its components so.
    if (!from->loaded_ && to.loaded_)
        for (SceneObject* o : subtree)
            for (auto& c : o->components_)
                if (!c->awoken_ && o->activeInTree_) awaken(*c);
}

// ---------------------------------------------------------------- component lifecycle

void Engine::componentAdded(Component& c) {
    const uint64_t order = nextOrder_++;
    for (PhaseList* list : {&fixedList_, &updateList_, &lateList_}) list->entries.push_back({&c, order});
    SceneObject* o = c.sceneObject_;
    if (o->scene_->loaded_ && o->activeInTree_) awaken(c);
}

void Engine::awaken(Component& c) {
    c.awoken_ = true;
    c.onWake();
    if (c.enabled_ && c.sceneObject_->activeInTree_ && !c.sceneObject_->destroyQueued_) callEnable(c);
}

void Engine::callEnable(Component& c) {
    if (c.enabledCalled_) return;
    c.enabledCalled_ = true;
    if (c.started_) unpark(c);
    c.onActivate();
    if (!c.started_) startQueue_.push_back(&c);
}

void Engine::callDisable(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    c.onDeactivate();
}

void Engine::activeChanged(SceneObject& o) {
    if (!o.scene_->loaded_) return;  // the scene's activation wakes it
    for (size_t k = 0; k < o.components_.size(); ++k) {
        Component& c = *o.components_[k];
        if (c.destroyed_) continue;
        if (o.activeInTree_) {
            if (!c.awoken_)
                awaken(c);
            else if (c.enabled_)
                callEnable(c);
        } else {
            callDisable(c);
            stopRoutines(c);  // deactivation ends a component's routines
        }
    }
}

void Engine::enabledChanged(Component& c) {
    if (!c.awoken_ || !c.sceneObject_->activeInTree_ || c.destroyed_) return;
    if (c.enabled_)
        callEnable(c);
    else
        callDisable(c);
}

void Engine::runPendingStarts() {
    // Starts may enable more components; those start in the same pass.
    for (int pass = 0; pass < 8 && !startQueue_.empty(); ++pass) {
        std::vector<Component*> queue;
        queue.swap(startQueue_);
        for (Component* c : queue) {
            if (c->destroyed_ || c->started_ || !c->enabledCalled_) continue;
            c->started_ = true;
            unpark(*c);
            c->onStart();
        }
    }
}

// ---------------------------------------------------------------- the frame

void Engine::step(double dt, int frames) {
    assert(virtualClock_ && "Engine::step needs a virtual clock");
    for (int i = 0; i < frames; ++i) {
        virtualClock_->advance(dt);
        tick();
    }
}

// One phase's hook on every started, enabled component of its list. The length is read first, so a
// component added during the phase waits for the next frame; one that no longer wants the phase
// leaves a hole that the end of the frame sweeps out, and so does one that cannot run now (parked
// until it can). A component that can run again during the pass takes its place back: it runs in
// this pass if its place is still ahead, as it would have had it stayed.
template <bool Component::*Wants, void (Component::*Hook)()>
void Engine::runPhase(PhaseList& list) {
    list.running = true;
    list.end = list.entries.size();
    for (list.next = 0; list.next < list.end;) {
        const size_t i = list.next++;
        Component* c = list.entries[i].component;
        if (!c) continue;
        if (!(c->*Wants) || c->destroyed_) {
            list.entries[i].component = nullptr;
            listsDirty_ = true;
        } else if (c->started_ && c->enabledCalled_) {
            (c->*Hook)();
        } else {
            park(list, i);
        }
    }
    list.running = false;
}

void Engine::park(PhaseList& list, size_t index) {
    PhaseEntry& e = list.entries[index];
    ParkedEntry& p = parked_.try_emplace(e.component, ParkedEntry{e.order, 0}).first->second;
    p.lists |= list.bit;
    e.component = nullptr;
    listsDirty_ = true;
}

void Engine::unpark(Component& c) {
    if (parked_.empty()) return;
    auto it = parked_.find(&c);
    if (it == parked_.end()) return;
    const ParkedEntry p = it->second;
    parked_.erase(it);
    for (PhaseList* list : {&fixedList_, &updateList_, &lateList_})
        if (p.lists & list->bit) putBack(*list, c, p.order);
}

void Engine::putBack(PhaseList& list, Component& c, uint64_t order) {
    auto at = std::lower_bound(list.entries.begin(), list.entries.end(), order,
                               [](const PhaseEntry& e, uint64_t o) { return e.order < o; });
    if (at != list.entries.end() && at->order == order) {
        at->component = &c;  // its hole is still there (parked in this frame)
        return;
    }
    const size_t index = static_cast<size_t>(at - list.entries.begin());
    list.entries.insert(at, PhaseEntry{&c, order});
    if (!list.running) return;
    // The pass under way keeps its place; the entry was in the list when the pass began.
    if (index < list.next) ++list.next;
    ++list.end;
}

void Engine::tick() {
    const double now = clock_->now();
    const double raw = std::max(0.0, now - lastClock_);
    lastClock_ = now;
    time_.realTimeSinceStart = now - startClock_;
    const float clamped = static_cast<float>(std::min(raw, static_cast<double>(time_.longestFrame)));
    time_.realFrameDuration = clamped;
    time_.realTime += clamped;
    time_.frameDuration = clamped * time_.timeScale;
    time_.time += time_.frameDuration;
    ++time_.frameCount;
    inFrame_ = true;

    mainThread_.drain();
    runPendingStarts();
    fixedSteps();
    runPendingStarts();

    runPhase<&Component::wantsFrame_, &Component::onFrame>(updateList_);

    resumeRoutines(WaitCondition::Kind::NextFrame);
    runInvokes();
    runSystems(AfterRoutines, [&](EngineSystem& s) { s.afterRoutines(time_.frameDuration); });

    runPhase<&Component::wantsLateFrame_, &Component::onLateFrame>(lateList_);
    runSystems(AfterLateFrame, [&](EngineSystem& s) { s.afterLateUpdate(time_.frameDuration); });

    endOfFrame();
    inFrame_ = false;
}

void Engine::fixedSteps() {
    const float dt = time_.physicsStepDuration;
    fixedAccumulator_ += time_.frameDuration;
    int steps = 0;
    while (fixedAccumulator_ + 1e-7 >= dt && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= dt;
        ++steps;
        time_.physicsTime += dt;
        time_.inPhysicsStep = true;
        runPhase<&Component::wantsPhysicsStep_, &Component::onPhysicsStep>(fixedList_);
        runSystems(FixedStep, [&](EngineSystem& s) { s.fixedStep(dt); });
        resumeRoutines(WaitCondition::Kind::FixedStep);
        time_.inPhysicsStep = false;
    }
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = std::min(fixedAccumulator_, static_cast<double>(dt));
    time_.physicsBlend = static_cast<float>(std::clamp(fixedAccumulator_ / dt, 0.0, 1.0));
}

void Engine::endOfFrame() {
    flushDestroys();
    if (pendingLoad_) {
        int index = *pendingLoad_;
        pendingLoad_.reset();
        buildNow(index);
    }
    advanceAsync();
    if (listsDirty_) compactLists();
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner.sceneObject_ || !owner.sceneObject_->activeInTree_ || owner.destroyed_) {
        log::warn("a routine of '{}' cannot start: its object is inactive", owner.name());
        h.destroy();
        return {};
    }
    const uint64_t id = nextRoutineId_++;
    routines_.push_back({h, Ref<Component>(owner), id, true, false});
    const size_t index = routines_.size() - 1;
    h.resume();  // runs up to its first wait, as a routine does when started
    RoutineEntry& e = routines_[index];
    e.running = false;
    if (h.done() || e.cancelled) finishRoutine(e);
    return RoutineHandle{id};
}

void Engine::finishRoutine(RoutineEntry& e) {
    if (e.handle) e.handle.destroy();
    e.handle = {};
}

void Engine::stopRoutine(RoutineHandle h) {
    for (auto& e : routines_)
        if (e.id == h.id && e.handle) {
            if (e.running)
                e.cancelled = true;
            else
                finishRoutine(e);
        }
}

void Engine::stopRoutines(const Component& owner) {
    for (auto& e : routines_) {
        if (!e.handle || e.owner.get() != &owner) continue;
        if (e.running)
            e.cancelled = true;
        else
            finishRoutine(e);
    }
}

bool Engine::due(const WaitCondition& w, WaitCondition::Kind phase) const {
    using K = WaitCondition::Kind;
    if (phase == K::FixedStep) return w.kind == K::FixedStep;
    if (w.kind == K::FixedStep) return false;
    if (time_.frameCount <= w.frame) return false;  // never in the frame the wait began
    switch (w.kind) {
        case K::NextFrame: return true;
        case K::GameTime: return time_.time + kDueSlack >= w.until;
        case K::RealTime: return time_.realTime + kDueSlack >= w.until;
        case K::Async: return !w.operation || w.operation->isDone;
        case K::Routine:
            return std::none_of(routines_.begin(), routines_.end(),
                                [&](const RoutineEntry& e) { return e.id == w.routine && e.handle; });
        case K::FixedStep: return false;
    }
    return false;
}

void Engine::resumeRoutines(WaitCondition::Kind phase) {
    for (size_t i = 0, n = routines_.size(); i < n; ++i) {
        RoutineEntry* e = &routines_[i];
        if (!e->handle || e->cancelled) continue;
        if (!due(e->handle.promise().wait, phase)) continue;
        if (!e->owner) {
            finishRoutine(*e);
            continue;
        }
        Routine::Handle h = e->handle;
        e->running = true;
        h.resume();
        e = &routines_[i];  // the vector may have grown while it ran
        e->running = false;
        if (h.done() || e->cancelled) finishRoutine(*e);
    }
    std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& ex) {
        log::error("a routine ended with an error: {}", ex.what());
    } catch (...) {
        log::error("a routine ended with an unknown error");
    }
}

std::suspend_always Routine::promise_type::await_transform(const SceneLoad& op) {
    wait = detail::makeWait(WaitCondition::Kind::Async, 0.0);
    wait.operation = op.state();
    return {};
}

namespace detail {
WaitCondition makeWait(WaitCondition::Kind kind, double seconds) {
    WaitCondition w;
    w.kind = kind;
    if (!g_current) return w;
    const TimeState& t = g_current->time();
    w.frame = t.frameCount;
    if (!(seconds >= 0.0)) seconds = 0.0;  // negative or NaN waits resume on the next frame
    if (kind == WaitCondition::Kind::GameTime) w.until = t.time + seconds;
    if (kind == WaitCondition::Kind::RealTime) w.until = t.realTime + seconds;
    return w;
}
}  // namespace detail

// ---------------------------------------------------------------- delayed calls

void Engine::addInvoke(Component& owner, std::string method, std::function<void()> fn, float delay, float repeat) {
    if (!(delay >= 0.0f)) delay = 0.0f;
    invokes_.push_back({Ref<Component>(owner), std::move(method), std::move(fn), time_.time + delay, repeat});
}

void Engine::cancelInvokes(const Component& owner, std::optional<std::string_view> method) {
    for (auto& e : invokes_)
        if (e.owner.get() == &owner && (!method || e.method == *method)) e.owner.reset();
}

bool Engine::isInvoking(const Component& owner, std::string_view method) const {
    return std::any_of(invokes_.begin(), invokes_.end(),
                       [&](const DelayedCall& e) { return e.owner.get() == &owner && e.method == method; });
}

void Engine::runInvokes() {
    for (size_t i = 0, n = invokes_.size(); i < n; ++i) {
        if (!invokes_[i].owner || time_.time + kDueSlack < invokes_[i].due) continue;
        Component* owner = invokes_[i].owner.get();
        std::string method = invokes_[i].method;
        std::function<void()> fn = invokes_[i].fn;
        if (invokes_[i].repeat > 0.0f)
            invokes_[i].due += invokes_[i].repeat;
        else
            invokes_[i].owner.reset();
        if (fn)
            fn();
        else
            owner->callByName(method);
    }
    std::erase_if(invokes_, [](const DelayedCall& e) { return !e.owner; });
}

// ---------------------------------------------------------------- destruction

void Engine::queueDestroy(Object* object, float delay) {
    if (!object) return;
    if (delay > 0.0f)
        delayedDestroys_.push_back({object->id(), time_.time + delay});
    else
        destroyQueue_.push_back(object->id());
}

void Engine::destroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    parked_.erase(&c);
    callDisable(c);
    stopRoutines(c);
    cancelInvokes(c, std::nullopt);
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
}

void Engine::destroyNow(SceneObject& o) {
    if (o.destroyQueued_) return;
    o.destroyQueued_ = true;
    for (size_t k = 0; k < o.components_.size(); ++k) destroyComponentNow(*o.components_[k]);
    std::vector<Transform*> children = o.transform_.children_;
    for (Transform* child : children) destroyNow(*child->sceneObject_);
}

void Engine::flushDestroys() {
    for (auto& d : delayedDestroys_)
        if (time_.time + kDueSlack >= d.due) {
            destroyQueue_.push_back(d.id);
            d.due = -1.0;
        }
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return d.due < 0.0; });
    if (destroyQueue_.empty()) return;

    // onDestroy handlers may destroy more; keep going until nothing new is queued.
    std::vector<SceneObject*> roots;
    while (!destroyQueue_.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(destroyQueue_);
        for (ObjectId id : batch) {
            Object* obj = detail::lookup(id);
            if (auto* go = dynamic_cast<SceneObject*>(obj)) {
                if (!go->destroyQueued_) {
                    destroyNow(*go);
                    roots.push_back(go);
                }
            } else if (auto* c = dynamic_cast<Component*>(obj)) {
                destroyComponentNow(*c);
            }
        }
    }
    compactLists();
    for (SceneObject* root : roots) {
        if (root->transform_.parent_ && !root->transform_.parent_->sceneObject_->destroyQueued_)
            std::erase(root->transform_.parent_->children_, &root->transform_);
    }
    for (Scene* s : {persistent_.get(), active_.get()}) {
        if (!s) continue;
        std::erase_if(s->objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroyQueued_; });
        for (auto& o : s->objects_)
            std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    }
}

void Engine::compactLists() {
    auto gone = [](Component* c) { return c == nullptr || c->destroyed_; };
    std::erase_if(fixedList_.entries,
                  [&](const PhaseEntry& e) { return gone(e.component) || !e.component->wantsPhysicsStep_; });
    std::erase_if(updateList_.entries,
                  [&](const PhaseEntry& e) { return gone(e.component) || !e.component->wantsFrame_; });
    std::erase_if(lateList_.entries,
                  [&](const PhaseEntry& e) { return gone(e.component) || !e.component->wantsLateFrame_; });
    std::erase_if(startQueue_, gone);
    listsDirty_ = false;
}

// ---------------------------------------------------------------- static facades

void Object::destroy(Object* object, float delay) {
    if (object && g_current) g_current->queueDestroy(object, delay);
}

void Scenes::load(std::string_view name) {
    Engine& e = Engine::current();
    int index = e.buildIndexOf(name);
    if (index < 0)
        log::error("scene '{}' is not in the build list", name);
    else
        e.requestLoad(index);
}
void Scenes::load(int buildIndex) { Engine::current().requestLoad(buildIndex); }
SceneLoad Scenes::loadAsync(std::string_view name) {
    Engine& e = Engine::current();
    int index = e.buildIndexOf(name);
    if (index < 0) {
        log::error("scene '{}' is not in the build list", name);
        return {};
    }
    return e.requestLoadAsync(index);
}
SceneLoad Scenes::loadAsync(int buildIndex) { return Engine::current().requestLoadAsync(buildIndex); }
SceneInfo Scenes::active() {
    Scene* s = Engine::current().activeScene();
    return s ? SceneInfo{s->name(), s->buildIndex()} : SceneInfo{};
}
int Scenes::count() { return Engine::current().sceneCount(); }

float Time::frameDuration() {
    const TimeState& t = Engine::current().time();
    return t.inPhysicsStep ? t.physicsStepDuration : t.frameDuration;
}
float Time::realFrameDuration() { return Engine::current().time().realFrameDuration; }
float Time::physicsStepDuration() { return Engine::current().time().physicsStepDuration; }
double Time::time() { return Engine::current().time().time; }
double Time::realTime() { return Engine::current().time().realTime; }
double Time::realTimeSinceStart() { return Engine::current().time().realTimeSinceStart; }
float Time::timeScale() { return Engine::current().time().timeScale; }
void Time::setTimeScale(float scale) {
    if (!(scale >= 0.0f) || !std::isfinite(scale)) {
        log::warn("time scale {} refused: it must be a finite number of at least 0", scale);
        return;
    }
    Engine::current().time().timeScale = scale;
}
uint64_t Time::frameCount() { return Engine::current().time().frameCount; }

}  // namespace mb
