// The bake: Recast voxelises each tile (walkable triangles rasterised, obstacle boxes stamped in as
// solid columns), builds its polygons, and Detour packs them; tiles run in parallel on std::threads,
// Recast working in a heap of each thread's own that goes back to the system when the bake ends.
//
// Boxes are stamped as full columns rather than rasterised as twelve triangles: Recast rasterises
// surfaces only, so a box's inside would come out as an empty room with walkable ground in it.

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <glm/glm.hpp>

#include "engine/core/Log.h"
#include "engine/nav/NavBakeHeap.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshImpl.h"

namespace mb {

namespace {

// BuildTile sets this flag on walkable polygons and leaves 0 on the rest. Detour's filter needs at
// least one matching flag bit, so a polygon with flags 0 is never crossed.
constexpr unsigned short kWalkFlag = 1;  // polygon flag that the default query filter lets through
// Must equal the number of Advance() calls BuildTile makes for a tile that runs to its end, since
// Run sizes the progress total from it.
constexpr uint32_t kStagesPerTile = 4;
// 32-bit poly refs: tile bits + poly bits may not exceed 22 (Detour keeps at least 10 salt bits).
constexpr int kRefBits = 22;

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Smallest number of bits that can number v things: 1 gives 0, 5 gives 3 (8 is the first power of
// two not below 5), 64 gives 6.
int CeilLog2(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

// Recast reports errors through its context; keep the first one so the bake can say why it failed.
class BakeContext : public rcContext {
  public:
    // rcContext(false) starts with logging and timers both off; logging alone is switched back on,
    // because doLog is where the error text is caught.
    BakeContext() : rcContext(false) { enableLog(true); }
    std::string firstError;

  protected:
    // Recast passes the length along, so the copy doesn't rely on a terminator. Warnings and
    // progress messages are dropped.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR && firstError.empty())
            firstError.assign(msg, static_cast<std::size_t>(len));
    }
};

// These deleters let BuildTile return from any stage without leaking: each Recast or Detour object
// must go back through its own library's free function, not delete.
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};

// An obstacle prepared for stamping: its footprint on the ground plane (convex, counter-clockwise
// in x/z) and its vertical extent.
struct Footprint {
    // InsideHull depends on the counter-clockwise order; a reversed hull would put every interior
    // point outside.
    std::vector<glm::vec2> hull;
    // In these 2D vectors y holds the world's z; world heights are kept apart in ymin and ymax.
    glm::vec2 min, max;
    float ymin, ymax;
};

// Twice the signed area of triangle o, a, b: positive when b lies to the left of the line from o
// to a, zero when the three are in line.
float Cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull of the box's eight corners seen from above (monotone chain).
Footprint MakeFootprint(const NavMeshBuilder::Obstacle& box) {
    std::array<glm::vec2, 8> pts;
    Footprint f;
    f.ymin = INFINITY;
    f.ymax = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the sign on each axis, so 0 to 7 visit each corner once; i
        // = 5 gives (+x, -y, +z).
        const glm::vec3 local((i & 1) ? box.halfExtents.x : -box.halfExtents.x,
                              (i & 2) ? box.halfExtents.y : -box.halfExtents.y,
                              (i & 4) ? box.halfExtents.z : -box.halfExtents.z);
        const glm::vec3 w = box.center + box.rotation * local;
        pts[static_cast<std::size_t>(i)] = {w.x, w.z};
        f.ymin = std::min(f.ymin, w.y);
        f.ymax = std::max(f.ymax, w.y);
    }
    // The chain below needs the points ordered by x, then by y. Coinciding corners end up side by
    // side, where their zero cross product removes the duplicate: an upright box's eight corners
    // reduce to four.
    std::sort(pts.begin(), pts.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Corners of a tilted box can differ by rounding only; treat near-collinear turns as straight so
    // that such slivers do not dent the hull.
    const float eps = 1e-6f * glm::dot(box.halfExtents, box.halfExtents);
    // Sixteen slots are enough: the lower pass writes at most 8 points and the upper pass at most
    // 7 more, since it skips the last sorted point.
    std::vector<glm::vec2> hull(16);
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= eps) --k;
        hull[k++] = pts[i];
    }
    // The upper chain walks back from the second-last point, as the last one already ends the
    // lower chain. t keeps the popping loop from eating into that finished lower half.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i]) <= eps) --k;
        hull[k++] = pts[i];
    }
    // The upper pass ends on the point the lower one began with, so the repeated last entry is
    // dropped.
    hull.resize(k > 1 ? k - 1 : k);
    f.hull = std::move(hull);
    f.min = f.max = f.hull.front();
    for (glm::vec2 p : f.hull) {
        f.min = glm::min(f.min, p);
        f.max = glm::max(f.max, p);
    }
    return f;
}

