#pragma once
// The bake of a scene's navmesh. A scene builder adds its walkable ground and obstacles (objects
// with a NavMeshSource), then, last, a NavSurface and its bake step:
//
//     auto* surface = scene.createObject("Navigation")->add<NavSurface>();
//     surface->settings.agentRadius = 0.5f;
//     surface->addBakeStep(scene);
//
// The sources are collected at that call, on the main thread; the bake then runs as a step of the
// scene's load (on a worker thread during an asynchronous load, reporting its progress) and the mesh
// is handed to the NavigationSystem before the scene's first frame.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMesh.h"

namespace mb {

class NavSurface final : public Component {
    MB_COMPONENT(NavSurface)

  public:
    NavBuildSettings settings;

    // The baked mesh, once the bake step has finished (null before, or when the bake failed).
    const std::shared_ptr<NavMesh>& navMesh() const { return mesh_; }

    // Collects the scene's sources now and adds the bake step to the scene's load.
    void addBakeStep(Scene& scene);
    // Collects and bakes on this thread and installs the mesh at once. False (logged) on failure.
    bool buildNavMesh();

    // The walkable faces and obstacle boxes of the enabled sources on active objects of `scene`.
    static NavMeshBuilder collect(const Scene& scene);

  private:
    void buildNavMeshByName();
    std::shared_ptr<NavMesh> mesh_;
};

}  // namespace mb
