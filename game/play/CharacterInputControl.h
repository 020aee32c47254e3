#pragma once
// The player's brain on foot, between the on-screen controls and the character controller. On level
// ground it hands the stick (relative to the camera) and the jump press to the controller. Facing an
// object on the layer "Wall" within 1 unit it climbs instead: the controller is no longer fed, the
// body is frozen and weightless, and the stick moves the character over the wall face directly.
// Jump lets go of the wall, which then cannot be caught again for 2 seconds.
//
// Two choices of ours:
// - The upward push in front of any other object uses force mode 10, which is none of the usual
//   ones. We read it as an acceleration (mass plays no part): a gentle lift of 1 unit/s^2 for the
//   coming physics step, enough to carry a jump a little further along a car or a kerb, never
//   enough to float a character off the ground in the middle of a fist fight.
// - The body is kinematic exactly while climbing. The climbing steps freeze it as written; a
//   waitForClimbing that comes due while the character is still on the wall takes its gravity but
//   leaves it frozen (so the climb never hands a step to physics), and the first step off the wall,
//   over the top or let go, frees it at once instead of leaving it hanging for up to a second.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "platform/character/CharacterMotor.h"

#include <glm/glm.hpp>

namespace mb::game {

class CharacterInputControl : public Component {
    MB_COMPONENT(CharacterInputControl)
  public:
    Ref<CharacterMotor> m_Character;  // on the same object, found at scene start
    Ref<SceneObject> m_Cam;                  // the main camera, or none
    glm::vec3 m_CamForward{0.0f};
    glm::vec3 m_Move{0.0f};
    bool m_Jump = false;
    bool isClimbing = false;
    float speed = 2.0f;  // climbing: the stick raises the character at 2 x speed units a second
    bool stopRay = false;
    bool gravity = false;

    // The climbing step, from the component's own physics step.
    void ClimbingPlayer(float h, float v);
    // Delayed calls only.
    void waitForClimbing();
    void ClimbAgain();

    // The push's mode value and what it means here (see the top of this file).
    static constexpr int kPushForceMode = 10;
    static ForceMode pushMode(int value);

    static constexpr float kWallRayLength = 1.0f;
    // The wall ray leaves from just above the feet: inside the character's own capsule (which the
    // ray then ignores) and clear of the pavement, and low enough that the character climbs until
    // its feet are over the edge and can step onto the roof.
    static constexpr float kWallRayLift = 0.1f;

  protected:
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;

  private:
    void wallTest();
    void letGo();
    void unfreeze();
    bool frozenByClimb_ = false;
};

}  // namespace mb::game