// The point must lie on or to the left of each edge, j being the corner before i. For the square
// from (-1, -1) to (1, 1), point (2, 0) gives -2 against the edge x = 1 and is rejected; a point
// on an edge counts as inside.
bool InsideHull(const std::vector<glm::vec2>& hull, glm::vec2 p) {
    for (std::size_t i = 0, j = hull.size() - 1; i < hull.size(); j = i++) {
        if (Cross(hull[j], hull[i], p) < 0) return false;
    }
    return true;
}

// Plain handle without a destructor: Run frees the data itself or hands it to the navmesh.
struct TileOutput {
    unsigned char* data = nullptr;  // Detour tile data (dtAlloc'd), null for an empty tile
    int size = 0;
};

// Everything the tile workers share, read-only apart from the progress counters and the error slot.
class TiledBake {
  public:
    // Keeps a reference to the settings and views of the geometry, so the caller's data must
    // outlive Run and stay unchanged meanwhile. Footprints are computed once here and shared by
    // the tiles.
    TiledBake(const NavBuildSettings& s, std::span<const glm::vec3> verts, std::span<const uint32_t> indices,
              std::span<const NavMeshBuilder::Obstacle> obstacles, NavBakeProgress* progress)
        : s_(s), verts_(verts), indices_(indices), progress_(progress) {
        footprints_.reserve(obstacles.size());
        for (const auto& o : obstacles) footprints_.push_back(MakeFootprint(o));
    }

    NavBakeResult Run();

  private:
    void Configure();
    void Bucket();
    bool BuildTile(int tx, int ty, BakeContext& ctx, TileOutput& out);
    void StampObstacles(int tx, int ty, rcHeightfield& hf, BakeContext& ctx);
    void Advance() {
        if (progress_) progress_->step();
    }
    // Polled between tiles and between the stages of a tile, so a failure or a cancel takes effect
    // after the stage in hand rather than at once.
    bool Stopped() const {
        return failed_.load(std::memory_order_relaxed) || (progress_ && progress_->cancelled());
    }
    // Several workers may fail at about the same time; the first message is kept. The lock covers
    // the text, while the flag can be polled without it.
    void Fail(std::string why) {
        std::lock_guard lock(errorMutex_);
        if (error_.empty()) error_ = std::move(why);
        failed_.store(true, std::memory_order_relaxed);
    }

    // A reference, not a copy: the settings passed to the constructor have to live as long as this
    // object.
    const NavBuildSettings& s_;
    std::span<const glm::vec3> verts_;
    std::span<const uint32_t> indices_;
    NavBakeProgress* progress_;
    std::vector<Footprint> footprints_;
    std::vector<unsigned char> areas_;  // per triangle: walkable or not (slope)

    rcConfig cfg_{};
    // World bounds of the ground. bmin_ is also the origin of the tile grid, in Configure, Bucket,
    // BuildTile and the finished navmesh alike; these must agree or tiles land in the wrong place.
    float bmin_[3]{}, bmax_[3]{};
    int tilesX_ = 0, tilesZ_ = 0;
    float tileWorld_ = 0;
    std::vector<std::vector<int>> tileTris_;       // triangle indices overlapping each tile (with border)
    std::vector<std::vector<int>> tileObstacles_;  // obstacle indices overlapping each tile

    // Relaxed order is enough because the flag publishes no other data to the workers; Run reads
    // error_ after the threads have been joined.
    std::atomic<bool> failed_{false};
    std::mutex errorMutex_;
    std::string error_;
};

