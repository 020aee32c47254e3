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
    ~Impl();
};

// Takes ownership of `nav` (all tiles added); returns null (and frees `nav`) if the query cannot be made.
std::unique_ptr<NavMesh::Impl> MakeNavMeshImpl(dtNavMesh* nav, const NavBuildSettings& settings,
                                               glm::vec3 bmin, glm::vec3 bmax, std::string& error);

// Plans a polygon corridor from (startRef, start) toward (goalRef, goal) with `query`. When the goal
// cannot be reached, goal and goalRef move to the nearest point of everything the search reached (the
// nearest reachable point) and the corridor leads there; `reachable` says which happened. Refs are
// Detour's 32-bit dtPolyRef. False when there is no corridor at all.
bool PlanCorridor(dtNavMeshQuery& query, const dtQueryFilter& filter, unsigned startRef, glm::vec3 start,
                  unsigned& goalRef, glm::vec3& goal, std::vector<unsigned>& corridor, bool& reachable);

}  // namespace mb
