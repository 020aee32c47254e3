// DetourCrowd with the agent semantics the game expects: a stopping distance (braking to stand that
// far from the end of the path), speed 0 as "hold", destinations off the mesh or out of reach, and
// agents that can be switched off without losing their slot.

#include "engine/nav/NavCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/glm.hpp>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshImpl.h"

namespace mb {

namespace {

constexpr float kArriveEpsilon = 0.05f;    // with no stopping distance, "there" means this close
constexpr float kRetargetDistance = 1.0f;  // a destination nudged less than this keeps its path
constexpr float kFacingMinSpeed = 0.1f;
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
glm::vec3 ToVec(const float* v) {
    return {v[0], v[1], v[2]};
}

dtPolyRef NearestPoly(const dtNavMeshQuery& query, const dtQueryFilter& filter, const NavMesh& mesh,
                      glm::vec3 p, glm::vec3 halfExtents, bool anywhere, glm::vec3& out) {
    const glm::vec3 reach = glm::max(glm::abs(p - mesh.boundsMin()), glm::abs(p - mesh.boundsMax()));
    for (glm::vec3 ext = halfExtents;; ext *= 4.0f) {
        dtPolyRef ref = 0;
        float pt[3];
        if (dtStatusSucceed(query.findNearestPoly(&p.x, &ext.x, &filter, &ref, pt)) && ref) {
            out = ToVec(pt);
            return ref;
        }
        if (!anywhere || glm::all(glm::greaterThanEqual(ext, reach))) return 0;
    }
}

NavAgentParams Sanitized(NavAgentParams p, float maxRadius) {
    auto fix = [](float& v, float lo, float hi, float fallback, const char* name) {
        if (!std::isfinite(v)) {
            log::get().warn("NavCrowd: agent {} {} is not finite; using {}", name, v, fallback);
            v = fallback;
        } else if (v < lo || v > hi) {
            const float clamped = std::clamp(v, lo, hi);
            log::get().warn("NavCrowd: agent {} {} is out of range; clamped to {}", name, v, clamped);
            v = clamped;
        }
    };
    const NavAgentParams d;
    fix(p.radius, 0.01f, maxRadius, std::min(d.radius, maxRadius), "radius");
    fix(p.height, 0.01f, 1000.0f, d.height, "height");
    fix(p.speed, 0.0f, 1000.0f, 0.0f, "speed");
    fix(p.acceleration, 0.0f, 10000.0f, d.acceleration, "acceleration");
    fix(p.angularSpeed, 0.0f, 100000.0f, d.angularSpeed, "angularSpeed");
    fix(p.stoppingDistance, 0.0f, 10000.0f, 0.0f, "stoppingDistance");
    if (static_cast<unsigned>(p.avoidanceQuality) > static_cast<unsigned>(NavAvoidanceQuality::High)) {
        log::get().warn("NavCrowd: agent avoidance quality {} is not one of the four; using Good",
                        static_cast<int>(p.avoidanceQuality));
        p.avoidanceQuality = NavAvoidanceQuality::Good;
    }
    return p;
}

}  // namespace

struct NavCrowd::Slot {
    bool used = false;
    uint32_t generation = 0;
    bool enabled = true;
    int crowdIndex = -1;  // -1 while disabled
    NavAgentParams params;
    glm::vec3 position{0.0f};  // kept for a disabled agent
    bool hasDestination = false;
    glm::vec3 asked{0.0f};      // the destination as it was asked for
    glm::vec3 requested{0.0f};  // the mesh point nearest to what was asked for
    dtPolyRef requestedRef = 0;
    glm::vec3 destination{0.0f};  // where the agent is heading: `requested`, or its nearest reachable point
    dtPolyRef destinationRef = 0;
    float appliedSpeed = -1.0f;  // maxSpeed last handed to the crowd; -1 forces an update
    bool appliedApproach = false;
    bool coarse = false;  // advancing in the coarse pass (params.coarse, taken at a coarse update)
};

NavCrowd::NavCrowd(std::shared_ptr<const NavMesh> mesh, int maxAgents, float maxAgentRadius)
    : mesh_(std::move(mesh)),
      maxAgentRadius_(std::max(0.05f, maxAgentRadius)),
      maxAgents_(std::max(1, maxAgents)) {
    if (!mesh_) {
        log::get().error("NavCrowd: made without a navmesh; agents will not be added");
        return;
    }
    crowd_ = dtAllocCrowd();
    query_ = dtAllocNavMeshQuery();
    auto* nav = const_cast<dtNavMesh*>(&mesh_->detour());  // the crowd only reads the mesh
    if (!crowd_ || !crowd_->init(maxAgents_, maxAgentRadius_, nav) || !query_ ||
        dtStatusFailed(query_->init(nav, 2048))) {
        log::get().error("NavCrowd: Detour could not create a crowd of {} agents; agents will not be added",
                         maxAgents_);
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
    }
    if (crowd_) {
        // Adaptive velocity sampling at the four settings of Detour's demo, one per quality; "good"
        // passes smoothly at a fair cost.
        struct Sampling {
            unsigned char divs, rings, depth;
        };
        constexpr Sampling kSampling[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int q = 0; q < 4; ++q) {
            dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
            avoid.velBias = 0.5f;
            avoid.adaptiveDivs = kSampling[q].divs;
            avoid.adaptiveRings = kSampling[q].rings;
            avoid.adaptiveDepth = kSampling[q].depth;
            crowd_->setObstacleAvoidanceParams(q, &avoid);
        }
    }
    slots_.reserve(static_cast<std::size_t>(maxAgents_));
}

NavCrowd::~NavCrowd() {
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
}

NavCrowd::Slot* NavCrowd::find(NavAgentId id) {
    if (id.slot < 0 || id.slot >= static_cast<int>(slots_.size())) return nullptr;
    Slot& s = slots_[static_cast<std::size_t>(id.slot)];
    return s.used && s.generation == id.generation ? &s : nullptr;
}

const NavCrowd::Slot* NavCrowd::find(NavAgentId id) const {
    return const_cast<NavCrowd*>(this)->find(id);
}

bool NavCrowd::contains(NavAgentId id) const {
    return find(id) != nullptr;
}
int NavCrowd::agentCount() const {
    return live_;
}

bool NavCrowd::spawn(Slot& slot, glm::vec3 position) {
    glm::vec3 snapped;
    const glm::vec3 ext(std::max(2.0f, slot.params.radius * 2.0f), std::max(4.0f, slot.params.height),
                        std::max(2.0f, slot.params.radius * 2.0f));
    if (!NearestPoly(*query_, *crowd_->getFilter(0), *mesh_, position, ext, false, snapped)) return false;
    dtCrowdAgentParams p{};
    p.radius = slot.params.radius;
    p.height = slot.params.height;
    const int idx = crowd_->addAgent(&snapped.x, &p);
    if (idx < 0) return false;
    slot.crowdIndex = idx;
    slot.position = snapped;
    slot.appliedSpeed = -1.0f;
    slot.coarse = false;  // it has not lived the coarse pass's time: fine until the next coarse update
    applyParams(slot, slot.params.speed, false);
    if (slot.hasDestination) requestTarget(slot);
    return true;
}

void NavCrowd::despawn(Slot& slot) {
    if (slot.crowdIndex < 0) return;
    slot.position = seenAt(slot);
    crowd_->removeAgent(slot.crowdIndex);
    slot.crowdIndex = -1;
}

NavAgentId NavCrowd::addAgent(glm::vec3 position, const NavAgentParams& params) {
    if (!crowd_) {
        log::get().warn("NavCrowd: no crowd (Detour failed at start); agent not added");
        return {};
    }
    if (!Finite(position)) {
        log::get().warn("NavCrowd: agent position ({}, {}, {}) is not finite; agent not added", position.x,
                        position.y, position.z);
        return {};
    }
    std::size_t index = 0;
    while (index < slots_.size() && slots_[index].used) ++index;
    if (index == slots_.size()) {
        if (static_cast<int>(slots_.size()) >= maxAgents_) {
            log::get().warn("NavCrowd: full ({} agents); raise maxAgents", maxAgents_);
            return {};
        }
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    const uint32_t generation = slot.generation;
    slot = Slot{};
    slot.generation = generation;
    slot.params = Sanitized(params, maxAgentRadius_);
    if (!spawn(slot, position)) {
        log::get().warn("NavCrowd: no navmesh near ({}, {}, {}); agent not added", position.x, position.y,
                        position.z);
        return {};
    }
    slot.used = true;
    ++live_;
    return {static_cast<int>(index), generation};
}

void NavCrowd::removeAgent(NavAgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    despawn(*slot);
    slot->used = false;
    ++slot->generation;
    --live_;
}

bool NavCrowd::setDestination(NavAgentId id, glm::vec3 destination) {
    Slot* slot = find(id);
    if (!slot) {
        log::get().warn("NavCrowd: destination for an agent that is not in the crowd");
        return false;
    }
    if (!Finite(destination)) {
        log::get().warn("NavCrowd: destination ({}, {}, {}) refused: not a finite position", destination.x,
                        destination.y, destination.z);
        return false;
    }
    // Scripts set the same destination every frame (a car's next waypoint): the mesh does not
    // change under a crowd, so the same point snaps to the same place as last time.
    if (slot->hasDestination && destination == slot->asked) return true;
    glm::vec3 snapped;
    const dtPolyRef ref =
        NearestPoly(*query_, *crowd_->getFilter(0), *mesh_, destination, {2.0f, 4.0f, 2.0f}, true, snapped);
    if (!ref) {
        log::get().warn("NavCrowd: the navmesh is empty; destination refused");
        return false;
    }
    const bool same =
        slot->hasDestination && ref == slot->requestedRef && glm::distance(snapped, slot->requested) < 1e-4f;
    slot->asked = destination;
    if (same) return true;  // nudged by less than the mesh can tell: keep the path
    slot->hasDestination = true;
    slot->requested = snapped;
    slot->requestedRef = ref;
    slot->destination = snapped;
    slot->destinationRef = ref;
    if (slot->crowdIndex >= 0) requestTarget(*slot);
    return true;
}

void NavCrowd::requestTarget(Slot& slot) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(slot.crowdIndex);
    const dtQueryFilter* filter = crowd_->getFilter(0);
    // A target that moved a little (a chased player) slides the corridor's end instead of planning anew.
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial &&
        slot.destinationRef == slot.requestedRef &&
        dtVdist(ag->targetPos, &slot.requested.x) < kRetargetDistance &&
        ag->corridor.moveTargetPosition(&slot.requested.x, query_, filter) &&
        ag->corridor.getLastPoly() == slot.requestedRef &&
        dtVdist(ag->corridor.getTarget(), &slot.requested.x) < 1e-3f) {
        ag->targetRef = slot.requestedRef;
        dtVcopy(ag->targetPos, &slot.requested.x);
        return;
    }
    // The crowd's own planner would stop an unreachable goal at a polygon that merely looked close;
    // send the agent to the nearest point it can reach instead.
    slot.destination = slot.requested;
    slot.destinationRef = slot.requestedRef;
    const NavMesh::Impl& m = mesh_->impl();
    const int island = islandOf(m, ag->corridor.getFirstPoly());
    if (island >= 0 && island != islandOf(m, slot.requestedRef)) {
        glm::vec3 reachable;
        if (const dtPolyRef ref = NearestOnIsland(m, *query_, island, slot.requested, reachable)) {
            slot.destination = reachable;
            slot.destinationRef = ref;
        }
    }
    crowd_->requestMoveTarget(slot.crowdIndex, slot.destinationRef, &slot.destination.x);
}

