#pragma once
// The free-look camera rig: a root that follows its target and turns about the vertical (the look
// angle), a pivot under it that tilts, and the camera under the pivot at its resting offset.
//
// Every frame, after everything else moved (onLateFrame):
// - the root eases toward the target's position (`moveSpeed`: the fraction of the gap closed per
//   second, capped at all of it); on its first frame after being switched on, and whenever the
//   target is more than `snapDistance` away (a level start, a respawn beside a car), it is there at
//   once instead of sweeping across the city;
// - "Mouse X" turns the look angle and "Mouse Y" tilts, `turnSpeed` degrees per unit (the desktop
//   program feeds both from a mouse drag off the buttons, a finger drag and the right stick); the
//   tilt stays between `tiltMin` degrees up and `tiltMax` degrees down; nothing turns while the
//   game is paused (time scale 0);
// - with `weaponActive` the target turns to the look angle, so the character faces where the camera
//   looks (aiming the pistol);
// - the camera keeps out of walls: a ray from the pivot to the camera's resting place pulls it in to
//   just short of the first thing hit, and it eases back out when the view is clear.
// With no target set, the rig takes the active object tagged "Player" when it first needs one.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Physics.h"

#include <glm/glm.hpp>

#include <cstdint>

namespace mb {

class CameraRig : public Component {
    MB_COMPONENT(CameraRig)
  public:
    Ref<SceneObject> target;
    bool autoTargetPlayer = true;
    float moveSpeed = 10.0f;
    float snapDistance = 15.0f;
    float turnSpeed = 1.5f;
    float tiltMax = 75.0f;
    float tiltMin = 45.0f;
    bool weaponActive = false;
    bool invertTilt = false;  // "Mouse Y" up looks down (a player's setting)
    // The rig's parts; found at onWake when left empty (the first child, and the Camera under it).
    Ref<SceneObject> pivot;
    Ref<SceneObject> cam;
    float wallClearance = 0.25f;   // kept between the camera and a wall behind it
    float closestDistance = 0.6f;  // never nearer the pivot than this
    float returnSpeed = 4.0f;      // fraction of the way back out per second once clear
    uint32_t obstacleMask = Physics::DefaultRaycastLayers;  // what the camera keeps out of

    float lookAngle() const { return lookAngle_; }
    float tiltAngle() const { return tilt_; }
    // Points the rig along a heading at once (a respawn, a cut to a new start).
    void setLookAngle(float degrees);

  protected:
    void onWake() override;
    void onActivate() override;
    void onLateFrame() override;

  private:
    void follow(float dt);
    void look();
    void keepOutOfWalls(float dt);

    float lookAngle_ = 0.0f;
    float tilt_ = 0.0f;
    glm::vec3 camOffset_{0.0f, 0.0f, -4.0f};  // the camera's resting place in the pivot's frame
    float camDistance_ = 4.0f;                // where it is now along that line
    bool snap_ = true;                        // the next follow goes straight to the target
};

}  // namespace mb
