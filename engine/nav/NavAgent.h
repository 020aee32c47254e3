#pragma once
// A navigation agent on a scene object: walks its transform over the navmesh to a destination,
// turning it toward its motion, braking to stop at the stopping distance and steering around other
// agents. A disabled agent (or one on an inactive object) leaves its transform alone.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/nav/NavCrowd.h"

namespace mb {

class NavigationSystem;

class NavAgent final : public Component {
    MB_COMPONENT(NavAgent)

  public:
    // Inspector values; a change takes effect at the next navigation step.
    float speed = 3.5f;           // m/s; 0 holds the agent where it stands
    float acceleration = 8.0f;    // m/s^2
    float angularSpeed = 120.0f;  // degrees per second
    float stoppingDistance = 0.0f;
    float radius = 0.4f;
    float height = 2.0f;
    float baseOffset = 0.0f;  // height of the transform's origin above the mesh
    bool obstacleAvoidance = true;
    NavAvoidanceQuality avoidanceQuality = NavAvoidanceQuality::Good;
    bool coarse = false;  // advances on one crowd update in four: for agents far from the view
    bool updatePosition = true;  // false: the agent moves, the transform does not
    bool updateRotation = true;

    // Heads for `target` (off the mesh: its nearest mesh point; out of reach: the nearest reachable
    // point). A non-finite target is refused with a warning and false; the old destination is kept.
    bool setDestination(const glm::vec3& target);
    glm::vec3 destination() const;  // where the agent heads (the transform's position with none)
    void resetPath();
    bool hasPath() const { return hasDestination_; }
    // Moves the agent to `position` (its nearest mesh point) at once.
    bool warp(const glm::vec3& position);

    glm::vec3 velocity() const;
    float remainingDistance() const;
    // True with no destination, or once the remaining distance is within the stopping distance.
    bool isStopped() const;
    bool isOnNavMesh() const { return crowd() != nullptr; }

    void onWake() override;
    void onActivate() override;
    void onDeactivate() override;
    void onDestroy() override;

  private:
    friend class NavigationSystem;
    NavCrowd* crowd() const;  // the crowd this agent is in, or null
    NavAgentParams params() const;
    void beforeStep(NavCrowd& crowd, uint64_t generation);
    void afterStep(NavCrowd& crowd, float dt);

    NavigationSystem* system_ = nullptr;  // the engine's, once woken
    NavAgentId id_;
    uint64_t generation_ = 0;  // of the NavigationSystem mesh that id_ belongs to
    bool hasDestination_ = false;
    glm::vec3 destination_{0.0f};  // as asked for
    bool destinationSent_ = false;
    glm::vec3 lastWritten_{0.0f};  // where this agent last put its transform
    bool wrote_ = false;
    NavAgentParams sent_;
    bool placeFailed_ = false;
    glm::vec3 failedAt_{0.0f};
};

}  // namespace mb
