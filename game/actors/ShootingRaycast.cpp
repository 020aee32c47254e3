/*
 * Consumes the gunShoot flag on a physics step, casts one ray and passes a hit on an enemy to
 * DetectCollision::FireDetect, which takes the points.
 */
#include "game/actors/ShootingRaycast.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/actors/DetectCollision.h"
#include "game/common/SceneSignals.h"

namespace mb::game {

MB_METHODS(ShootingRaycast, Component) {}
MB_METHODS(RaycastDetector, Component) {}

void ShootingRaycast::onPhysicsStep() {
    if (!SceneSignals::gunShoot) return;
    // Cleared before the ray is cast, so a miss uses up the shot too.
    SceneSignals::gunShoot = false;
    const Transform& self = *transform();
    RaycastHit hit;
    if (!Physics::raycast(self.position(), self.forward(), hit, kRange)) return;
    SceneObject* struck = hit.sceneObject();
    if (!struck || struck->layer != Layers::index("Enemy")) return;
    Collider* collider = hit.collider.get();
    if (!collider) return;
    // Looked up on the collider's own object, so DetectCollision has to sit beside the collider
    // that is hit.
    if (auto* enemy = collider->sceneObject()->component<DetectCollision>()) enemy->FireDetect();
}

}  // namespace mb::game
