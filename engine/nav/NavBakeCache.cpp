/*
 * Hands back the mesh of the last successful bake when input and settings match it, and bakes
 * otherwise. The lock is dropped while a bake runs, so other callers need not wait for it.
 */
#include "engine/nav/NavBakeCache.h"

#include "engine/core/Log.h"

namespace mb {

namespace {

// Settings that bake the same mesh: the number of bake threads changes only how fast.
bool sameMesh(NavBuildSettings a, const NavBuildSettings& b) {
    // `a` is a copy, so levelling the thread count here leaves the caller's settings alone.
    a.threads = b.threads;
    return a == b;
}

}  // namespace

NavBakeResult NavBakeCache::bake(const NavMeshBuilder& input, const NavBuildSettings& settings,
                                 NavBakeProgress* progress) {
    {
        std::lock_guard lock(mutex_);
        if (mesh_ && sameMesh(settings, settings_) && input.sameInput(input_)) {
            ++reuses_;
            std::shared_ptr<NavMesh> mesh = mesh_;
            if (progress) {
                progress->begin(1);
                progress->finish();
            }
            log::get().info(
                "navmesh: same input as the last bake ({} triangles, {} boxes): its mesh is reused",
                input.walkableTriangleCount(), input.obstacleCount());
            return {std::move(mesh), {}};
        }
    }
    NavBakeResult result = input.bake(settings, progress);
    std::lock_guard lock(mutex_);
    ++bakes_;
    // Input, settings and mesh change together under the lock; a failed bake is counted but leaves
    // the earlier three in place.
    if (result) {
        input_ = input;
        settings_ = settings;
        mesh_ = result.mesh;
    }
    return result;
}

void NavBakeCache::clear() {
    std::lock_guard lock(mutex_);
    // The settings can stay: with a null mesh the next lookup misses anyway.
    input_ = {};
    mesh_.reset();
}

int NavBakeCache::reuses() const {
    std::lock_guard lock(mutex_);
    return reuses_;
}

int NavBakeCache::bakes() const {
    std::lock_guard lock(mutex_);
    return bakes_;
}

}  // namespace mb
