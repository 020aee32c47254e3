/*
 * Keeps one mesh and one crowd for the active scene and steps the agents through it each frame. A
 * mesh for a scene that is not active yet is parked in pending_, and settle() installs it once
 * that scene is active; the entry points that depend on the current mesh call settle() first.
 * Replacing the crowd raises generation_, which tells agents to join again.
 */
#include "engine/nav/NavigationSystem.h"

#include <algorithm>
#include <bit>

#include "engine/core/Log.h"
#include "engine/nav/NavAgent.h"

namespace mb {

void NavigationSystem::setMesh(std::shared_ptr<NavMesh> mesh, const Scene* owner) {
    const Scene* active = Engine::exists() ? Engine::current().activeScene() : nullptr;
    if (owner && owner != active) {
        pending_ = std::move(mesh);
        pendingOwner_ = owner;
        return;
    }
    install(std::move(mesh), owner);
}

// Installing null is how the mesh is cleared: no crowd is made, the owner is forgotten, and the
// generation still rises so that agents let go of the old crowd.
void NavigationSystem::install(std::shared_ptr<NavMesh> mesh, const Scene* owner) {
    crowd_.reset();  // before the mesh it holds on to goes
    mesh_ = std::move(mesh);
    owner_ = mesh_ ? owner : nullptr;
    if (mesh_) crowd_ = std::make_unique<NavCrowd>(mesh_, crowdSize());
    lines_.reset();
    ++generation_;
}

// With maxAgents at 256, 10 agents give 256 and 300 give 512. The inner max keeps the count at 1
// or more for an empty list.
int NavigationSystem::crowdSize() const {
    return std::max(maxAgents, static_cast<int>(std::bit_ceil(std::max<size_t>(agents_.size(), 1))));
}

void NavigationSystem::settle() {
    if (pending_ && Engine::exists() && Engine::current().activeScene() == pendingOwner_) {
        install(std::move(pending_), pendingOwner_);
        pending_.reset();
        pendingOwner_ = nullptr;
    }
}

const NavDebugLines& NavigationSystem::debugLines() {
    settle();
    if (!lines_) lines_ = std::make_unique<NavDebugLines>(mesh_ ? mesh_->debugLines() : NavDebugLines{});
    return *lines_;
}

void NavigationSystem::add(NavAgent& agent) {
    agents_.emplace_back(agent);
}

void NavigationSystem::afterRoutines(float dt) {
    settle();
    // Dropping dead references first keeps them out of crowdSize() and lets the loops below use
    // each entry without a null test.
    std::erase_if(agents_, [](const Ref<NavAgent>& a) { return !a; });
    if (!crowd_) return;
    // More agents than the crowd holds (cars and people spawned): a bigger crowd, which they join
    // where they stand, keeping their destinations.
    if (crowdSize() > crowd_->capacity()) {
        crowd_ = std::make_unique<NavCrowd>(mesh_, crowdSize());
        ++generation_;
    }
    for (const Ref<NavAgent>& a : agents_)
        if (a->isLive()) a->beforeStep(*crowd_, generation_);
    crowd_->onFrame(dt);
    // An agent whose generation_ differs has not joined this crowd, so there is nothing of its own
    // to read back.
    for (const Ref<NavAgent>& a : agents_)
        if (a->isLive() && a->generation_ == generation_) a->afterStep(*crowd_, dt);
}

// A scene can own the waiting mesh, the installed one, or both, so the two are checked separately.
void NavigationSystem::sceneUnloaded(Scene& scene) {
    if (pendingOwner_ == &scene) {
        pending_.reset();
        pendingOwner_ = nullptr;
    }
    if (mesh_ && owner_ == &scene) install(nullptr, nullptr);
}

}  // namespace mb