// Derives the grid from the ground alone: obstacles can raise its top but add no tiles. Lowering
// the floor by 0.99 cell works out so: with cells 0.2 high and ground at 0 the grid starts at
// -0.198, ground lies 0.99 cells up, rounds to 1, and the surface comes out at 0.002.
void TiledBake::Configure() {
    bmin_[0] = bmin_[1] = bmin_[2] = INFINITY;
    bmax_[0] = bmax_[1] = bmax_[2] = -INFINITY;
    // Goes through the indices, so a vertex that no triangle uses does not widen the bounds.
    for (uint32_t i : indices_) {
        const glm::vec3 v = verts_[i];
        for (int a = 0; a < 3; ++a) {
            bmin_[a] = std::min(bmin_[a], v[a]);
            bmax_[a] = std::max(bmax_[a], v[a]);
        }
    }
    // Obstacle tops count for the vertical range so that tall buildings stay solid to the roof.
    for (const auto& f : footprints_) bmax_[1] = std::max(bmax_[1], std::min(f.ymax, bmin_[1] + 1000.0f));
    // A span's top is its surface rounded up to the next cell. Starting the grid just under one cell
    // below the lowest ground puts ground at that height (and whole cells above it) on the mesh
    // instead of a cell above it, so agents stand on the ground rather than hover.
    bmin_[1] -= s_.cellHeight * 0.99f;

    std::memset(&cfg_, 0, sizeof(cfg_));
    cfg_.cs = s_.cellSize;
    cfg_.ch = s_.cellHeight;
    cfg_.walkableSlopeAngle = s_.agentMaxSlope;
    // Units turn into cells with cautious rounding: height and radius up, climb down. With 0.25
    // cells, height 1.8 becomes 8 cells, radius 0.4 becomes 2 and climb 0.4 becomes 1, so no agent
    // is promised more room or reach than it has.
    cfg_.walkableHeight = static_cast<int>(std::ceil(s_.agentHeight / cfg_.ch));
    cfg_.walkableClimb = static_cast<int>(std::floor(s_.agentMaxClimb / cfg_.ch));
    cfg_.walkableRadius = static_cast<int>(std::ceil(s_.agentRadius / cfg_.cs));
    cfg_.maxEdgeLen = static_cast<int>(s_.edgeMaxLength / cfg_.cs);
    cfg_.maxSimplificationError = s_.edgeMaxError;
    // The settings give a region's side length in cells, Recast wants an area: 8 becomes 64.
    cfg_.minRegionArea = static_cast<int>(s_.regionMinSize * s_.regionMinSize);
    cfg_.mergeRegionArea = static_cast<int>(s_.regionMergeSize * s_.regionMergeSize);
    cfg_.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg_.tileSize = s_.tileSize;
    cfg_.borderSize = cfg_.walkableRadius + 3;  // enough for erosion and region building across seams
    // Recast works on the tile plus a border on both sides: 64 cells with a border of 5 make a
    // field 74 cells wide.
    cfg_.width = cfg_.tileSize + cfg_.borderSize * 2;
    cfg_.height = cfg_.tileSize + cfg_.borderSize * 2;
    // Zero turns off height sampling inside polygons; smaller settings than 0.9 are taken to mean
    // that.
    cfg_.detailSampleDist = s_.detailSampleDistance < 0.9f ? 0 : s_.cellSize * s_.detailSampleDistance;
    cfg_.detailSampleMaxError = s_.cellHeight * s_.detailSampleMaxError;

    int gw = 0, gh = 0;
    rcCalcGridSize(bmin_, bmax_, cfg_.cs, &gw, &gh);
    // Division rounded up, so a part-filled last tile still exists: 130 cells in tiles of 64 give
    // (130 + 63) / 64 = 3. Ground with no extent on an axis still gets one tile.
    tilesX_ = std::max(1, (gw + cfg_.tileSize - 1) / cfg_.tileSize);
    tilesZ_ = std::max(1, (gh + cfg_.tileSize - 1) / cfg_.tileSize);
    tileWorld_ = static_cast<float>(cfg_.tileSize) * cfg_.cs;
}