void NavCrowd::resetPath(NavAgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    slot->hasDestination = false;
    if (slot->crowdIndex >= 0) crowd_->resetMoveTarget(slot->crowdIndex);
}

bool NavCrowd::hasDestination(NavAgentId id) const {
    const Slot* slot = find(id);
    return slot && slot->hasDestination;
}

glm::vec3 NavCrowd::destination(NavAgentId id) const {
    const Slot* slot = find(id);
    return slot && slot->hasDestination ? slot->destination : position(id);
}

void NavCrowd::setParams(NavAgentId id, const NavAgentParams& params) {
    Slot* slot = find(id);
    if (!slot) return;
    const NavAgentParams p = Sanitized(params, maxAgentRadius_);
    const bool changed = p.radius != slot->params.radius || p.height != slot->params.height ||
                         p.speed != slot->params.speed || p.acceleration != slot->params.acceleration ||
                         p.avoidance != slot->params.avoidance ||
                         p.avoidanceQuality != slot->params.avoidanceQuality;
    slot->params = p;
    if (changed) slot->appliedSpeed = -1.0f;
}

NavAgentParams NavCrowd::params(NavAgentId id) const {
    const Slot* slot = find(id);
    return slot ? slot->params : NavAgentParams{};
}

void NavCrowd::applyParams(Slot& slot, float speedCap, bool finalApproach) {
    if (slot.crowdIndex < 0 || (speedCap == slot.appliedSpeed && finalApproach == slot.appliedApproach))
        return;
    const NavAgentParams& a = slot.params;
    dtCrowdAgentParams p{};
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.acceleration;
    p.maxSpeed = speedCap;
    p.collisionQueryRange = a.radius * 12.0f;
    p.pathOptimizationRange = a.radius * 30.0f;
    p.separationWeight = a.avoidance ? 2.0f : 0.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO;  // the look ahead: onFrame
    // Avoidance steers off walls too, and would never let the agent reach a goal that lies on the
    // mesh's edge (an off-mesh destination); on the last stretch the mesh's edge alone is enough.
    if (a.avoidance) p.updateFlags |= DT_CROWD_SEPARATION;
    if (a.avoidance && !finalApproach) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = static_cast<unsigned char>(a.avoidanceQuality);
    p.queryFilterType = 0;
    crowd_->updateAgentParameters(slot.crowdIndex, &p);
    slot.appliedSpeed = speedCap;
    slot.appliedApproach = finalApproach;
}

