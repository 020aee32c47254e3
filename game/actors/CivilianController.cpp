/*
 * Walks toward trPlayer in physics steps while stopNow is clear; contact with the player sets that
 * flag, and the routine started when contact ends clears it.
 */
#include "game/actors/CivilianController.h"

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace mb::game {

MB_METHODS(CivilianController, Component) {}

namespace {
bool isPlayer(const Collision& c) {
    const SceneObject* o = c.sceneObject();
    return o && o->hasTag("Player");
}
}  // namespace

void CivilianController::setWalk(bool on) {
    if (auto* animator = component<Animator>()) animator->setBool("Walk", on);
}

void CivilianController::onStart() {
    setWalk(true);
}

void CivilianController::onPhysicsStep() {
    if (stopNow || !trPlayer) return;
    Transform& self = *transform();
    const glm::vec3 to = trPlayer->transform().position() - self.position();
    dist = glm::length(to);
    // On the target itself there is no direction to turn to.
    if (dist <= 0.0f) return;
    const float dt = Time::physicsStepDuration();
    const glm::quat wanted = lookRotation(to);
    // Turns by a fraction of the remaining angle: rotSpeed 3 and a 0.02 s step give 0.06. The
    // clamp stops a long step from turning past the target.
    self.setRotation(glm::slerp(self.rotation(), wanted, std::clamp(rotSpeed * dt, 0.0f, 1.0f)));
    // Steps along the new facing, not straight at the target, so the path curves.
    self.setPosition(self.position() + self.forward() * (plSpeed * dt));
}

void CivilianController::onCollisionBegin(Collision& collision) {
    if (!isPlayer(collision)) return;
    stopNow = true;
    setWalk(false);
}

void CivilianController::onCollisionEnd(Collision& collision) {
    if (isPlayer(collision)) startRoutine(StopCivilian());
}

Routine CivilianController::StopCivilian() {
    co_await WaitSeconds(kWalkOnDelay);
    setWalk(true);
    stopNow = false;
}

}  // namespace mb::game
