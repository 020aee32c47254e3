#pragma once
// The navigation of the running engine: the mesh the active scene walks on, its crowd, and every
// NavAgent. Agents move once a frame after Update, routines and delayed calls (so they follow the
// destinations set in this frame) and before onLateFrame (so cameras see where they went).
// Made on first use by Engine::system<NavigationSystem>().

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/nav/NavBakeCache.h"
#include "engine/nav/NavCrowd.h"
#include "engine/nav/NavMesh.h"

namespace mb {

class NavAgent;

class NavigationSystem final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Navigation;
    // Makes `mesh` the one agents walk on. With an `owner` scene that is not active yet (a load still
    // under way), the mesh waits until that scene becomes active, and is dropped with it when it
    // unloads. Agents move to the new crowd where they stand, keeping their destinations.
    void setMesh(std::shared_ptr<NavMesh> mesh, const Scene* owner = nullptr);
    const std::shared_ptr<NavMesh>& mesh() {
        settle();
        return mesh_;
    }
    NavCrowd* crowd() {
        settle();
        return crowd_.get();
    }
    // Grows with every mesh change; agents compare it to know that their crowd has gone.
    uint64_t generation() {
        settle();
        return generation_;
    }

    // The last bake of this engine's scenes, which a scene built again with the same input gets back.
    // Shared so that a bake step on a worker thread can hold it.
    const std::shared_ptr<NavBakeCache>& bakeCache() const { return bakeCache_; }

    // Navmesh polygon edges for the debug overlay (empty without a mesh); kept until the mesh changes.
    const NavDebugLines& debugLines();

    // The least crowd size. The crowd holds every agent of the scene: one that outgrows it is made
    // again at the next power of two.
    int maxAgents = 256;

    void add(NavAgent& agent);
    void afterRoutines(float dt) override;
    void sceneUnloaded(Scene& scene) override;

  private:
    void settle();  // installs a waiting mesh once its scene is the active one
    void install(std::shared_ptr<NavMesh> mesh, const Scene* owner);
    int crowdSize() const;

    std::shared_ptr<NavMesh> mesh_;
    const Scene* owner_ = nullptr;
    std::unique_ptr<NavCrowd> crowd_;
    std::shared_ptr<NavMesh> pending_;
    const Scene* pendingOwner_ = nullptr;
    uint64_t generation_ = 0;
    std::vector<Ref<NavAgent>> agents_;  // weak: destroyed agents drop out
    std::unique_ptr<NavDebugLines> lines_;
    std::shared_ptr<NavBakeCache> bakeCache_ = std::make_shared<NavBakeCache>();
};

}  // namespace mb
