#include "platform/character/CameraRig.h"

#include "engine/core/SteppedPoses.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

#include <algorithm>
#include <cmath>

namespace mb {

MB_METHODS(CameraRig, Component) {}

void CameraRig::onWake() {
    if (!pivot && transform()->childCount() > 0) pivot = transform()->getChild(0)->sceneObject();
    if (!cam && pivot)
        if (auto* c = pivot->componentInChildren<Camera>(true)) cam = c->sceneObject();
    lookAngle_ = transform()->eulerAngles().y;
    if (pivot) {
        // A pivot pitched down looks along a forward that points below the horizon.
        const glm::vec3 f = pivot->transform().localRotation() * glm::vec3(0, 0, 1);
        tilt_ = glm::degrees(std::asin(std::clamp(-f.y, -1.0f, 1.0f)));
    }
    if (cam && cam != pivot) {
        camOffset_ = cam->transform().localPosition();
        camDistance_ = glm::length(camOffset_);
    }
}

void CameraRig::onActivate() {
    snap_ = true;
}

void CameraRig::setLookAngle(float degrees) {
    lookAngle_ = std::isfinite(degrees) ? degrees : 0.0f;
    transform()->setRotation(euler(0.0f, lookAngle_, 0.0f));
}

void CameraRig::onLateFrame() {
    if (!target && autoTargetPlayer)
        if (SceneObject* player = SceneObject::findWithTag("Player")) target = player;
    const float dt = Time::frameDuration();
    follow(dt);
    look();
    keepOutOfWalls(dt);
}

void CameraRig::follow(float dt) {
    if (!target) return;
    const glm::vec3 from = transform()->position();
    // Where the target is drawn, between two physics steps, so the view moves as smoothly as it does.
    const glm::vec3 to = SteppedPoses::drawnPosition(target->transform());
    const bool jump = snap_ || glm::distance(from, to) > snapDistance;
    snap_ = false;
    transform()->setPosition(jump ? to : from + (to - from) * std::clamp(moveSpeed * dt, 0.0f, 1.0f));
}

void CameraRig::look() {
    if (Time::timeScale() > 0.0f) {
        lookAngle_ += Input::getAxis("Mouse X") * turnSpeed;
        // Mouse Y up looks up, which is a negative tilt (pitching the pivot's nose up).
        const float up = Input::getAxis("Mouse Y") * (invertTilt ? -1.0f : 1.0f);
        tilt_ = std::clamp(tilt_ - up * turnSpeed, -tiltMin, tiltMax);
        lookAngle_ = std::fmod(lookAngle_, 360.0f);
    }
    transform()->setRotation(euler(0.0f, lookAngle_, 0.0f));
    if (pivot) pivot->transform().setLocalRotation(euler(tilt_, 0.0f, 0.0f));
    if (weaponActive && target) target->transform().setRotation(euler(0.0f, lookAngle_, 0.0f));
}

void CameraRig::keepOutOfWalls(float dt) {
    if (!pivot || !cam || cam == pivot) return;
    const float rest = glm::length(camOffset_);
    if (rest <= 0.0f) return;
    const glm::vec3 origin = pivot->transform().position();
    const glm::vec3 wanted = pivot->transform().transformPoint(camOffset_);
    const glm::vec3 dir = wanted - origin;
    RaycastHit hit;
    float allowed = rest;
    if (Physics::raycast(origin, dir, hit, rest, obstacleMask))
        allowed = std::max(closestDistance, hit.distance - wallClearance);
    // Pull in at once (never show the inside of a wall), ease back out.
    if (allowed < camDistance_)
        camDistance_ = allowed;
    else
        camDistance_ += (allowed - camDistance_) * std::clamp(returnSpeed * dt, 0.0f, 1.0f);
    cam->transform().setLocalPosition(camOffset_ * (camDistance_ / rest));
}

}  // namespace mb
