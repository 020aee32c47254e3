/*
 * Funnels blows, which arrive as trigger contacts, and shots, which arrive as FireDetect calls,
 * into hit(), the one place that takes points off. From there the work is spread over time: hit()
 * schedules animplay and destory by name, so those strings have to match the entries in the method
 * table. The die flag raised there is also read by EnemyController, which stops steering once it
 * is set.
 */
#include "game/actors/DetectCollision.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/actors/EnemyController.h"
#include "game/common/LevelHud.h"
#include "game/common/SceneHelpers.h"

#include <fmt/format.h>

namespace mb::game {

MB_METHODS(DetectCollision, Component) {
    table.add("FireDetect", &DetectCollision::FireDetect);
    table.add("HandColliderOn", &DetectCollision::HandColliderOn);
    table.add("HandColliderOff", &DetectCollision::HandColliderOff);
    table.add("LegColliderOn", &DetectCollision::LegColliderOn);
    table.add("LegColliderOff", &DetectCollision::LegColliderOff);
    table.add("HideEnimy", &DetectCollision::HideEnimy);
    table.add("animplay", &DetectCollision::animplay);
    table.add("destory", &DetectCollision::destory);
}

void DetectCollision::onStart() {
    gpc = Engine::current().findFirst<LevelHud>();
    anim = component<Animator>();
}

SceneObject* DetectCollision::root() const {
    Transform* parent = transform()->parent();
    return parent ? parent->sceneObject() : sceneObject();
}

void DetectCollision::onTriggerBegin(Collider& other) {
    SceneObject* limb = other.sceneObject();
    if (!limb || !(limb->hasTag("PlayerPunch") || limb->hasTag("PlayerLeg"))) return;
    // One blow counts once: the player's next clip event switches the volume on again.
    limb->setActive(false);
    hit(kBlowLoss);
}

void DetectCollision::FireDetect() {
    hit(kShotLoss);
}

void DetectCollision::hit(float loss) {
    healthPoints -= loss;
    // The fill is a share of kBarPoints, not of the starting health: 10 points less a shot give 8
    // / 10 = 0.8.
    if (HealthReduse) HealthReduse->setFillAmount(healthPoints / kBarPoints);
    callLater("animplay", kHitReactionDelay);
    // healthPoints keeps falling after death, so without die every later hit would pass this test
    // and schedule another destory.
    if (healthPoints <= 0.0f && !die) {
        die = true;
        sceneObject()->tag = "Untagged";
        callLater("destory", kCountDelay);
    }
}

void DetectCollision::animplay() {
    if (anim) anim->play("Hit");
}

void DetectCollision::destory() {
    if (anim) anim->play("Die");
    if (mEnemyController && mEnemyController->anim) mEnemyController->anim->setBool("punch", false);
    SceneSignals::KillCounter += 1;
    if (gpc && gpc->killEnimiesTxt) gpc->killEnimiesTxt->text = fmt::format("{}", SceneSignals::KillCounter);
    SceneSignals::checkTask = true;
    Object::destroy(root(), kRemoveDelay);
}

void DetectCollision::HandColliderOn() {
    setActive(HandCollider, true);
}
void DetectCollision::HandColliderOff() {
    setActive(HandCollider, false);
}
void DetectCollision::LegColliderOn() {
    setActive(LegCollider, true);
}
void DetectCollision::LegColliderOff() {
    setActive(LegCollider, false);
}

void DetectCollision::HideEnimy() {
    // Only hides the enemy: healthPoints, die and KillCounter stay as they are, so this does not
    // count as a kill.
    root()->setActive(false);
}

}  // namespace mb::game
