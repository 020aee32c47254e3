// Queries on a baked navmesh, through one dtNavMeshQuery owned by the mesh (not thread-safe: the
// query keeps its search nodes between calls).

#include "engine/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include <glm/glm.hpp>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshImpl.h"

namespace mb {

namespace {

constexpr int kQueryNodes = 65535;  // Detour's limit: enough for a path across a whole city
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxStraightPath = 512;

// islandOf and NearestOnIsland pass polygon refs as plain unsigned, so a 64-bit dtPolyRef would
// not fit their signatures.
static_assert(std::is_same_v<dtPolyRef, unsigned>, "32-bit poly refs: do not define DT_POLYREF64");

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void LabelIslands(NavMesh::Impl& m);

// Nearest polygon around p; with `anywhere` the search box grows until it holds the whole mesh.
dtPolyRef Nearest(const NavMesh::Impl& m, glm::vec3 p, glm::vec3 halfExtents, bool anywhere, glm::vec3& out) {
    // With a NaN in p, reach would be NaN too, the test that ends the loop would never hold, and
    // an `anywhere` search could run for ever.
    if (!Finite(p) || !Finite(halfExtents)) return 0;
    // The farther mesh bound on each axis, so a box this large around p covers the mesh. With p.x
    // = 10 and bounds 0 to 100, reach.x is 90: a half extent of 2 grows to 8, 32 and then 128
    // before the search gives up.
    const glm::vec3 reach = glm::max(glm::abs(p - m.bmin), glm::abs(p - m.bmax));
    // Growth is by multiplication, so a caller that passes `anywhere` must give half extents above
    // zero.
    for (glm::vec3 ext = halfExtents;; ext *= 4.0f) {
        dtPolyRef ref = 0;
        float pt[3];
        // Detour also reports success when the box holds no polygon; ref is 0 then, hence both
        // tests.
        if (dtStatusSucceed(m.query->findNearestPoly(&p.x, &ext.x, m.filter, &ref, pt)) && ref) {
            out = {pt[0], pt[1], pt[2]};
            return ref;
        }
        if (!anywhere || glm::all(glm::greaterThanEqual(ext, reach))) return 0;
    }
}

}  // namespace

// Impl owns the query, the mesh and the filter. Detour's free functions accept null, so an Impl
// whose query was never allocated can be destroyed too.
NavMesh::Impl::~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
    delete filter;
}

// Takes ownership of nav at once: if the query cannot be made, the half-built Impl frees the mesh
// on return, so the caller must not free it again.
std::unique_ptr<NavMesh::Impl> MakeNavMeshImpl(dtNavMesh* nav, const NavBuildSettings& settings,
                                               glm::vec3 bmin, glm::vec3 bmax, std::string& error) {
    auto impl = std::make_unique<NavMesh::Impl>();
    impl->nav = nav;
    impl->settings = settings;
    impl->bmin = bmin;
    impl->bmax = bmax;
    impl->filter = new dtQueryFilter();
    impl->query = dtAllocNavMeshQuery();
    if (!impl->query || dtStatusFailed(impl->query->init(nav, kQueryNodes))) {
        error = "Detour could not create a navmesh query";
        return nullptr;
    }
    // Detour makes getTile(int) public only in its const form, so the tiles are read through a
    // const reference.
    const dtNavMesh& constNav = *nav;
    for (int i = 0; i < constNav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = constNav.getTile(i);
        // getMaxTiles() counts slots, not tiles; an unused slot has no header.
        if (!tile || !tile->header) continue;
        ++impl->tileCount;
        impl->polyCount += tile->header->polyCount;
    }
    LabelIslands(*impl);
    return impl;
}

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NavMesh::~NavMesh() = default;

float NavPath::length() const {
    float len = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i) len += glm::distance(corners[i - 1], corners[i]);
    return len;
}

