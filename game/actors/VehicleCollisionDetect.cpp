/*
 * Sorts the car's trigger contacts by the other object's tag and passes the result on: level
 * events go to the SceneSignals found in onStart, pickups raise static counters, and traffic cars
 * are stopped and restarted. traffic_ ties begin and end contacts together, so a car touched by
 * several colliders gets one stop and one restart.
 */
#include "game/actors/VehicleCollisionDetect.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/common/SceneSignals.h"
#include "game/common/SoundPlayer.h"

namespace mb::game {

MB_METHODS(VehicleCollisionDetect, Component) {
    table.add("WinDelay", &VehicleCollisionDetect::WinDelay);
}

namespace {

SoundPlayer* sound() {
    return SoundPlayer::instance_.get();
}

// Null when gpc is empty or does not hold a SceneSignals, which is why each caller tests the
// result.
SceneSignals* level(const Ref<Component>& gpc) {
    return dynamic_cast<SceneSignals*>(gpc.get());
}

// The generation goes in the upper 32 bits and the index in the lower: index 5 with generation 2
// gives 2 x 4294967296 + 5 = 8589934597, distinct from index 5 with generation 1.
uint64_t key(const Object& o) {
    return o.id().index | (uint64_t{o.id().generation} << 32);
}

}  // namespace

void VehicleCollisionDetect::onStart() {
    gpc = dynamic_cast<Component*>(Engine::current().findFirst<SceneSignals>());
}

void VehicleCollisionDetect::onTriggerBegin(Collider& other) {
    SceneObject& o = *other.sceneObject();
    // Each test stands alone, in this order; an object carries one tag, so at most one applies.
    if (o.hasTag("Win")) {
        o.setActive(false);
        SceneObject* scenes = SceneObject::findWithTag("CutScene");
        if (scenes && scenes->transform().childCount() > 0)
            scenes->transform().children().front()->sceneObject()->setActive(true);
        callLater("WinDelay", kWinDelay);
    }
    if (o.hasTag("Finish")) {
        o.setActive(false);
        if (SceneSignals* l = level(gpc)) l->RespawnPlayer();
    }
    if (o.hasTag("Coin")) {
        take(o);
        SceneSignals::checkTask = true;
        SceneSignals::collectCoins += 1;
        if (SoundPlayer* s = sound()) s->DoorOpenPlay();
    }
    if (o.hasTag("Diamond")) {
        take(o);
        SceneSignals::checkTask = true;
        SceneSignals::collectDiamonds += 1;
        if (SoundPlayer* s = sound()) s->CheckPointSound();
    }
    if (o.hasTag("AI")) {
        auto* car = o.componentInParent<TrafficVehicleAI>();
        if (car && ++traffic_[key(*car)] == 1) car->StopVehicle();
    }
}

void VehicleCollisionDetect::onTriggerEnd(Collider& other) {
    SceneObject& o = *other.sceneObject();
    if (!o.hasTag("AI")) return;
    auto* car = o.componentInParent<TrafficVehicleAI>();
    if (!car) return;
    auto it = traffic_.find(key(*car));
    // With two colliders touching, the first end leaves 1 and returns, the second leaves 0 and
    // goes on to the restart. An end with no recorded begin is ignored.
    if (it == traffic_.end() || --it->second > 0) return;
    traffic_.erase(it);
    car->startRoutine(car->waitForStartVehicle());
}

void VehicleCollisionDetect::take(SceneObject& pickup) {
    // The tagged trigger is the child of the pickup's visible part; taking the parent takes it all.
    Transform* parent = pickup.transform().parent();
    Object::destroy(parent ? parent->sceneObject() : &pickup);
}

void VehicleCollisionDetect::WinDelay() {
    if (SceneSignals* l = level(gpc)) l->LevelWin();
}

}  // namespace mb::game