// Sorts triangles and obstacles into the tiles they touch (border included), so each tile
// rasterises only its own share.
void TiledBake::Bucket() {
    const std::size_t tiles = static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesZ_);
    tileTris_.assign(tiles, {});
    tileObstacles_.assign(tiles, {});
    const float border = static_cast<float>(cfg_.borderSize) * cfg_.cs;
    // First and last tile on one axis whose bordered area meets [lo, hi]. With 16-unit tiles and a
    // 1.25 border, ground from 15 to 15.5 reaches (15.5 + 1.25) / 16 = 1.04, so it goes to tiles 0
    // and 1. The clamp keeps what lies on or past the outer edge in an existing tile.
    auto range = [&](float lo, float hi, float origin, int count, int& a, int& b) {
        a = std::clamp(static_cast<int>(std::floor((lo - border - origin) / tileWorld_)), 0, count - 1);
        b = std::clamp(static_cast<int>(std::floor((hi + border - origin) / tileWorld_)), 0, count - 1);
    };
    const int ntris = static_cast<int>(indices_.size() / 3);
    areas_.assign(static_cast<std::size_t>(ntris), RC_NULL_AREA);
    // A triangle's slope is the angle between its normal and the vertical, so comparing cosines
    // avoids an acos per triangle: a 45 degree limit gives 0.707, and a flatter triangle has a
    // larger |n.y| / len.
    const float walkableNormalY = std::cos(s_.agentMaxSlope / 180.0f * static_cast<float>(M_PI));
    for (int t = 0; t < ntris; ++t) {
        const glm::vec3 a = verts_[indices_[static_cast<std::size_t>(t) * 3]];
        const glm::vec3 b = verts_[indices_[static_cast<std::size_t>(t) * 3 + 1]];
        const glm::vec3 c = verts_[indices_[static_cast<std::size_t>(t) * 3 + 2]];
        // Either winding counts as walkable: scene quads come from transforms whose handedness varies.
        const glm::vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        // The zero length test comes first so that a degenerate triangle causes no division by
        // zero. Triangles skipped here enter no tile list, so they are not rasterised at all.
        if (len <= 0.0f || std::abs(n.y) / len <= walkableNormalY) continue;
        areas_[static_cast<std::size_t>(t)] = RC_WALKABLE_AREA;
        const glm::vec3 lo = glm::min(a, glm::min(b, c));
        const glm::vec3 hi = glm::max(a, glm::max(b, c));
        int x0, x1, z0, z1;
        range(lo.x, hi.x, bmin_[0], tilesX_, x0, x1);
        range(lo.z, hi.z, bmin_[2], tilesZ_, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) tileTris_[static_cast<std::size_t>(z * tilesX_ + x)].push_back(t);
    }
    for (int i = 0; i < static_cast<int>(footprints_.size()); ++i) {
        const Footprint& f = footprints_[static_cast<std::size_t>(i)];
        // Boxes wholly beside the ground must be dropped here: the clamp in range() would
        // otherwise assign them to an edge tile. max.y and min.y are world z.
        if (f.max.x < bmin_[0] || f.min.x > bmax_[0] || f.max.y < bmin_[2] || f.min.y > bmax_[2]) continue;
        int x0, x1, z0, z1;
        range(f.min.x, f.max.x, bmin_[0], tilesX_, x0, x1);
        range(f.min.y, f.max.y, bmin_[2], tilesZ_, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                tileObstacles_[static_cast<std::size_t>(z * tilesX_ + x)].push_back(i);
    }
}

// Fills every cell whose centre lies in an obstacle's footprint with a solid, unwalkable span
// from the obstacle's bottom to its top.
void TiledBake::StampObstacles(int tx, int ty, rcHeightfield& hf, BakeContext& ctx) {
    const float cs = hf.cs, ch = hf.ch;
    for (int i : tileObstacles_[static_cast<std::size_t>(ty * tilesX_ + tx)]) {
        const Footprint& f = footprints_[static_cast<std::size_t>(i)];
        // The box ends below the grid's floor; without this test the clamps would turn it into a
        // one-cell span at the bottom.
        if (f.ymax < hf.bmin[1]) continue;
        // Bottom rounds down and top rounds up, so the span covers the whole box. With 0.25 cells,
        // a box from 0.3 to 1.1 above the grid floor fills cells 1 to 5. The clamps keep the
        // values within what a Recast span can hold and make it at least one cell tall.
        const int smin =
            std::clamp(static_cast<int>(std::floor((f.ymin - hf.bmin[1]) / ch)), 0, RC_SPAN_MAX_HEIGHT - 1);
        const int smax =
            std::clamp(static_cast<int>(std::ceil((f.ymax - hf.bmin[1]) / ch)), smin + 1, RC_SPAN_MAX_HEIGHT);
        // The footprint's bounding rectangle, cut to this tile's field, limits the cells to test.
        // The field includes the border, so neighbouring tiles stamp the same box along their
        // seam.
        const int x0 = std::max(0, static_cast<int>(std::floor((f.min.x - hf.bmin[0]) / cs)));
        const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((f.max.x - hf.bmin[0]) / cs)));
        const int z0 = std::max(0, static_cast<int>(std::floor((f.min.y - hf.bmin[2]) / cs)));
        const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((f.max.y - hf.bmin[2]) / cs)));
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 centre(hf.bmin[0] + (static_cast<float>(x) + 0.5f) * cs,
                                       hf.bmin[2] + (static_cast<float>(z) + 0.5f) * cs);
                if (!InsideHull(f.hull, centre)) continue;
                // Recast merges this span with those it overlaps in the column. The climb is the
                // merge threshold: if the two tops differ by no more than that, the higher area id
                // wins and the column stays walkable, so a box low enough to step on does not
                // block.
                rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin),
                          static_cast<unsigned short>(smax), RC_NULL_AREA, cfg_.walkableClimb);
            }
        }
    }
}

