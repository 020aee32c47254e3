/*
 * Turns the scene-wide rope signal into one spring joint and a two-point line. While the signal is
 * set and no joint exists, every frame tries again, so a press that meets no wall can still catch
 * one as this object turns. The late pass draws only once there is a joint.
 */
#include "game/play/GrapplingGun.h"

#include "engine/core/Layers.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "game/common/SceneSignals.h"

#include <algorithm>

namespace mb::game {

MB_METHODS(GrapplingGun, Component) {}

void GrapplingGun::onWake() {
    lr = component<LineRenderer>();
}

void GrapplingGun::onFrame() {
    // Once hanging, the rope stays as it was attached: one joint for the scene.
    if (SceneSignals::ropePress && !joint) StartGrapple();
}

void GrapplingGun::StartGrapple() {
    RaycastHit hit;
    if (!Physics::raycast(transform()->position(), transform()->forward(), hit, kRange, Physics::AllLayers)) return;
    SceneObject* struck = hit.collider ? hit.collider->sceneObject() : nullptr;
    // The ray covers all layers, so an object standing before a wall blocks the rope.
    if (!struck || struck->layer != Layers::index("Wall")) return;
    if (!startMove) {
        startMove = true;
        grapplePoint = hit.point;
    }
    if (!player) return;
    auto* body = player->component<RigidBody>();
    if (body) body->useGravity = false;
    const float d = glm::distance(player->transform().position(), grapplePoint);
    // The rope's stiffness is per kilogram hanging on it, so the character swings whatever it weighs.
    const float mass = body ? body->mass : 1.0f;
    // At distance 20 the limits become 16 and 5, so the rope starts overstretched and pulls at
    // once.
    joint = player->add<SpringJoint>([&](SpringJoint& j) {
        j.autoConfigureConnectedAnchor = false;
        j.connectedAnchor = grapplePoint;
        j.maxDistance = d * 0.8f;
        j.minDistance = d * 0.25f;
        j.spring = kSpring * mass;
    });
    if (lr) lr->setPositionCount(2);
    if (gunTip) currentGrapplePosition = gunTip->transform().position();
}

void GrapplingGun::onLateFrame() {
    if (joint) DrawRope();
}

void GrapplingGun::DrawRope() {
    if (!lr || !gunTip) return;
    // The cap stops the end overshooting the anchor on frames longer than 0.125 s.
    const float t = std::min(8.0f * Time::frameDuration(), 1.0f);
    currentGrapplePosition += (grapplePoint - currentGrapplePosition) * t;
    lr->setPosition(0, gunTip->transform().position());
    lr->setPosition(1, currentGrapplePosition);
}

}  // namespace mb::game
