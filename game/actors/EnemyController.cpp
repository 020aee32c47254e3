/*
 * Steers one enemy through two fields carried from frame to frame: chaseStep sets patrol, which
 * decides whether patrolStep runs on the next frame, and onFrame measures distance late, for the
 * next frame's decisions. Both steps may give the agent a destination; chaseStep runs second, so a
 * player in sight wins over the waypoint.
 */
#include "game/actors/EnemyController.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/Steering.h"
#include "game/common/SceneSignals.h"

namespace mb::game {

MB_METHODS(EnemyController, Component) {}

SceneObject* EnemyController::waypoint(int index) const {
    return index >= 0 && index < count() ? targetsPatrol[static_cast<size_t>(index)].get() : nullptr;
}

void EnemyController::onStart() {
    target = SceneObject::findWithTag("Player");
    agent = component<NavAgent>();
    anim = component<Animator>();
    if (!targetsPatrol.empty()) {
        wayPointTarget = waypoint(increamental);
        increamental = 0;
    }
}

void EnemyController::onFrame() {
    if (auto* self = component<DetectCollision>(); self && self->die) {
        if (agent) agent->setEnabled(false);
        return;
    }
    // chaseStep leaves "punch" untouched once the player is out of range, so this line is what
    // ends the punching when the player walks off.
    if (distance >= kPunchClearDistance && anim) anim->setBool("punch", false);
    if (patrol) patrolStep();
    chaseStep();

    const float speed = agent ? glm::length(agent->velocity()) : 0.0f;
    if (anim) anim->setFloat("Speed", speed);
    if (SceneObject* player = target.get())
        distance = glm::distance(transform()->position(), player->transform().position());
    // At 50 frames a second one turn covers 5 x 0.02 = 0.1 of the angle; this one on top of
    // chaseStep's brings it to 0.19.
    if (speed >= kSecondTurnSpeed && target) turnToward(target->transform().position());
}

void EnemyController::patrolStep() {
    if (targetsPatrol.empty()) {
        petrolSpeed = 0.0f;
        return;
    }
    petrolSpeed = kPatrolSpeed;
    SceneObject* goal = wayPointTarget.get();
    if (!goal) return;  // a waypoint destroyed under the route: the enemy keeps its last heading
    wDistance = glm::distance(transform()->position(), goal->transform().position());
    if (wDistance < kWaypointReachedDistance) {
        // increamental is the index to take on this arrival. With three waypoints it stands at 3
        // after the last one is taken, which fails this test and wraps the route to waypoint 0.
        if (increamental < count()) {
            wayPointTarget = waypoint(increamental);
            increamental += 1;
        } else {
            increamental = 0;
            wayPointTarget = waypoint(0);
        }
        goal = wayPointTarget.get();
        if (!goal) return;
    }
    if (agent) agent->setDestination(goal->transform().position());
    turnToward(goal->transform().position());
}

void EnemyController::chaseStep() {
    SceneObject* player = target.get();
    if (player && distance <= lookRadius && !SceneSignals::driveMode) {
        if (agent) agent->speed = AgentSpeed;
        patrol = false;
        const glm::vec3 at = player->transform().position();
        turnToward(at);
        if (agent) agent->setDestination(at);
        // With a stopping distance of 1.5 the limit is 1.7: at 1.8 the enemy keeps running and
        // patrol goes back on, at 1.6 it stands and patrol stays off.
        if (distance > (agent ? agent->stoppingDistance : 0.0f) + kRangeSlack) {
            patrol = true;
        } else if (anim) {
            const bool strong = m_DetectCollision && m_DetectCollision->healthPoints > kWeakenedPoints;
            anim->setBool("punch", strong);
        }
    } else {
        patrol = true;
        // petrolSpeed is 0 for a route without waypoints, so such an enemy halts here once it
        // loses the player.
        if (agent) agent->speed = petrolSpeed;
    }
}

void EnemyController::turnToward(const glm::vec3& point) {
    Transform& self = *transform();
    self.setRotation(TurnTowardPoint(self.rotation(), self.position(), point, Time::frameDuration()));
}

void EnemyController::onTriggerBegin(Collider& other) {
    if (SceneObject* o = other.sceneObject(); o && o->hasTag("sword"))
        log::info("working in enemyController");
}

}  // namespace mb::game
