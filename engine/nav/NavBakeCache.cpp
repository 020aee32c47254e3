#include "engine/nav/NavBakeCache.h"

#include "engine/core/Log.h"

namespace mb {

NavBakeResult NavBakeCache::bake(const NavMeshBuilder& input, const NavBuildSettings& settings,
                                 NavBakeProgress* progress) {
    const uint64_t hash = input.inputHash();
    {
        std::lock_guard lock(mutex_);
        if (mesh_ && hash == hash_ && settings == settings_ && input.sameInput(input_)) {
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
    if (result) {
        input_ = input;
        settings_ = settings;
        hash_ = hash;
        mesh_ = result.mesh;
    }
    return result;
}

void NavBakeCache::clear() {
    std::lock_guard lock(mutex_);
    input_ = {};
    mesh_.reset();
    hash_ = 0;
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
