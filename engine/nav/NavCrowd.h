#pragma once

// Agents walking a navmesh together (DetourCrowd): each follows its own path to a destination while
// steering around the others. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/nav/NavMesh.h"

class dtCrowd;
class dtNavMeshQuery;

namespace mb {

// How hard an agent looks for a way round the others: more velocity samples steer more smoothly
// and cost more (Low about a quarter of Good).
enum class NavAvoidanceQuality { Low, Medium, Good, High };

struct NavAgentParams {
    float radius = 0.4f;
    float height = 2.0f;
    float speed = 3.5f;             // top speed, m/s; 0 holds the agent where it is
    float acceleration = 8.0f;      // m/s^2, for speeding up and braking
    float angularSpeed = 120.0f;    // degrees per second, for turning the owner toward its motion
    float stoppingDistance = 0.0f;  // the agent brakes to stop this far (along its path) from the end
    bool avoidance = true;          // steer around other agents
    NavAvoidanceQuality avoidanceQuality = NavAvoidanceQuality::Good;
    // For an agent nobody watches closely (far from the view): it advances on one crowd update in
    // four, by the time since its last advance, and is seen in between where its velocity takes it.
    // Coarse and fine agents do not steer round or push apart each other. A change takes effect at
    // the next coarse update, when both kinds stand where they are.
    bool coarse = false;
    bool operator==(const NavAgentParams&) const = default;
};

// Names one agent of a crowd; stays invalid once the agent is removed (the slot's generation moves on).
struct NavAgentId {
    int slot = -1;
    uint32_t generation = 0;
    bool operator==(const NavAgentId&) const = default;
};

class NavCrowd {
  public:
    // `maxAgents` is fixed for the crowd's life; agents wider than `maxAgentRadius` are narrowed.
    explicit NavCrowd(std::shared_ptr<const NavMesh> mesh, int maxAgents = 128, float maxAgentRadius = 2.0f);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    // Places an agent at the mesh point nearest to `position`. Returns an invalid id (with a warning)
    // when the crowd is full or no mesh is near; bad parameters are clamped with a warning.
    NavAgentId addAgent(glm::vec3 position, const NavAgentParams& params);
    void removeAgent(NavAgentId id);
    bool contains(NavAgentId id) const;
    int agentCount() const;
    int capacity() const { return maxAgents_; }

    // Heads for `destination`. Off the mesh it heads for the nearest mesh point; when that cannot be
    // reached it walks to the reachable point nearest to it. A non-finite destination is refused with
    // a warning (false) and the agent keeps what it was doing.
    bool setDestination(NavAgentId id, glm::vec3 destination);
    void resetPath(NavAgentId id);  // forget the destination and brake
    bool hasDestination(NavAgentId id) const;
    glm::vec3 destination(NavAgentId id) const;  // the mesh point the agent heads for

    void setParams(NavAgentId id, const NavAgentParams& params);
    NavAgentParams params(NavAgentId id) const;

    // A disabled agent is taken out of the crowd: it does not move and others do not avoid it. It keeps
    // its destination and resumes from where it stood when enabled again.
    void setEnabled(NavAgentId id, bool enabled);
    bool isEnabled(NavAgentId id) const;

    // Moves the agent to the mesh point nearest to `position` at once (its path is planned again).
    bool warp(NavAgentId id, glm::vec3 position);

    // Advances every enabled agent by dt seconds (a coarse one on its turn, see NavAgentParams).
    // dt <= 0 or non-finite does nothing.
    void onFrame(float dt);

    glm::vec3 position(NavAgentId id) const;
    glm::vec3 velocity(NavAgentId id) const;
    // Path length still to walk; infinity while the end of a long path is not in sight, 0 with no
    // destination.
    float remainingDistance(NavAgentId id) const;
    // True with no destination, or once the remaining distance is within the stopping distance.
    bool isStopped(NavAgentId id) const;
    // Horizontal unit direction to face (the way the agent moves), or zero while it stands.
    glm::vec3 facingDirection(NavAgentId id) const;

    const NavMesh& mesh() const { return *mesh_; }

  private:
    struct Slot;
    Slot* find(NavAgentId id);
    const Slot* find(NavAgentId id) const;
    bool spawn(Slot& slot, glm::vec3 position);
    void despawn(Slot& slot);
    void requestTarget(Slot& slot);
    void applyParams(Slot& slot, float speedCap, bool finalApproach);
    float remaining(const Slot& slot) const;
    glm::vec3 seenAt(const Slot& slot) const;  // where an agent in the crowd stands now
    void setPassActive(bool coarse, bool fine);

    std::shared_ptr<const NavMesh> mesh_;
    dtCrowd* crowd_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;  // ours: moving a corridor's end needs a mutable query
    float maxAgentRadius_;
    int maxAgents_;
    std::vector<Slot> slots_;
    int live_ = 0;
    unsigned updates_ = 0;  // crowd updates so far, for the agents' turns at looking ahead
    static constexpr unsigned kLookAheadEvery = 4;
    float sinceCoarse_ = 0.0f;  // seconds since the coarse agents last advanced
    static constexpr unsigned kCoarseEvery = 4;
};

// Turns `current` about the vertical axis toward facing `direction` (horizontal part), by at most
// maxDegrees. A zero direction leaves it as it is.
glm::quat turnToward(const glm::quat& current, glm::vec3 direction, float maxDegrees);

}  // namespace mb