// Runs one tile through the Recast stages. False means failure, with ctx.firstError holding the
// reason if there is one. True with out.data left null means there is nothing to add: no ground,
// no polygons left, or the bake was stopped.
bool TiledBake::BuildTile(int tx, int ty, BakeContext& ctx, TileOutput& out) {
    rcConfig cfg = cfg_;
    rcVcopy(cfg.bmin, bmin_);
    rcVcopy(cfg.bmax, bmax_);
    // The tile's box grows by the border in x and z, while the vertical range stays the same for
    // all tiles so that heights match at the seams. With 16-unit tiles and a 1.25 border, tile 1
    // spans 14.75 to 33.25 from the origin.
    cfg.bmin[0] =
        bmin_[0] + static_cast<float>(tx) * tileWorld_ - static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] =
        bmin_[2] + static_cast<float>(ty) * tileWorld_ - static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] =
        bmin_[0] + static_cast<float>(tx + 1) * tileWorld_ + static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] =
        bmin_[2] + static_cast<float>(ty + 1) * tileWorld_ + static_cast<float>(cfg.borderSize) * cfg.cs;
    const auto& tris = tileTris_[static_cast<std::size_t>(ty * tilesX_ + tx)];
    if (tris.empty()) {
        // Empty tiles still report their stages, otherwise the progress would fall short of its
        // total.
        for (uint32_t i = 0; i < kStagesPerTile; ++i) Advance();
        return true;
    }

    // 1. Voxelise.
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return false;
    for (int t : tris) {
        const std::size_t base = static_cast<std::size_t>(t) * 3;
        const glm::vec3& a = verts_[indices_[base]];
        const glm::vec3& b = verts_[indices_[base + 1]];
        const glm::vec3& c = verts_[indices_[base + 2]];
        if (!rcRasterizeTriangle(&ctx, &a.x, &b.x, &c.x, areas_[static_cast<std::size_t>(t)], *hf,
                                 cfg.walkableClimb))
            return false;
    }
    // Has to follow the ground and precede the filters, which judge headroom and ledges from the
    // finished columns, boxes included.
    StampObstacles(tx, ty, *hf, ctx);
    Advance();
    // Stopping is no failure of this tile, hence true; Run looks at the cancel and failure flags
    // itself.
    if (Stopped()) return true;

    // 2. Filter what an agent cannot stand on, then compact and shrink by the agent's radius.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    // Follows the low-hanging filter, which makes spans an agent can step up to walkable again;
    // this one then clears those beside too deep a drop, and the next those with too little
    // headroom.
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
        return false;
    // The compact field holds what the later stages need, so the larger heightfield is released
    // early to lower the peak memory.
    hf.reset();
    // Pulling the walkable area in by the radius lets queries treat the agent as a point. A radius
    // of 0 needs no erosion.
    if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return false;
    Advance();
    if (Stopped()) return true;

    // 3. Regions (watershed gives the best polygons) and their outlines.
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    // Watershed partitioning reads the distance field built just before. The border size keeps
    // border cells out of the regions, so polygons end at the tile's true edge and can link to the
    // neighbour's.
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
    std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return false;
    Advance();
    if (Stopped()) return true;

    // 4. Polygons, height detail, Detour tile data.
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return false;
    // Safe to release from here: the detail mesh was the last to read heights from the compact
    // field, and the contours went into pmesh.
    chf.reset();
    cset.reset();
    Advance();
    // Must come before packing: Detour refuses a tile without polygons, and an entirely blocked
    // tile would then fail the whole bake.
    if (pmesh->npolys == 0) return true;
    // Vertex indices are 16-bit and 0xffff marks an unused slot. Detour would refuse such a tile
    // as well, but without saying why.
    if (pmesh->nverts >= 0xffff) {
        ctx.firstError = "tile has too many vertices: lower tileSize";
        return false;
    }
    for (int i = 0; i < pmesh->npolys; ++i) {
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    }

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // Detour takes the agent's sizes in world units, so the settings are passed rather than the
    // cell counts in cfg.
    params.walkableHeight = s_.agentHeight;
    params.walkableRadius = s_.agentRadius;
    params.walkableClimb = s_.agentMaxClimb;
    params.tileX = tx;
    params.tileY = ty;
    params.tileLayer = 0;
    // These are the mesh's own bounds, from which Recast has already removed the border; cfg.bmin
    // and cfg.bmax still include it and would shift the tile.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) {
        ctx.firstError = "Detour could not pack the tile";
        return false;
    }
    return true;
}

