#pragma once
// The rope. Once the rope button has been pressed, every frame a ray 100 units long goes from this
// object along its forward direction until it meets something on the layer "Wall": the first point
// hit becomes the anchor for the whole scene, and the player hangs from one spring joint there and
// stops using gravity, the rope's give taken from the distance at that moment (between a quarter and
// four fifths of it, the spring 4.5 for each kilogram of the player), so the player swings. Later
// frames reuse that joint instead of adding another.
//
// After all other per-frame work the rope is drawn from gunTip to its end, which runs out toward the
// anchor (8 x the frame duration of the remaining way per frame).

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Render.h"

#include <glm/glm.hpp>

namespace mb::game {

class GrapplingGun : public Component {
    MB_COMPONENT(GrapplingGun)
  public:
    Ref<LineRenderer> lr;       // on this object, found on wake
    Ref<SceneObject> gunTip;    // where the rope leaves the player
    Ref<SceneObject> player;    // the body that hangs on the rope (it has a RigidBody)
    glm::vec3 grapplePoint{0.0f};
    bool startMove = false;     // an anchor has been fixed
    Ref<SpringJoint> joint;
    glm::vec3 currentGrapplePosition{0.0f};

    static constexpr float kRange = 100.0f;
    static constexpr float kSpring = 4.5f;  // per kilogram of the body hanging on the rope

  protected:
    void onWake() override;
    void onFrame() override;
    void onLateFrame() override;

  private:
    void StartGrapple();
    void DrawRope();
};

}  // namespace mb::game
