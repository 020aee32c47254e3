#pragma once
// The last successful bake with its input. Every level of the city builds the same scene again, so a
// level start would bake the very mesh it had a moment ago; with a cache it gets that mesh back (the
// same object: its queries give the same answers). Any difference in the input, however small, bakes
// anew: the input is kept whole and compared in full (a compare that stops at the first difference).

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/nav/NavMesh.h"

namespace mb {

class NavBakeCache {
  public:
    // The kept mesh when `input` and `settings` (bake threads apart) equal the kept ones, else a bake
    // (kept when it succeeds).
    // May run on any thread; two bakes at once both bake and the later one is kept.
    NavBakeResult bake(const NavMeshBuilder& input, const NavBuildSettings& settings,
                       NavBakeProgress* progress = nullptr);

    // Forgets the kept mesh and its input (the mesh lives on where it is in use).
    void clear();

    // How many bakes were answered from the cache, and how many baked.
    int reuses() const;
    int bakes() const;

  private:
    mutable std::mutex mutex_;
    NavMeshBuilder input_;
    NavBuildSettings settings_;
    std::shared_ptr<NavMesh> mesh_;
    int reuses_ = 0;
    int bakes_ = 0;
};

}  // namespace mb