void NavCrowd::setEnabled(NavAgentId id, bool enabled) {
    Slot* slot = find(id);
    if (!slot || slot->enabled == enabled) return;
    slot->enabled = enabled;
    if (!enabled) {
        despawn(*slot);
    } else if (!spawn(*slot, slot->position)) {
        log::get().warn("NavCrowd: could not put the agent back on the mesh at ({}, {}, {})",
                        slot->position.x, slot->position.y, slot->position.z);
    }
}

bool NavCrowd::isEnabled(NavAgentId id) const {
    const Slot* slot = find(id);
    return slot && slot->enabled;
}

bool NavCrowd::warp(NavAgentId id, glm::vec3 position) {
    Slot* slot = find(id);
    if (!slot) return false;
    if (!Finite(position)) {
        log::get().warn("NavCrowd: warp to ({}, {}, {}) refused: not a finite position", position.x,
                        position.y, position.z);
        return false;
    }
    if (!slot->enabled) {
        slot->position = position;
        return true;
    }
    const glm::vec3 before = this->position(id);
    despawn(*slot);
    if (spawn(*slot, position)) return true;
    log::get().warn("NavCrowd: no navmesh near warp target ({}, {}, {}); agent stays", position.x, position.y,
                    position.z);
    spawn(*slot, before);
    return false;
}

