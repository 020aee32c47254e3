#pragma once

// Navigation meshes: bake walkable ground and obstacle boxes into a Detour mesh, then query it.
//
// A bake is a pure function of its input (no globals), so it may run on any thread; everything
// else here (queries, debug lines) belongs to one thread at a time, normally the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

// Detour's own types, named only so that NavCrowd can reach the mesh; their headers stay in the .cpp files.
class dtNavMesh;

namespace mb {

// Voxel and agent settings of a bake. Lengths are in metres unless a field says otherwise.
struct NavBuildSettings {
    float cellSize = 0.3f;    // horizontal voxel size: finer cuts closer to walls, costs quadratically
    float cellHeight = 0.2f;  // vertical voxel size
    float agentRadius = 0.4f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.45f;    // steps and kerbs up to this height are walked over
    float agentMaxSlope = 45.0f;    // degrees
    float regionMinSize = 8.0f;     // islands smaller than this (cells, side of a square) are dropped
    float regionMergeSize = 20.0f;  // regions smaller than this (cells, side) merge into neighbours
    float edgeMaxLength = 12.0f;
    float edgeMaxError = 1.3f;          // in cells
    float detailSampleDistance = 6.0f;  // in cells; 0 keeps the polygons' own heights (flat ground)
    float detailSampleMaxError = 1.0f;  // in cell heights
    int tileSize = 128;                 // cells per tile side; tiles are baked in parallel
    int threads = 0;                    // bake threads; 0 = one per hardware thread

    bool operator==(const NavBuildSettings&) const = default;
};

// Bake progress shared between the baking threads and whoever shows it. fraction() never decreases.
class NavBakeProgress {
  public:
    NavBakeProgress() = default;
    // `listener` hears each rise of the fraction, in order and one call at a time, on a baking thread.
    explicit NavBakeProgress(std::function<void(float)> listener) : listener_(std::move(listener)) {}

    float fraction() const;
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Asks a running bake to stop early; the bake then fails with "cancelled".
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

    // Written by the bake.
    void begin(uint32_t steps);
    void step();
    void finish();

  private:
    void publish();

    std::atomic<uint32_t> done_{0};
    std::atomic<uint32_t> total_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
    std::function<void(float)> listener_;
    std::mutex listenerMutex_;
    float published_ = 0.0f;
};

enum class NavPathStatus {
    Complete,  // ends at the requested point (or the mesh point nearest to it)
    Partial,   // the goal is not reachable: ends at the reachable point nearest to it
    Failed,    // no mesh near the start or the goal, or bad input
};

struct NavPath {
    NavPathStatus status = NavPathStatus::Failed;
    std::vector<glm::vec3> corners;  // start, turning points, end
    float length() const;
};

struct NavRaycastHit {
    bool hit = false;        // true when a mesh edge stops the ray before `to` (or the start is off the mesh)
    float fraction = 1.0f;   // of the way from `from` to `to`
    glm::vec3 point{0.0f};   // where the ray stops
    glm::vec3 normal{0.0f};  // of the edge that was hit
};

// Navmesh polygons as line segments (pairs of points) for the debug overlay.
struct NavDebugLines {
    std::vector<glm::vec3> boundary;  // edges with walkable ground on one side only
    std::vector<glm::vec3> interior;  // edges between two polygons
};

class NavMesh {
  public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Nearest mesh point within the box of the given half extents around p.
    std::optional<glm::vec3> NearestPoint(glm::vec3 p,
                                          glm::vec3 searchHalfExtents = {2.0f, 4.0f, 2.0f}) const;
    // Nearest mesh point at any distance (the search box grows until it finds one or covers the mesh).
    std::optional<glm::vec3> nearestPointAnywhere(glm::vec3 p) const;
    // Shortest path over the mesh. A goal off the mesh is replaced by its nearest mesh point.
    NavPath findPath(glm::vec3 from, glm::vec3 to) const;
    // Walks a straight line over the mesh surface from `from` (snapped onto the mesh) toward `to`.
    NavRaycastHit raycast(glm::vec3 from, glm::vec3 to) const;

    NavDebugLines debugLines() const;
    int tileCount() const;
    int polygonCount() const;
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;
    const NavBuildSettings& settings() const;

    // For NavCrowd only (the Detour mesh must outlive the crowd: hold the shared_ptr).
    const dtNavMesh& detour() const;

    // Made by the bake only (Impl is defined inside engine/nav).
    struct Impl;
    explicit NavMesh(std::unique_ptr<Impl> impl);
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

struct NavBakeResult {
    std::shared_ptr<NavMesh> mesh;  // null when the bake failed
    std::string error;              // why it failed
    explicit operator bool() const { return mesh != nullptr; }
};

// Collects the input of a bake. Adding input is for one thread; bake() is const and may then run on
// any thread while the builder is left untouched.
class NavMeshBuilder {
  public:
    // Walkable triangles (ground, roads, pavements), wound either way. Triangles steeper than the
    // agent's slope are dropped by the bake. Refuses the whole set (warning, false) on non-finite
    // vertices, out-of-range indices or an index count that is not a multiple of 3.
    bool addWalkableTriangles(std::span<const glm::vec3> vertices, std::span<const uint32_t> indices);
    // A walkable quad a-b-c-d (convex, in order).
    bool addWalkableQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
    // A solid box that cuts the mesh (buildings, walls). Refuses (warning, false) non-finite values and
    // half extents that are not positive. Tilted boxes cut their whole vertical extent.
    bool addObstacleBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation = glm::quat(1, 0, 0, 0));

    std::size_t walkableTriangleCount() const { return indices_.size() / 3; }
    std::size_t obstacleCount() const { return obstacles_.size(); }

    // Bakes the mesh. Never throws for bad input: the result carries the error instead.
    NavBakeResult bake(const NavBuildSettings& settings, NavBakeProgress* progress = nullptr) const;

    // The same triangles and boxes in the same order, bit for bit (a bake of either gives the same mesh).
    bool sameInput(const NavMeshBuilder& other) const;

    struct Obstacle {
        glm::vec3 center;
        glm::vec3 halfExtents;
        glm::quat rotation;
    };

  private:
    std::vector<glm::vec3> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Obstacle> obstacles_;
};

}  // namespace mb
