#pragma once
// The third-person character controller: walks a capsule rigid body from a move vector, a crouch flag
// and a jump flag, as a brain (the player's input, a script) hands them over once per physics step.
//
// move(move, crouch, jump), once per physics step:
// - the move is in world space and at most one long; its length is how hard the stick is pushed, so a
//   half push walks and a full one runs (`runSpeed` x `moveSpeedMultiplier` metres a second);
// - the character turns toward the move, faster the more it moves forward, and walks along its own
//   forward direction by the move's share along it (`forwardAmount`): a move behind it turns it on
//   the spot first;
// - on the ground (a ray down from just above the feet finds something within `groundCheckDistance`,
//   or did so less than a tenth of a second ago and the character is not rising) a jump press leaves
//   the ground at `jumpPower` metres a second, unless crouching; in the air a move steers by
//   `airControl` (a share of the way to the ground velocity each step; with no move the character
//   keeps its momentum), so a character that climbs over a roof edge can step onto the roof; gravity
//   pulls `gravityMultiplier` times (the extra part is added by the controller
//   itself, so it also pulls a body whose own gravity is switched off);
// - crouching halves the capsule; standing up waits for head room.
// It writes the animator's floats "Forward" and "Turn" (and "Jump", the vertical speed) and bools
// "OnGround" and "Crouch", and plays the animator at `animSpeedMultiplier` while moving on the ground.
// The object needs a RigidBody and a CapsuleCollider; the Animator is optional.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"

#include <glm/glm.hpp>

namespace mb {

class CharacterMotor : public Component {
    MB_COMPONENT(CharacterMotor)
  public:
    float movingTurnSpeed = 360.0f;  // degrees a second per radian still to turn, at a full forward amount
    float stationaryTurnSpeed = 180.0f;  // the same standing still
    float runSpeed = 5.0f;               // metres a second at a full forward amount
    float jumpPower = 7.0f;              // metres a second upward at take-off
    float gravityMultiplier = 2.0f;
    float airControl = 0.5f;  // 0: no steering in the air, 1: as on the ground
    float groundCheckDistance = 0.3f;
    float crouchHeightFactor = 0.5f;
    // Written by every Move; a sprint may override them between moves.
    float forwardAmount = 0.0f;
    float turnAmount = 0.0f;  // radians still to turn toward the move, -pi..pi
    float moveSpeedMultiplier = 1.0f;
    float animSpeedMultiplier = 1.0f;

    void move(glm::vec3 move, bool crouch, bool jump);

    bool isGrounded() const { return grounded_; }
    bool isCrouching() const { return crouching_; }
    glm::vec3 groundNormal() const { return groundNormal_; }
    Animator* animator() const { return component<Animator>(); }

  protected:
    void onWake() override;

  private:
    void checkGround(const RigidBody& body);
    void turn(float dt);
    void groundMove(RigidBody& body, bool crouch, bool jump);
    void airMove(RigidBody& body, bool steering);
    glm::vec3 wantedVelocity() const;
    void scaleCapsule(bool crouch);
    void updateAnimator(const RigidBody& body, bool moving);

    float capsuleHeight_ = 1.8f;
    glm::vec3 capsuleCenter_{0.0f, 0.9f, 0.0f};
    bool capsuleKnown_ = false;
    bool grounded_ = true;
    double lastGround_ = 0.0;  // game time at which the ground ray last found ground
    bool crouching_ = false;
    glm::vec3 groundNormal_{0.0f, 1.0f, 0.0f};
    bool warnedBody_ = false;
};

}  // namespace mb
