#include "platform/character/CharacterMotor.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace mb {

namespace {
// The ground ray starts this far above the feet, inside the capsule, so the body's own capsule and
// the pavement it stands on are never mistaken for one another.
constexpr float kGroundRayLift = 0.1f;
// Rising faster than this is a jump under way, not a slope: the ground does not catch it.
constexpr float kRisingSpeed = 1.0f;
constexpr float kStillMove = 1e-3f;
// Ground lost for less than this still counts as ground: a step off a kerb, a seam between two paving
// slabs, still takes a jump press and keeps the running pose.
constexpr float kGroundGrace = 0.1f;
}  // namespace

MB_METHODS(CharacterMotor, Component) {}

void CharacterMotor::onWake() {
    if (auto* capsule = component<CapsuleCollider>()) {
        capsuleHeight_ = capsule->height;
        capsuleCenter_ = capsule->center;
        capsuleKnown_ = true;
    }
}

void CharacterMotor::move(glm::vec3 move, bool crouch, bool jump) {
    RigidBody* body = component<RigidBody>();
    if (!body) {
        if (!warnedBody_) log::error("CharacterMotor on '{}' needs a RigidBody to move", name());
        warnedBody_ = true;
        return;
    }
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z)) move = glm::vec3(0.0f);
    if (glm::length(move) > 1.0f) move = glm::normalize(move);

    checkGround(*body);
    // Turn and walk in the character's own frame, on the plane of the ground under it.
    glm::vec3 local = transform()->inverseTransformDirection(move);
    local.y = 0.0f;
    turnAmount = (std::abs(local.x) > kStillMove || std::abs(local.z) > kStillMove)
                     ? std::atan2(local.x, local.z)
                     : 0.0f;
    forwardAmount = std::max(0.0f, local.z);
    turn(Time::frameDuration());

    const bool moving = glm::length(move) > kStillMove;
    if (grounded_)
        groundMove(*body, crouch, jump);
    else
        airMove(*body, moving);

    // Grip while standing, slide while moving or flying, so walls and kerbs never snag the capsule.
    if (auto* capsule = component<CapsuleCollider>())
        capsule->friction = grounded_ && !moving ? 1.0f : 0.0f;
    updateAnimator(*body, moving);
}

void CharacterMotor::checkGround(const RigidBody& body) {
    if (body.velocity.y > kRisingSpeed) {
        grounded_ = false;
        groundNormal_ = {0.0f, 1.0f, 0.0f};
        return;
    }
    const glm::vec3 origin = transform()->position() + glm::vec3(0.0f, kGroundRayLift, 0.0f);
    RaycastHit hit;
    if (Physics::raycast(origin, {0.0f, -1.0f, 0.0f}, hit, kGroundRayLift + groundCheckDistance)) {
        grounded_ = true;
        groundNormal_ = hit.normal;
        lastGround_ = Time::time();
        return;
    }
    // Measured in game time, not in moves: a character held on a wall for a while is off the ground.
    grounded_ = grounded_ && Time::time() - lastGround_ < kGroundGrace;
    if (!grounded_) groundNormal_ = {0.0f, 1.0f, 0.0f};
}

void CharacterMotor::turn(float dt) {
    const float speed = stationaryTurnSpeed + (movingTurnSpeed - stationaryTurnSpeed) * forwardAmount;
    const float wanted = glm::degrees(turnAmount);
    float step = turnAmount * speed * dt;
    // Never swing past the move's heading in one step.
    step = std::clamp(step, -std::abs(wanted), std::abs(wanted));
    if (step != 0.0f) transform()->setRotation(euler(0.0f, step, 0.0f) * transform()->rotation());
}

void CharacterMotor::groundMove(RigidBody& body, bool crouch, bool jump) {
    scaleCapsule(crouch);
    if (body.isKinematic) return;  // held by someone else (a wall being climbed): nothing to push
    glm::vec3 velocity = body.velocity;
    if (jump && !crouching_) {
        velocity.y = jumpPower;
        grounded_ = false;
        body.velocity = velocity;
        return;
    }
    glm::vec3 along = wantedVelocity();
    // Follow the slope rather than push into it or lift off it.
    along -= groundNormal_ * glm::dot(along, groundNormal_);
    body.velocity = {along.x, std::min(velocity.y, 0.0f) + along.y, along.z};
}

glm::vec3 CharacterMotor::wantedVelocity() const {
    return transform()->forward() * (forwardAmount * runSpeed * moveSpeedMultiplier);
}

void CharacterMotor::airMove(RigidBody& body, bool steering) {
    scaleCapsule(false);
    if (body.isKinematic) return;
    if (steering) {
        const glm::vec3 wanted = wantedVelocity();
        const float share = std::clamp(airControl, 0.0f, 1.0f);
        const glm::vec3 v = body.velocity;
        body.velocity = {v.x + (wanted.x - v.x) * share, v.y, v.z + (wanted.z - v.z) * share};
    }
    const glm::vec3 extra = Physics::gravity() * (gravityMultiplier - 1.0f);
    if (glm::length(extra) > 0.0f) body.addForce(extra, ForceMode::Acceleration);
}

void CharacterMotor::scaleCapsule(bool crouch) {
    auto* capsule = component<CapsuleCollider>();
    if (!capsule || !capsuleKnown_) return;
    if (crouch && grounded_) {
        crouching_ = true;
        capsule->height = capsuleHeight_ * crouchHeightFactor;
        capsule->center = capsuleCenter_ * crouchHeightFactor;
        return;
    }
    if (!crouching_) return;
    // Standing up needs room over the head: under a low ceiling the character stays down.
    const glm::vec3 from = transform()->position() + glm::vec3(0.0f, capsule->radius, 0.0f);
    if (Physics::raycast(from, {0.0f, 1.0f, 0.0f}, capsuleHeight_ - capsule->radius)) return;
    crouching_ = false;
    capsule->height = capsuleHeight_;
    capsule->center = capsuleCenter_;
}

void CharacterMotor::updateAnimator(const RigidBody& body, bool moving) {
    Animator* a = animator();
    if (!a || !a->runtimeAnimatorController()) return;
    a->setFloat("Forward", forwardAmount);
    a->setFloat("Turn", turnAmount);
    a->setBool("Crouch", crouching_);
    a->setBool("OnGround", grounded_);
    if (!grounded_) a->setFloat("Jump", body.velocity.y);
    a->setSpeed(grounded_ && moving ? animSpeedMultiplier : 1.0f);
}

}  // namespace mb