// Path length from the agent through its corners. The crowd knows at most four corners ahead; if the
// last of them is not the end, the remainder is unknown.
float NavCrowd::remaining(const Slot& slot) const {
    if (!slot.hasDestination) return 0.0f;
    if (slot.crowdIndex < 0) return glm::distance(slot.position, slot.destination);
    const dtCrowdAgent* ag = crowd_->getAgent(slot.crowdIndex);
    // Still planning, or following a corridor that stops short of the target (the crowd plans long
    // paths in pieces): the end is not in sight yet.
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->partial ||
        ag->corridor.getLastPoly() != ag->targetRef)
        return kInf;
    if (ag->ncorners == 0) return 0.0f;
    if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) return kInf;
    float len = dtVdist(ag->npos, &ag->cornerVerts[0]);
    for (int i = 1; i < ag->ncorners; ++i)
        len += dtVdist(&ag->cornerVerts[(i - 1) * 3], &ag->cornerVerts[i * 3]);
    return len;
}

void NavCrowd::onFrame(float dt) {
    if (!crowd_ || !(dt > 0.0f) || !std::isfinite(dt)) return;
    sinceCoarse_ += dt;
    const bool coarseTurn = updates_ % kCoarseEvery == 0;
    bool anyCoarse = false;
    for (Slot& slot : slots_) {
        if (!slot.used || slot.crowdIndex < 0) continue;
        if (slot.coarse) {
            anyCoarse = true;
            if (!coarseTurn) continue;  // its speed is planned when it advances
        }
        const NavAgentParams& a = slot.params;
        float cap = a.speed;
        bool finalApproach = false;
        if (slot.hasDestination) {
            const float remaining = this->remaining(slot);
            const float stopAt = std::max(a.stoppingDistance, kArriveEpsilon);
            const float slowRange = a.radius * 2.0f;  // the crowd slows linearly within this of the end
            finalApproach = remaining <= stopAt + slowRange;
            if (remaining <= stopAt) {
                cap = 0.0f;
            } else if (std::isfinite(remaining)) {
                // Brake to reach zero at the stopping distance: v = sqrt(2 a' d), planned with half the
                // acceleration so that steering round a last corner still leaves enough to brake.
                // The crowd's own slowdown near the end is divided back out so the two do not compound.
                const float brake = std::sqrt(a.acceleration * (remaining - a.stoppingDistance));
                const dtCrowdAgent* ag = crowd_->getAgent(slot.crowdIndex);
                const float toEnd =
                    ag->ncorners > 0
                        ? std::min(dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]), slowRange)
                        : slowRange;
                cap = std::min(a.speed, brake / std::max(toEnd / slowRange, 1e-3f));
            }
        }
        applyParams(slot, cap, finalApproach);
        // The look down the corridor for a straighter way (a ray to the corner after next) cost as
        // much as finding the corners. A shortcut taken a few frames later is one nobody sees, so
        // each agent looks on one update in four, the agents taking turns.
        // A coarse agent advances on one update in four already, so it looks on each of them.
        dtCrowdAgent* ag = crowd_->getEditableAgent(slot.crowdIndex);
        if (slot.coarse || (updates_ + static_cast<unsigned>(slot.crowdIndex)) % kLookAheadEvery == 0)
            ag->params.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
        else
            ag->params.updateFlags &= ~DT_CROWD_OPTIMIZE_VIS;
    }
    ++updates_;
    // Two passes over one crowd: an agent out of the pass under way is marked inactive for it, which
    // keeps its path, corridor and velocity as they are.
    if (!anyCoarse) {
        crowd_->update(dt, nullptr);
    } else {
        setPassActive(false, true);
        crowd_->update(dt, nullptr);
        if (coarseTurn) {
            setPassActive(true, false);
            crowd_->update(sinceCoarse_, nullptr);
        }
        setPassActive(true, true);
    }
    if (coarseTurn) {
        sinceCoarse_ = 0.0f;
        for (Slot& slot : slots_) slot.coarse = slot.used && slot.params.coarse;
    }
}

