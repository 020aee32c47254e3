/*
 * Connects a scene object to an agent in the navigation crowd, named by id_ and valid only
 * together with generation_. Requests made before the agent has joined are kept in the component.
 * beforeStep joins the crowd and passes on pending changes, and afterStep copies the simulated
 * position and facing back to the transform. Crowd positions are at the feet, so baseOffset is
 * subtracted on the way in and added on the way out.
 */
#include "engine/nav/NavAgent.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/nav/NavigationSystem.h"

namespace mb {

MB_METHODS(NavAgent, Component) {
    table.add("ResetPath", &NavAgent::resetPath);
}

namespace {
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
constexpr float kMovedBySomeoneElse = 1e-3f;  // transform moves beyond this since our last write are warps
}  // namespace

void NavAgent::onWake() {
    system_ = &Engine::current().system<NavigationSystem>();
    system_->add(*this);
}

NavCrowd* NavAgent::crowd() const {
    if (!Engine::exists()) return nullptr;
    // Kept from onWake: scripts ask several times a frame, and a system lives as long as its engine.
    NavigationSystem* sys = system_ ? system_ : Engine::current().findSystem<NavigationSystem>();
    // An id means something only in the crowd that issued it, so a changed generation counts as
    // having no crowd even if the new one happens to contain an equal id.
    if (!sys || !sys->crowd() || sys->generation() != generation_ || !sys->crowd()->contains(id_))
        return nullptr;
    return sys->crowd();
}

// Rebuilt from the public fields on every step and compared with sent_, which is how edits made at
// run time are noticed. A setting left out here would not reach the crowd.
NavAgentParams NavAgent::params() const {
    NavAgentParams p;
    p.radius = radius;
    p.height = height;
    p.speed = speed;
    p.acceleration = acceleration;
    p.angularSpeed = angularSpeed;
    p.stoppingDistance = stoppingDistance;
    p.avoidance = obstacleAvoidance;
    p.avoidanceQuality = avoidanceQuality;
    p.coarse = coarse;
    return p;
}

bool NavAgent::setDestination(const glm::vec3& target) {
    if (!Finite(target)) {
        log::get().warn("NavAgent '{}': destination ({}, {}, {}) refused: not a finite position", name(),
                        target.x, target.y, target.z);
        return false;
    }
    hasDestination_ = true;
    destination_ = target;
    destinationSent_ = false;
    // Without a live agent the target stays marked as unsent and beforeStep delivers it, so true
    // here can mean stored rather than accepted by the crowd.
    if (NavCrowd* c = crowd(); c && isLive()) {
        destinationSent_ = true;
        return c->setDestination(id_, target);
    }
    return true;  // sent once the agent is on a mesh
}

glm::vec3 NavAgent::destination() const {
    if (NavCrowd* c = crowd(); c && hasDestination_) return c->destination(id_) + glm::vec3(0, baseOffset, 0);
    if (hasDestination_) return destination_;
    return transform() ? transform()->position() : glm::vec3(0.0f);
}

void NavAgent::resetPath() {
    hasDestination_ = false;
    if (NavCrowd* c = crowd()) c->resetPath(id_);
}

bool NavAgent::warp(const glm::vec3& position) {
    if (!Finite(position)) {
        log::get().warn("NavAgent '{}': warp to ({}, {}, {}) refused: not a finite position", name(),
                        position.x, position.y, position.z);
        return false;
    }
    NavCrowd* c = crowd();
    // False means that the agent was not placed on a mesh, although the transform has moved.
    if (!c) {
        transform()->setPosition(position);  // placed on the mesh when one arrives
        return false;
    }
    if (!c->warp(id_, position - glm::vec3(0, baseOffset, 0))) return false;
    if (updatePosition) {
        // Records the position the crowd actually holds, which need not be the one requested.
        // Keeping it in lastWritten_ stops beforeStep from taking this write for an outside move
        // and warping again.
        lastWritten_ = c->position(id_) + glm::vec3(0, baseOffset, 0);
        transform()->setPosition(lastWritten_);
        wrote_ = true;
    }
    return true;
}

glm::vec3 NavAgent::velocity() const {
    NavCrowd* c = crowd();
    return c && isLive() ? c->velocity(id_) : glm::vec3(0.0f);
}

float NavAgent::remainingDistance() const {
    if (NavCrowd* c = crowd()) return c->remainingDistance(id_);
    // With a destination pending but no crowd the distance is unknown, and infinity keeps an
    // arrival test such as "remaining <= stoppingDistance" from passing early.
    return hasDestination_ ? INFINITY : 0.0f;
}

bool NavAgent::isStopped() const {
    if (NavCrowd* c = crowd()) return c->isStopped(id_);
    return !hasDestination_;
}

void NavAgent::onActivate() {
    if (NavCrowd* c = crowd()) c->setEnabled(id_, true);  // moved meanwhile? beforeStep warps it
}

void NavAgent::onDeactivate() {
    if (NavCrowd* c = crowd()) c->setEnabled(id_, false);
}

void NavAgent::onDestroy() {
    if (NavCrowd* c = crowd()) c->removeAgent(id_);
    id_ = {};
}

// Joins the current crowd if need be, then hands it whatever changed since the last step: a
// transform moved by someone else (a warp), inspector values, a destination set before joining.
void NavAgent::beforeStep(NavCrowd& c, uint64_t generation) {
    // With baseOffset 0.5, a transform at y 2.0 has its feet at 1.5; afterStep adds the 0.5 back.
    const glm::vec3 feet = transform()->position() - glm::vec3(0, baseOffset, 0);
    const NavAgentParams p = params();
    if (generation_ != generation || !c.contains(id_)) {
        // After a failed placement the crowd does not contain the agent, so without this test
        // addAgent would run again on every step while the object stands still.
        if (placeFailed_ && generation_ == generation && glm::distance(feet, failedAt_) < 0.01f) return;
        generation_ = generation;
        id_ = c.addAgent(feet, p);
        sent_ = p;
        placeFailed_ = !c.contains(id_);
        if (placeFailed_) {
            failedAt_ = feet;  // tried again once the object moves or the mesh changes
            return;
        }
        // A new crowd knows nothing of the stored destination, so it is sent again below. Clearing
        // wrote_ keeps a position written under the previous crowd from being compared with the
        // transform.
        destinationSent_ = false;
        wrote_ = false;
    } else if (wrote_ && glm::distance(transform()->position(), lastWritten_) > kMovedBySomeoneElse) {
        // If the last write put x at 5.0 and a script has since set 5.5, the 0.5 difference
        // exceeds 0.001 and the agent follows the transform instead of pulling it back.
        c.warp(id_, feet);
    }
    if (p != sent_) {
        c.setParams(id_, p);
        sent_ = p;
    }
    if (hasDestination_ && !destinationSent_) {
        // Marked before the call and whatever its result, so a destination the crowd turns down is
        // not offered again on each step.
        destinationSent_ = true;
        c.setDestination(id_, destination_);
    }
}

void NavAgent::afterStep(NavCrowd& c, float dt) {
    if (!c.contains(id_)) return;
    Transform& t = *transform();
    if (updatePosition) {
        lastWritten_ = c.position(id_) + glm::vec3(0, baseOffset, 0);
        t.setPosition(lastWritten_);
        wrote_ = true;
    }
    if (updateRotation && dt > 0.0f) {
        const glm::vec3 facing = c.facingDirection(id_);
        // A zero facing gives no direction to turn to, so the rotation is kept. The turn is scaled
        // by time: angularSpeed 120 with dt 0.02 passes 2.4 for this step.
        if (facing != glm::vec3(0.0f)) t.setRotation(turnToward(t.rotation(), facing, angularSpeed * dt));
    }
}

}  // namespace mb
