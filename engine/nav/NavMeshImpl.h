#pragma once

// Internal to engine/nav: what a baked NavMesh holds. Detour types are only named here, so that this
// header (unlike the .cpp files) needs no Recast/Detour include.

#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/nav/NavMesh.h"

class dtNavMeshQuery;
class dtQueryFilter;

namespace mb {

struct NavMesh::Impl {
    dtNavMesh* nav = nullptr;         // owned; freed with dtFreeNavMesh
    dtNavMeshQuery* query = nullptr;  // owned; scratch for queries on the owner thread
    dtQueryFilter* filter = nullptr;  // owned
    NavBuildSettings settings;
    glm::vec3 bmin{0.0f};
    glm::vec3 bmax{0.0f};
    int tileCount = 0;
    int polyCount = 0;
    std::vector<std::vector<int>> islands;  // [tile index][polygon index]
    ~Impl();
};

// Takes ownership of `nav` (all tiles added); returns null (and frees `nav`) if the query cannot be made.
std::unique_ptr<NavMesh::Impl> MakeNavMeshImpl(dtNavMesh* nav, const NavBuildSettings& settings,
                                               glm::vec3 bmin, glm::vec3 bmax, std::string& error);

// Islands: polygons joined by links share an island number, so "can I get there at all?" is a
// lookup. Refs are Detour's 32-bit dtPolyRef.
int islandOf(const NavMesh::Impl& mesh, unsigned ref);
// The point of `island` nearest to p, at any distance (0 when the island is empty or unknown).
unsigned NearestOnIsland(const NavMesh::Impl& mesh, const dtNavMeshQuery& query, int island, glm::vec3 p,
                         glm::vec3& out);

}  // namespace mb