// Lays out the grid, sorts the input into tiles, bakes them on the workers, then adds the results
// to one navmesh on the calling thread. Returns either a mesh or an error text.
NavBakeResult TiledBake::Run() {
    Configure();
    const int tiles = tilesX_ * tilesZ_;
    const int tileBits = CeilLog2(static_cast<unsigned>(tiles));
    // Leaves at least 8 of the 22 bits for polygons, so at most 2^14 = 16384 tiles of no fewer
    // than 256 polygons each.
    if (tileBits > kRefBits - 8) {
        return {nullptr, fmt::format("navmesh needs {} tiles of {} cells: raise tileSize or cellSize", tiles,
                                     cfg_.tileSize)};
    }
    // The extra step is never counted by a tile, so the fraction stays below 1 until finish(): a
    // single tile ends at 4 / 5.
    if (progress_) progress_->begin(static_cast<uint32_t>(tiles) * kStagesPerTile + 1);
    Bucket();

    std::vector<TileOutput> outputs(static_cast<std::size_t>(tiles));
    // Hands out tile numbers. Each number goes to one worker, which alone writes that slot of
    // outputs, so the slots need no lock.
    std::atomic<int> next{0};
    auto worker = [&] {
        BakeContext ctx;
        NavBakeHeap heap;
        // Declared after the heap so that it is destroyed first, while the heap still exists.
        const NavBakeHeap::Use use(heap);
        for (int i = next.fetch_add(1); i < tiles && !Stopped(); i = next.fetch_add(1)) {
            // Undoes the z * tilesX_ + x numbering used in Bucket: with 3 tiles across, tile 7 is
            // (1, 2).
            const bool built = BuildTile(i % tilesX_, i / tilesX_, ctx, outputs[static_cast<std::size_t>(i)]);
            heap.reset();  // the tile's Recast objects are gone: its memory serves the next tile
            if (!built) {
                Fail(fmt::format("tile ({}, {}): {}", i % tilesX_, i / tilesX_,
                                 ctx.firstError.empty() ? "Recast failed (out of memory?)" : ctx.firstError));
            }
        }
    };
    // hardware_concurrency() may return 0 when unknown; the clamp turns that into one thread and
    // avoids more threads than tiles.
    int threads = s_.threads > 0 ? s_.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, tiles);
    {
        // The jthreads join when pool leaves this scope. The code below relies on that to read
        // outputs and error_ without a lock.
        std::vector<std::jthread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
        worker();  // the calling thread bakes too
    }

    // Each early return from here on has to call this. Tiles already given to the navmesh have a
    // null pointer, so they are not freed twice.
    auto freeOutputs = [&] {
        for (auto& o : outputs) dtFree(o.data);
    };
    // A cancel makes the workers leave without recording an error, so it is turned into one here.
    // An earlier real failure keeps its message.
    if (progress_ && progress_->cancelled() && !failed_) Fail("cancelled");
    if (failed_) {
        freeOutputs();
        return {nullptr, error_};
    }

    std::unique_ptr<dtNavMesh, NavMeshDeleter> nav(dtAllocNavMesh());
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    rcVcopy(params.orig, bmin_);
    params.tileWidth = tileWorld_;
    params.tileHeight = tileWorld_;
    // Rounded up to a power of two, the rest of the bits going to polygons: 100 tiles need 7 bits,
    // giving 128 tiles and 2^15 = 32768 polygons per tile.
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << (kRefBits - tileBits);
    if (!nav || dtStatusFailed(nav->init(&params))) {
        freeOutputs();
        return {nullptr, "Detour could not create the navmesh"};
    }
    for (auto& o : outputs) {
        if (!o.data) continue;
        const auto* header = reinterpret_cast<const dtMeshHeader*>(o.data);
        // Polygon numbers past maxPolys would not fit their bits in a reference. Checked before
        // addTile, while the data still belongs to outputs.
        if (header->polyCount > params.maxPolys) {
            freeOutputs();
            return {nullptr, fmt::format("a tile has {} polygons, more than the {} that fit: lower tileSize",
                                         header->polyCount, params.maxPolys)};
        }
        // DT_TILE_FREE_DATA makes the navmesh free the block later. That applies on success; after
        // a refusal the block is still ours, so freeOutputs releases it.
        if (dtStatusFailed(nav->addTile(o.data, o.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            freeOutputs();
            return {nullptr, "Detour refused a tile"};
        }
        o.data = nullptr;  // owned by the navmesh now
    }

    std::string error;
    // release() because ownership passes to MakeNavMeshImpl, which frees the navmesh itself if it
    // fails.
    auto impl = MakeNavMeshImpl(nav.release(), s_, {bmin_[0], bmin_[1], bmin_[2]},
                                {bmax_[0], bmax_[1], bmax_[2]}, error);
    if (!impl) return {nullptr, error};
    return {std::make_shared<NavMesh>(std::move(impl)), {}};
}

// Returns the first problem found, or an empty string when the settings pass. Runs before
// TiledBake, whose divisions by cell and tile size rely on it.
std::string CheckSettings(const NavBuildSettings& s) {
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!positive(s.cellSize) || !positive(s.cellHeight)) return "cellSize and cellHeight must be positive";
    // Recast needs a walkable height of at least 3 cells.
    if (!positive(s.agentHeight) || s.agentHeight < 3.0f * s.cellHeight)
        return "agentHeight must be at least three cellHeights";
    if (!std::isfinite(s.agentRadius) || s.agentRadius < 0.0f) return "agentRadius must not be negative";
    if (!std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0.0f)
        return "agentMaxClimb must not be negative";
    if (!(s.agentMaxSlope >= 0.0f && s.agentMaxSlope < 90.0f)) return "agentMaxSlope must be in [0, 90)";
    if (s.agentRadius / s.cellSize > 250.0f) return "agentRadius is too large for the cellSize";
    if (s.tileSize < 16 || s.tileSize > 1024) return "tileSize must be in [16, 1024] cells";
    if (s.threads < 0) return "threads must not be negative";
    // Written as !(x >= 0) rather than x < 0 so that NaN is refused too.
    if (!(s.regionMinSize >= 0) || !(s.regionMergeSize >= 0) || !(s.edgeMaxLength >= 0) ||
        !(s.edgeMaxError >= 0) || !(s.detailSampleDistance >= 0) || !(s.detailSampleMaxError >= 0))
        return "region, edge and detail settings must not be negative";
    return {};
}

}  // namespace

