/*
 * Ties a game object to one agent of the navigation system's crowd. Calls from game code store
 * their wish in the component and pass it on at once if the agent is in a crowd; otherwise
 * beforeStep delivers it after joining. beforeStep carries transform, settings and destination
 * into the crowd, and afterStep brings position and facing back. Crowd positions are at the feet,
 * so the transform sits baseOffset above them.
 */
#include "engine/nav/NavMeshAgent.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/nav/NavigationSystem.h"

namespace mb {

MB_METHODS(NavMeshAgent, Component) {
    table.add("ResetPath", &NavMeshAgent::ResetPath);
}

namespace {
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
constexpr float kMovedBySomeoneElse = 1e-3f;  // transform moves beyond this since our last write are warps
}  // namespace

void NavMeshAgent::Awake() {
    Engine::current().system<NavigationSystem>().add(*this);
}

// Gives the crowd only while id_ is valid in it. The generation is compared as well, since an id
// from an earlier crowd could match a slot of a new one. Callers take null to mean that the agent
// is in no crowd.
NavCrowd* NavMeshAgent::crowd() const {
    if (!Engine::exists()) return nullptr;
    NavigationSystem* sys = Engine::current().findSystem<NavigationSystem>();
    if (!sys || !sys->crowd() || sys->generation() != generation_ || !sys->crowd()->Contains(id_))
        return nullptr;
    return sys->crowd();
}

// Fields not set here keep the defaults of NavAgentParams.
NavAgentParams NavMeshAgent::params() const {
    NavAgentParams p;
    p.radius = radius;
    p.height = height;
    p.speed = speed;
    p.acceleration = acceleration;
    p.angularSpeed = angularSpeed;
    p.stoppingDistance = stoppingDistance;
    p.avoidance = obstacleAvoidance;
    return p;
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    if (!Finite(target)) {
        log::get().warn("NavMeshAgent '{}': destination ({}, {}, {}) refused: not a finite position", name(),
                        target.x, target.y, target.z);
        return false;
    }
    hasDestination_ = true;
    destination_ = target;
    destinationSent_ = false;
    if (NavCrowd* c = crowd(); c && isActiveAndEnabled()) {
        // Marked as sent so that beforeStep does not plan the same path again.
        destinationSent_ = true;
        return c->SetDestination(id_, target);
    }
    return true;  // sent once the agent is on a mesh
}

glm::vec3 NavMeshAgent::destination() const {
    if (NavCrowd* c = crowd(); c && hasDestination_) return c->Destination(id_) + glm::vec3(0, baseOffset, 0);
    if (hasDestination_) return destination_;
    return transform() ? transform()->position() : glm::vec3(0.0f);
}

void NavMeshAgent::ResetPath() {
    // Cleared even without a crowd, so that beforeStep will not send a forgotten destination
    // later.
    hasDestination_ = false;
    if (NavCrowd* c = crowd()) c->ResetPath(id_);
}

bool NavMeshAgent::Warp(const glm::vec3& position) {
    if (!Finite(position)) {
        log::get().warn("NavMeshAgent '{}': warp to ({}, {}, {}) refused: not a finite position", name(),
                        position.x, position.y, position.z);
        return false;
    }
    NavCrowd* c = crowd();
    if (!c) {
        transform()->setPosition(position);  // placed on the mesh when one arrives
        return false;
    }
    if (!c->Warp(id_, position - glm::vec3(0, baseOffset, 0))) return false;
    if (updatePosition) {
        // Recorded as our own write; otherwise beforeStep would take the jump for a move by
        // someone else and warp again.
        lastWritten_ = c->Position(id_) + glm::vec3(0, baseOffset, 0);
        transform()->setPosition(lastWritten_);
        wrote_ = true;
    }
    return true;
}

glm::vec3 NavMeshAgent::velocity() const {
    NavCrowd* c = crowd();
    return c && isActiveAndEnabled() ? c->Velocity(id_) : glm::vec3(0.0f);
}

float NavMeshAgent::remainingDistance() const {
    if (NavCrowd* c = crowd()) return c->RemainingDistance(id_);
    // Infinity, so that an agent still waiting for a mesh does not look as if it had arrived.
    return hasDestination_ ? INFINITY : 0.0f;
}

bool NavMeshAgent::isStopped() const {
    if (NavCrowd* c = crowd()) return c->IsStopped(id_);
    return !hasDestination_;
}

void NavMeshAgent::OnEnable() {
    if (NavCrowd* c = crowd()) c->SetEnabled(id_, true);  // moved meanwhile? beforeStep warps it
}

void NavMeshAgent::OnDisable() {
    if (NavCrowd* c = crowd()) c->SetEnabled(id_, false);
}

void NavMeshAgent::OnDestroy() {
    if (NavCrowd* c = crowd()) c->RemoveAgent(id_);
    id_ = {};
}

// Joins the current crowd if need be, then hands it whatever changed since the last step: a
// transform moved by someone else (a warp), inspector values, a destination set before joining.
void NavMeshAgent::beforeStep(NavCrowd& c, uint64_t generation) {
    const glm::vec3 feet = transform()->position() - glm::vec3(0, baseOffset, 0);
    const NavAgentParams p = params();
    if (generation_ != generation || !c.Contains(id_)) {
        // A failed placement is not repeated each step while the object stays within 1 cm of the
        // spot and the crowd is the same.
        if (placeFailed_ && generation_ == generation && glm::distance(feet, failedAt_) < 0.01f) return;
        generation_ = generation;
        id_ = c.AddAgent(feet, p);
        sent_ = p;
        placeFailed_ = !c.Contains(id_);
        if (placeFailed_) {
            failedAt_ = feet;  // tried again once the object moves or the mesh changes
            return;
        }
        // A newly added agent has no destination yet, so a stored one must be sent again.
        destinationSent_ = false;
        // lastWritten_ dates from before this agent was added; comparing against it could cause a
        // false warp.
        wrote_ = false;
    } else if (wrote_ && glm::distance(transform()->position(), lastWritten_) > kMovedBySomeoneElse) {
        c.Warp(id_, feet);
    }
    if (p != sent_) {
        c.SetParams(id_, p);
        sent_ = p;
    }
    if (hasDestination_ && !destinationSent_) {
        destinationSent_ = true;
        c.SetDestination(id_, destination_);
    }
}

void NavMeshAgent::afterStep(NavCrowd& c, float dt) {
    if (!c.Contains(id_)) return;
    Transform& t = *transform();
    if (updatePosition) {
        // The position is remembered as it is written, for the comparison in beforeStep.
        lastWritten_ = c.Position(id_) + glm::vec3(0, baseOffset, 0);
        t.setPosition(lastWritten_);
        wrote_ = true;
    }
    if (updateRotation && dt > 0.0f) {
        const glm::vec3 facing = c.FacingDirection(id_);
        // Turns by at most angularSpeed * dt degrees: 120 degrees per second over 0.02 s allows
        // 2.4. A standing agent has no facing and keeps its rotation.
        if (facing != glm::vec3(0.0f)) t.setRotation(TurnToward(t.rotation(), facing, angularSpeed * dt));
    }
}

}  // namespace mb