// Looks once, in a box that does not grow; a negative half extent counts as its positive size.
std::optional<glm::vec3> NavMesh::NearestPoint(glm::vec3 p, glm::vec3 searchHalfExtents) const {
    glm::vec3 out;
    const glm::vec3 ext = glm::abs(searchHalfExtents);
    if (!Nearest(*impl_, p, ext, false, out)) return std::nullopt;
    // Detour looks at every polygon whose bounds touch the box; its nearest point may lie outside it.
    if (glm::any(glm::greaterThan(glm::abs(out - p), ext + 1e-3f))) return std::nullopt;
    return out;
}

// Starts with a small box so that a nearby mesh is found cheaply. Empty for a non-finite p, or
// when no polygon passes the filter.
std::optional<glm::vec3> NavMesh::nearestPointAnywhere(glm::vec3 p) const {
    glm::vec3 out;
    if (Nearest(*impl_, p, {2.0f, 4.0f, 2.0f}, true, out)) return out;
    return std::nullopt;
}

// Returns -1 for a ref outside the label table. The salt is not checked, and a ref of 0 decodes to
// tile 0, polygon 0, so callers must rule out a null ref first.
int islandOf(const NavMesh::Impl& m, unsigned ref) {
    unsigned salt = 0, tile = 0, poly = 0;
    m.nav->decodePolyId(ref, salt, tile, poly);
    if (tile >= m.islands.size() || poly >= m.islands[tile].size()) return -1;
    return m.islands[tile][poly];
}

namespace {

// Labels islands by union-find over the polygons' links (within and across tiles).
void LabelIslands(NavMesh::Impl& m) {
    const dtNavMesh& nav = *m.nav;
    // Gives each polygon of the mesh one running index: base of its tile plus its number there.
    // Tiles with 10, 0 and 7 polygons get bases 0, 10 and 10, so polygon 3 of the last one is
    // index 13 of 17.
    std::vector<int> base(static_cast<std::size_t>(nav.getMaxTiles()), 0);
    int total = 0;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        base[static_cast<std::size_t>(i)] = total;
        const dtMeshTile* tile = nav.getTile(i);
        if (tile && tile->header) total += tile->header->polyCount;
    }
    std::vector<int> parent(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) parent[static_cast<std::size_t>(i)] = i;
    // Finds the root of a set, pointing each visited entry at its grandparent on the way, which
    // keeps later walks short.
    auto find = [&](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            parent[static_cast<std::size_t>(x)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
            x = parent[static_cast<std::size_t>(x)];
        }
        return x;
    };
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            for (unsigned k = tile->polys[p].firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
                unsigned salt = 0, t = 0, q = 0;
                nav.decodePolyId(tile->links[k].ref, salt, t, q);
                const int a = find(base[static_cast<std::size_t>(i)] + p);
                const int b = find(base[t] + static_cast<int>(q));
                // Hangs the root of one set under the root of the other; if they are already
                // joined, a equals b and nothing changes. The direction of the link plays no part.
                parent[static_cast<std::size_t>(a)] = b;
            }
        }
    }
    // Labels are read out only after every link is joined, because a root can still be hung under
    // another until then. A label is its root's index, so only equality between labels means
    // anything.
    m.islands.assign(static_cast<std::size_t>(nav.getMaxTiles()), {});
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        if (!tile || !tile->header) continue;
        auto& labels = m.islands[static_cast<std::size_t>(i)];
        labels.resize(static_cast<std::size_t>(tile->header->polyCount));
        for (int p = 0; p < tile->header->polyCount; ++p)
            labels[static_cast<std::size_t>(p)] = find(base[static_cast<std::size_t>(i)] + p);
    }
}

// Collects, from the polygons Detour finds in a box, the nearest point of one island.
class IslandNearest final : public dtPolyQuery {
  public:
    IslandNearest(const NavMesh::Impl& m, const dtNavMeshQuery& q, int island, glm::vec3 p)
        : m_(m), q_(q), island_(island), p_(p) {}
    // Detour may hand over the polygons of one query in several batches, so the best point so far
    // is kept in the members. On equal distances the first one found stays.
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            if (islandOf(m_, refs[i]) != island_) continue;
            glm::vec3 c;
            if (dtStatusFailed(q_.closestPointOnPoly(refs[i], &p_.x, &c.x, nullptr))) continue;
            const float d = glm::distance(c, p_);
            if (d < best) {
                best = d;
                ref = refs[i];
                point = c;
            }
        }
    }
    // Infinity lets the first point win; ref stays 0 when the box held nothing of the island.
    float best = INFINITY;
    dtPolyRef ref = 0;
    glm::vec3 point{0.0f};

  private:
    const NavMesh::Impl& m_;
    const dtNavMeshQuery& q_;
    int island_;
    glm::vec3 p_;
};

}  // namespace