void NavCrowd::setPassActive(bool coarse, bool fine) {
    for (const Slot& slot : slots_)
        if (slot.used && slot.crowdIndex >= 0)
            crowd_->getEditableAgent(slot.crowdIndex)->active = slot.coarse ? coarse : fine;
}

glm::vec3 NavCrowd::seenAt(const Slot& slot) const {
    const dtCrowdAgent* ag = crowd_->getAgent(slot.crowdIndex);
    glm::vec3 p = ToVec(ag->npos);
    if (slot.coarse) {  // on the ground, so along it only
        p.x += ag->vel[0] * sinceCoarse_;
        p.z += ag->vel[2] * sinceCoarse_;
    }
    return p;
}

glm::vec3 NavCrowd::position(NavAgentId id) const {
    const Slot* slot = find(id);
    if (!slot) return glm::vec3(0.0f);
    if (slot->crowdIndex < 0) return slot->position;
    return seenAt(*slot);
}

glm::vec3 NavCrowd::velocity(NavAgentId id) const {
    const Slot* slot = find(id);
    if (!slot || slot->crowdIndex < 0) return glm::vec3(0.0f);
    return ToVec(crowd_->getAgent(slot->crowdIndex)->vel);
}

float NavCrowd::remainingDistance(NavAgentId id) const {
    const Slot* slot = find(id);
    return slot ? remaining(*slot) : 0.0f;
}

bool NavCrowd::isStopped(NavAgentId id) const {
    const Slot* slot = find(id);
    if (!slot) return true;
    return remaining(*slot) <= std::max(slot->params.stoppingDistance, kArriveEpsilon);
}

glm::vec3 NavCrowd::facingDirection(NavAgentId id) const {
    glm::vec3 v = velocity(id);
    v.y = 0.0f;
    const float len = glm::length(v);
    return len >= kFacingMinSpeed ? v / len : glm::vec3(0.0f);
}

glm::quat turnToward(const glm::quat& current, glm::vec3 direction, float maxDegrees) {
    direction.y = 0.0f;
    const float len = glm::length(direction);
    if (!(len > 1e-5f) || !std::isfinite(len)) return current;
    direction /= len;
    // Forward is +Z: the heading's yaw is measured from +Z toward +X.
    const glm::quat target =
        glm::angleAxis(std::atan2(direction.x, direction.z), glm::vec3(0.0f, 1.0f, 0.0f));
    const float cosHalf = std::min(1.0f, std::abs(glm::dot(current, target)));
    const float angle = glm::degrees(2.0f * std::acos(cosHalf));
    if (angle <= maxDegrees || angle < 1e-4f) return target;
    if (!(maxDegrees > 0.0f)) return current;
    return glm::slerp(current, target, maxDegrees / angle);
}

}  // namespace mb
