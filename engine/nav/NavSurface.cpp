/*
 * Turns a scene's NavMeshSource objects into a navmesh and hands it to the NavigationSystem. Both
 * ways of baking begin with collect(), which reads the scene into a NavMeshBuilder, and both also
 * keep the finished mesh in mesh_. addBakeStep() defers the bake to the scene's load and goes
 * through the shared bake cache; buildNavMesh() bakes on the calling thread, without the cache.
 */
#include "engine/nav/NavSurface.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavigationSystem.h"

namespace mb {

MB_METHODS(NavSurface, Component) {
    table.add("BuildNavMesh", &NavSurface::buildNavMeshByName);
}

namespace {

// Adds one source as either a quad of ground or a solid box, working from half sizes: size (4, 1,
// 2) gives h = (2, 0.5, 1), so the walkable corners are center + (±2, 0.5, ±1) before the object's
// matrix is applied.
void AddSource(NavMeshBuilder& b, const NavMeshSource& src) {
    const Transform& t = *src.transform();
    glm::vec3 size = src.size;
    if (size.x < 0 || size.y < 0 || size.z < 0) {
        log::get().warn("NavMeshSource '{}': negative size ({}, {}, {}) taken as its magnitude", src.name(),
                        size.x, size.y, size.z);
        size = glm::abs(size);
    }
    const glm::vec3 h = size * 0.5f;
    if (src.walkable) {
        // The top face of the box, in world space (a tilted object gives sloped ground).
        const glm::mat4 m = t.localToWorldMatrix();
        auto corner = [&](float x, float z) {
            return glm::vec3(m * glm::vec4(src.center + glm::vec3(x * h.x, h.y, z * h.z), 1.0f));
        };
        // The corners run round the rim of the face; swapping two neighbours would make the quad
        // cross itself.
        b.addWalkableQuad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
    } else {
        const glm::vec3 centre = t.transformPoint(src.center);
        const glm::vec3 half = glm::abs(t.lossyScale()) * h;  // a mirrored object is still a box
        b.addObstacleBox(centre, half, t.rotation());
    }
}

}  // namespace

NavMeshBuilder NavSurface::collect(const Scene& scene) {
    NavMeshBuilder b;
    for (const auto& o : scene.objects()) {
        if (!o->isActiveInTree()) continue;
        for (const NavMeshSource* src : o->componentsOf<NavMeshSource>())
            if (src->enabled()) AddSource(b, *src);
    }
    return b;
}

// The input and settings are copied here, so changes made to the surface or its sources after this
// call do not reach this bake. The shared Bake record outlives the call and carries the result
// from the first function of the step to the second.
void NavSurface::addBakeStep(Scene& scene) {
    struct Bake {
        NavMeshBuilder input;
        NavBuildSettings settings;
        NavBakeResult result;
    };
    auto bake = std::make_shared<Bake>(Bake{collect(scene), settings, {}});
    // The surface may be destroyed before the load gets to the install; the mesh then still goes
    // to the system, and only mesh_ is skipped.
    Ref<NavSurface> self(this);
    const Scene* owner = &scene;
    // Each level builds the city again: the cache hands back the mesh of an identical input.
    std::shared_ptr<NavBakeCache> cache = Engine::current().system<NavigationSystem>().bakeCache();
    scene.addLoadStep({
        "navmesh",
        [bake, cache](std::atomic<float>& progress) {
            NavBakeProgress p([&progress](float f) { progress.store(f); });
            bake->result = cache->bake(bake->input, bake->settings, &p);
        },
        [bake, self, owner] {
            if (!bake->result) {
                log::get().error("navmesh bake failed: {}; agents will stand still", bake->result.error);
                return;
            }
            if (NavSurface* s = self.get()) s->mesh_ = bake->result.mesh;
            // Passing the owner lets the system hold the mesh back while this scene is still
            // loading.
            Engine::current().system<NavigationSystem>().setMesh(bake->result.mesh, owner);
        },
    });
}

// Gives false without a log line when the component is not in a scene. When the bake itself fails,
// the earlier mesh stays in mesh_ and in the system.
bool NavSurface::buildNavMesh() {
    if (!sceneObject() || !sceneObject()->scene()) return false;
    NavBakeResult r = collect(*sceneObject()->scene()).bake(settings);
    if (!r) {
        log::get().error("navmesh bake failed: {}", r.error);
        return false;
    }
    mesh_ = r.mesh;
    Engine::current().system<NavigationSystem>().setMesh(mesh_, sceneObject()->scene());
    return true;
}

// The form entered in the method table: it takes and returns nothing, so success has to be read
// from navMesh() or the log.
void NavSurface::buildNavMeshByName() {
    buildNavMesh();
}

}  // namespace mb