unsigned NearestOnIsland(const NavMesh::Impl& m, const dtNavMeshQuery& query, int island, glm::vec3 p,
                         glm::vec3& out) {
    if (island < 0 || !Finite(p)) return 0;
    const glm::vec3 reach = glm::max(glm::abs(p - m.bmin), glm::abs(p - m.bmax));
    // The height half extent is the larger one, so anything outside the box is at least min(x, z)
    // away, and a closer find is final. In the first box a point 1.5 m away is taken at once; one
    // 3 m away is taken only after the (8, 16, 8) box was searched.
    for (glm::vec3 ext(2.0f, 4.0f, 2.0f);; ext *= 4.0f) {
        IslandNearest nearest(m, query, island, p);
        query.queryPolygons(&p.x, &ext.x, m.filter, &nearest);
        // A point found in this box may still lose to one just outside it; one more, wider look settles it.
        if (nearest.ref && nearest.best <= std::min(ext.x, ext.z)) {
            out = nearest.point;
            return nearest.ref;
        }
        // The box now covers the whole mesh, so the best point stands at whatever distance; with
        // none, 0 is returned and out is left alone.
        if (glm::all(glm::greaterThanEqual(ext, reach))) {
            if (nearest.ref) out = nearest.point;
            return nearest.ref;
        }
    }
}

// Snaps both ends to the mesh, has Detour find the polygons to cross, then pulls that corridor
// tight into corners. The early returns leave the status at Failed with no corners.
NavPath NavMesh::findPath(glm::vec3 from, glm::vec3 to) const {
    NavPath path;
    if (!Finite(from) || !Finite(to)) {
        log::get().warn("NavMesh: path from ({}, {}, {}) to ({}, {}, {}) refused: not finite", from.x, from.y,
                        from.z, to.x, to.y, to.z);
        return path;
    }
    glm::vec3 start, goal;
    // The start gets one small search box, while the goal may lie at any distance from the mesh.
    const dtPolyRef startRef = Nearest(*impl_, from, {2.0f, 4.0f, 2.0f}, false, start);
    dtPolyRef goalRef = Nearest(*impl_, to, {2.0f, 4.0f, 2.0f}, true, goal);
    if (!startRef || !goalRef) return path;

    // Out of reach: aim for the reachable point nearest to the goal instead.
    bool reachable = islandOf(*impl_, startRef) == islandOf(*impl_, goalRef);
    if (!reachable) {
        // The point goes in by value and comes out by reference, so goal can serve as both. The
        // search starts from the snapped goal, not from `to`.
        goalRef = NearestOnIsland(*impl_, *impl_->query, islandOf(*impl_, startRef), goal, goal);
        if (!goalRef) return path;
    }
    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int npolys = 0;
    impl_->query->findPath(startRef, goalRef, &start.x, &goal.x, impl_->filter, polys.data(), &npolys,
                           kMaxPathPolys);
    if (npolys == 0) return path;
    polys.resize(static_cast<std::size_t>(npolys));
    if (polys.back() != goalRef) {
        // The search ran out of room before the goal: walk as far as it got.
        reachable = false;
        // Moves the goal onto the last polygon reached, so that the straight path ends inside the
        // corridor.
        impl_->query->closestPointOnPoly(polys.back(), &goal.x, &goal.x, nullptr);
    }
    std::vector<float> straight(kMaxStraightPath * 3);
    int nstraight = 0;
    impl_->query->findStraightPath(&start.x, &goal.x, polys.data(), static_cast<int>(polys.size()),
                                   straight.data(), nullptr, nullptr, &nstraight, kMaxStraightPath);
    path.corners.reserve(static_cast<std::size_t>(nstraight));
    for (int i = 0; i < nstraight; ++i) {
        const float* v = &straight[static_cast<std::size_t>(i) * 3];
        path.corners.emplace_back(v[0], v[1], v[2]);
    }
    path.status = path.corners.empty() ? NavPathStatus::Failed
                  : reachable          ? NavPathStatus::Complete
                                       : NavPathStatus::Partial;
    return path;
}