// 0 until begin() has set the total, 1 once finish() has run. With 10 tiles the total is 41, so 20
// finished stages read as 0.49.
float NavBakeProgress::fraction() const {
    if (finished_.load(std::memory_order_acquire)) return 1.0f;
    const uint32_t total = total_.load(std::memory_order_relaxed);
    if (total == 0) return 0.0f;
    return std::min(1.0f,
                    static_cast<float>(done_.load(std::memory_order_relaxed)) / static_cast<float>(total));
}

void NavBakeProgress::begin(uint32_t steps) {
    total_.store(steps, std::memory_order_relaxed);
    publish();
}

// Called by several workers at once; the atomic add keeps each step counted.
void NavBakeProgress::step() {
    done_.fetch_add(1, std::memory_order_relaxed);
    publish();
}

// bake calls this on failure too, so a fraction of 1 means the bake is over, not that it
// succeeded.
void NavBakeProgress::finish() {
    finished_.store(true, std::memory_order_release);
    publish();
}

// Fractions are read under the lock so that listeners see them rise even when threads race.
void NavBakeProgress::publish() {
    if (!listener_) return;
    std::lock_guard lock(listenerMutex_);
    const float f = fraction();
    // When two workers step before either publishes, the first reports both steps and the second
    // has nothing new to tell.
    if (f <= published_) return;
    published_ = f;
    // Runs on whichever thread made the step, with the lock held: a slow listener holds up the
    // other workers as they publish.
    listener_(f);
}

