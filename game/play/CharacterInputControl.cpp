/*
 * Turns player input into walking, jumping or climbing. The frame step samples the jump press and
 * casts the wall ray, which sets isClimbing; the physics step reads both, then either feeds the
 * motor or moves the character over the wall, and clears the press. Two delayed calls, registered
 * by name, finish what these steps begin: ClimbAgain() turns the ray back on after a jump, and
 * waitForClimbing() takes the body's gravity once a climb is under way.
 */
#include "game/play/CharacterInputControl.h"

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"

namespace mb::game {

MB_METHODS(CharacterInputControl, Component) {
    table.add("waitForClimbing", &CharacterInputControl::waitForClimbing);
    table.add("ClimbAgain", &CharacterInputControl::ClimbAgain);
}

namespace {
constexpr float kFlatCamera = 0.00001f;
}

// Checks the number before the cast, so addForce() never receives a value that matches no mode.
ForceMode CharacterInputControl::pushMode(int value) {
    switch (value) {
        case static_cast<int>(ForceMode::Force):
        case static_cast<int>(ForceMode::Impulse):
        case static_cast<int>(ForceMode::VelocityChange):
        case static_cast<int>(ForceMode::Acceleration):
            return static_cast<ForceMode>(value);
        default:  // 10, and anything else outside the usual modes: a mass-free push
            return ForceMode::Acceleration;
    }
}

// ---------------------------------------------------------------- scene start

void CharacterInputControl::onStart() {
    if (Camera* main = Camera::main()) {
        m_Cam = main->sceneObject();
    } else {
        log::warn(
            "CharacterInputControl: no main camera found; camera-relative controls need one (a camera "
            "marked main), so the stick moves along the scene's own axes");
        m_Cam.reset();
    }
    m_Character = component<CharacterMotor>();
    stopRay = false;
}

// ---------------------------------------------------------------- every frame

void CharacterInputControl::onFrame() {
    // Paused: no step follows this frame, so a jump pressed now would wait and fire on resume, and
    // the wall test's push would have nothing to act on.
    if (Time::timeScale() == 0.0f) {
        m_Jump = false;
        return;
    }
    m_Jump = Input::getButtonDown("Jump");
    // The test comes before the jump is handled, so on a frame with both a wall hit and a jump,
    // letGo() has the last word on isClimbing.
    if (!stopRay) wallTest();
    if (m_Jump) {
        letGo();  // m_Jump stays up for the next physics step, which hands it to the controller
    } else {
        m_Jump = Input::getButtonDown("Jump");
    }
}

// Decides from one short forward ray whether the character climbs. A hit on the "Wall" layer
// starts or continues the climb, a hit on anything else ends it and adds the small upward push,
// and no hit ends it and resets the animator's flag.
void CharacterInputControl::wallTest() {
    const glm::vec3 origin = transform()->position() + glm::vec3(0.0f, kWallRayLift, 0.0f);
    RaycastHit hit;
    if (Physics::raycast(origin, transform()->forward(), hit, kWallRayLength) && hit.collider) {
        if (hit.collider->sceneObject()->layer == Layers::index("Wall")) {
            isClimbing = true;
            log::info("is climbing = True");
        } else {
            isClimbing = false;
            if (auto* body = component<RigidBody>())
                body->addForce({0.0f, 1.0f, 0.0f}, pushMode(kPushForceMode));
        }
    } else {
        isClimbing = false;
        if (auto* animator = component<Animator>()) animator->setBool("Wall", false);
    }
}

// Runs for every jump press, from the ground as well as from a wall. Without stopRay the next
// frame's ray would hit the wall still in front and start the climb again at once.
void CharacterInputControl::letGo() {
    isClimbing = false;
    stopRay = true;
    // Gives back the gravity that waitForClimbing() takes. The kinematic state is left to
    // unfreeze() in the next physics step.
    if (auto* body = component<RigidBody>()) body->useGravity = true;
    if (auto* animator = component<Animator>()) animator->setBool("Wall", false);
    callLater("ClimbAgain", 2.0f);
}

// ---------------------------------------------------------------- every physics step

void CharacterInputControl::onPhysicsStep() {
    const float h = Input::getAxis("Horizontal");
    const float v = Input::getAxis("Vertical");
    const bool crouch = Input::getKey(Key::C);

    if (m_Cam) {
        const Transform& cam = m_Cam->transform();
        glm::vec3 flat = cam.forward();
        flat.y = 0.0f;
        const float length = glm::length(flat);
        // Flattening keeps the movement level when the camera tilts, and dividing restores full
        // stick speed: a forward of (0, -0.6, 0.8) becomes (0, 0, 1). A camera looking straight
        // down leaves almost no length, so the result is zero instead of a division by nearly
        // nothing.
        m_CamForward = length > kFlatCamera ? flat / length : glm::vec3(0.0f);
        m_Move = v * m_CamForward + h * cam.right();
    } else {
        m_Move = v * glm::vec3(0.0f, 0.0f, 1.0f) + h * glm::vec3(1.0f, 0.0f, 0.0f);
    }

    if (isClimbing) {
        if (auto* animator = component<Animator>()) animator->setBool("Wall", true);
        ClimbingPlayer(h, v);
        // The flag arms the freeze for the next climbing step; it does not mirror the body's own
        // gravity setting. It starts false, so the first climbing step of the scene only moves the
        // character and arms it.
        gravity = true;
    } else {
        unfreeze();
        if (m_Character) m_Character->move(m_Move, crouch, m_Jump);
    }
    // One frame may contain several physics steps; clearing the press here keeps it from making
    // the character jump in each of them.
    m_Jump = false;
}

void CharacterInputControl::ClimbingPlayer(float h, float v) {
    if (gravity) {
        gravity = false;
        if (auto* body = component<RigidBody>()) body->isKinematic = true;
        // Records that the climb froze the body, which is what allows unfreeze() to free it.
        frozenByClimb_ = true;
        callLater("waitForClimbing", 1.0f);
    }
    if (auto* animator = component<Animator>()) {
        animator->setFloat("Forward", v);
        animator->setFloat("Turn", h);
    }
    const float d = Time::frameDuration();
    // Forces do not move a kinematic body, so the transform is moved directly. With speed 2, a
    // full push up gives 2 x 2 = 4 units a second, and a full push sideways gives 2 whatever the
    // speed field holds.
    transform()->translate({-2.0f * h * d, 2.0f * speed * v * d, 0.0f});
}

// Called on every physics step off the wall, but acts only after a climb, so a body made kinematic
// by other code is left as it is.
void CharacterInputControl::unfreeze() {
    if (!frozenByClimb_) return;
    frozenByClimb_ = false;
    if (auto* body = component<RigidBody>()) body->isKinematic = false;
}

// ---------------------------------------------------------------- delayed calls

void CharacterInputControl::waitForClimbing() {
    log::info("printsdfdsafasfdsaf");
    auto* body = component<RigidBody>();
    if (!body) return;
    body->useGravity = false;
    // Still on the wall: stay frozen (see the top of CharacterInputControl.h).
    if (!isClimbing) {
        // The body and the flag change together, so the next unfreeze() finds nothing left to do.
        body->isKinematic = false;
        frozenByClimb_ = false;
    }
}

void CharacterInputControl::ClimbAgain() {
    stopRay = false;
}

}  // namespace mb::game