NavRaycastHit NavMesh::raycast(glm::vec3 from, glm::vec3 to) const {
    NavRaycastHit hit;
    glm::vec3 start;
    // Nearest checks `from` itself, so only `to` is tested here. A non-finite end is reported like
    // a start off the mesh: a hit at fraction 0.
    const dtPolyRef startRef = Finite(to) ? Nearest(*impl_, from, {2.0f, 4.0f, 2.0f}, false, start) : 0;
    if (!startRef) {
        hit.hit = true;
        hit.fraction = 0.0f;
        hit.point = from;
        return hit;
    }
    float t = FLT_MAX;
    glm::vec3 normal(0.0f);
    dtPolyRef visited[256];
    int nvisited = 0;
    impl_->query->raycast(startRef, &start.x, &to.x, impl_->filter, &t, &normal.x, visited, &nvisited, 256);
    // Detour sets t to FLT_MAX when the ray reaches its end without meeting an edge.
    if (t >= 1.0f || t == FLT_MAX) {
        hit.point = to;
        if (nvisited > 0) {
            // Detour's ray ignores height, so the surface height under `to` is taken from the last
            // polygon visited; to.y stays if that lookup fails.
            float h = to.y;
            if (dtStatusSucceed(impl_->query->getPolyHeight(visited[nvisited - 1], &to.x, &h)))
                hit.point.y = h;
        }
        return hit;
    }
    hit.hit = true;
    hit.fraction = t;
    // t counts from the snapped start, not from `from`: with t = 0.25 and an end 10 m away, the
    // ray stops 2.5 m along.
    hit.point = start + (to - start) * t;
    hit.normal = normal;
    return hit;
}

NavDebugLines NavMesh::debugLines() const {
    NavDebugLines lines;
    const dtNavMesh& nav = *impl_->nav;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            // An off-mesh connection is a link between two points, with no surface edges to draw.
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            for (int j = 0; j < poly.vertCount; ++j) {
                const float* a = &tile->verts[poly.verts[j] * 3];
                const float* b = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
                bool interior;
                // neis[j] is 0 on an edge without a neighbour, the neighbour's index plus one
                // inside the tile, or has the DT_EXT_LINK bit set on a tile border.
                if (poly.neis[j] & DT_EXT_LINK) {
                    // A tile seam: open if a link crosses this edge (drawn from both sides).
                    interior = false;
                    for (unsigned k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
                        if (tile->links[k].edge == j) interior = true;
                    }
                } else if (poly.neis[j] != 0) {
                    // If polygons 2 and 5 share an edge, 2 sees neighbour 5 and draws it; 5 sees
                    // neighbour 2, which is lower, and skips it.
                    if (poly.neis[j] - 1 < p) continue;  // drawn already from the other polygon
                    interior = true;
                } else {
                    interior = false;
                }
                auto& out = interior ? lines.interior : lines.boundary;
                out.emplace_back(a[0], a[1], a[2]);
                out.emplace_back(b[0], b[1], b[2]);
            }
        }
    }
    return lines;
}

int NavMesh::tileCount() const {
    return impl_->tileCount;
}
// Includes off-mesh connections, which Detour stores as polygons and debugLines leaves out.
int NavMesh::polygonCount() const {
    return impl_->polyCount;
}
glm::vec3 NavMesh::boundsMin() const {
    return impl_->bmin;
}
glm::vec3 NavMesh::boundsMax() const {
    return impl_->bmax;
}
const NavBuildSettings& NavMesh::settings() const {
    return impl_->settings;
}
// The reference is good only while this NavMesh lives, since its Impl frees the mesh.
const dtNavMesh& NavMesh::detour() const {
    return *impl_->nav;
}

}  // namespace mb