// All or nothing: the checks finish before anything is appended, so a refused set leaves the
// builder as it was.
bool NavMeshBuilder::addWalkableTriangles(std::span<const glm::vec3> vertices,
                                          std::span<const uint32_t> indices) {
    if (indices.size() % 3 != 0) {
        log::get().warn("NavMeshBuilder: {} indices is not a whole number of triangles; set refused",
                        indices.size());
        return false;
    }
    for (const glm::vec3& v : vertices) {
        if (!Finite(v)) {
            log::get().warn("NavMeshBuilder: walkable vertex ({}, {}, {}) is not finite; set refused", v.x,
                            v.y, v.z);
            return false;
        }
    }
    for (uint32_t i : indices) {
        if (i >= vertices.size()) {
            log::get().warn("NavMeshBuilder: index {} out of range ({} vertices); set refused", i,
                            vertices.size());
            return false;
        }
    }
    // Each set numbers its vertices from 0, so indices are shifted past those already stored: with
    // 8 present, triangle 0, 2, 3 becomes 8, 10, 11.
    const auto base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    for (uint32_t i : indices) indices_.push_back(base + i);
    return true;
}

// Split along the diagonal a-c, so the corners must go round the edge in order; clockwise or
// counter-clockwise makes no difference to the bake.
bool NavMeshBuilder::addWalkableQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const glm::vec3 v[] = {a, b, c, d};
    const uint32_t i[] = {0, 1, 2, 0, 2, 3};
    return addWalkableTriangles(v, i);
}

bool NavMeshBuilder::addObstacleBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation) {
    // The length test keeps a near-zero quaternion away from normalize() below, which would divide
    // by that length.
    const bool finiteRotation = std::isfinite(rotation.x) && std::isfinite(rotation.y) &&
                                std::isfinite(rotation.z) && std::isfinite(rotation.w) &&
                                glm::length(rotation) > 1e-6f;
    if (!Finite(center) || !Finite(halfExtents) || !finiteRotation) {
        log::get().warn("NavMeshBuilder: obstacle at ({}, {}, {}) has non-finite values; refused", center.x,
                        center.y, center.z);
        return false;
    }
    if (halfExtents.x <= 0.0f || halfExtents.y <= 0.0f || halfExtents.z <= 0.0f) {
        log::get().warn(
            "NavMeshBuilder: obstacle at ({}, {}, {}) has half extents ({}, {}, {}); sizes must be positive",
            center.x, center.y, center.z, halfExtents.x, halfExtents.y, halfExtents.z);
        return false;
    }
    // Normalised because MakeFootprint rotates the corners with it and a quaternion of another
    // length would distort the box.
    obstacles_.push_back({center, halfExtents, glm::normalize(rotation)});
    return true;
}

namespace {

// Bytes compared as they are: the structs hold floats only, without padding.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
// Center 3, half extents 3 and quaternion 4 floats make 10; a new field or padding breaks the
// build here instead of the comparison.
static_assert(sizeof(NavMeshBuilder::Obstacle) == 10 * sizeof(float));

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The empty test avoids calling memcmp with the null pointer an empty vector may return.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

// Compares contents in the order they were added, so the same geometry added in another order
// counts as different. Build settings are not part of it.
bool NavMeshBuilder::sameInput(const NavMeshBuilder& other) const {
    return SameBytes(vertices_, other.vertices_) && SameBytes(indices_, other.indices_) &&
           SameBytes(obstacles_, other.obstacles_);
}

// The bake reads this builder's vectors in place from several threads, so nothing may be added
// until it returns. Bad settings and missing ground are reported through result.error without
// starting a bake.
NavBakeResult NavMeshBuilder::bake(const NavBuildSettings& settings, NavBakeProgress* progress) const {
    NavBakeResult result;
    if (std::string bad = CheckSettings(settings); !bad.empty()) {
        result.error = "bad navmesh settings: " + bad;
    } else if (indices_.empty()) {
        result.error = "nothing walkable to bake: mark the ground or roads walkable";
    } else {
        result = TiledBake(settings, vertices_, indices_, obstacles_, progress).Run();
    }
    // Reached on each of the three paths, so someone waiting on the progress also sees the end of
    // a refused bake.
    if (progress) progress->finish();
    return result;
}

}  // namespace mb
