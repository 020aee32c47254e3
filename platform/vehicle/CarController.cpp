/*
 * Runs a raycast car on the object's rigid body. The move method only stores clamped inputs;
 * CarSystem's fixedStep then calls physicsStep, which uses them up, creates the RaycastCar when
 * needed and steps it. Later onLateFrame copies the wheel poses to the wheel objects. The vehicle
 * can be missing between steps, so the code here checks for it before use.
 */
#include "platform/vehicle/CarController.h"

#include "engine/core/Log.h"
#include "engine/core/SameBits.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>

namespace mb::vehicle {

MB_METHODS(CarController, Component) {}

void CarController::onWake() {
    // Cars step after physics (their place in the frame), on the step's fresh positions.
    Engine::current().system<CarSystem>().add(*this);
}

void CarController::move(float steering, float accel, float footbrake, float handbrake) {
    inputs_ = CarInputs::clamp(steering, accel, footbrake, handbrake);
}

float CarController::currentSpeed() const {
    return car_ ? car_->forwardSpeed() : 0.0f;
}

float CarController::steerAngle() const {
    return car_ ? car_->steerAngle() : 0.0f;
}

void CarController::physicsStep(float dt) {
    applied_ = inputs_;
    // Cleared before the early returns below, so inputs given while there is no body to drive are
    // not kept for a later step.
    inputs_ = {};
    auto* body = component<RigidBody>();
    if (!body) {
        car_.reset();
        if (!warned_) log::get().warn("car '{}': no RigidBody on the car object; it cannot drive", name());
        warned_ = true;
        return;
    }
    PhysicsSystem& physics = PhysicsSystem::get();
    const BodyId id = physics.syncNow(*body);
    if (!id.valid()) return;  // no collider carries the body yet
    // The vehicle is tied to one body id, so a changed id means building a new one from the
    // current settings.
    if (!car_ || car_->chassis() != id) {
        car_ = std::make_unique<RaycastCar>(physics.world(), id, settings);
        if (!car_->valid()) {
            car_.reset();
            return;
        }
    }
    // A failed step drops the vehicle, and the next physics step tries to build another.
    if (!car_->step(applied_, dt)) car_.reset();
    warned_ = false;
}

void CarController::onLateFrame() {
    if (!car_) return;
    for (int i = 0; i < kWheelCount; ++i) {
        SceneObject* w = wheels[static_cast<size_t>(i)].get();
        if (!w) continue;
        const WheelPose p = car_->wheel(i);
        // A wheel already where its pose puts it (a parked car's) is no move.
        Transform& t = w->transform();
        if (!sameBits(t.localPosition(), p.position)) t.setLocalPosition(p.position);
        if (!sameBits(t.localRotation(), glm::normalize(p.rotation))) t.setLocalRotation(p.rotation);
    }
}

void CarController::onDestroy() {
    car_.reset();
}

void CarSystem::fixedStep(float dt) {
    // Destroyed cars leave the list here, before the loop dereferences each entry.
    std::erase_if(cars_, [](const Ref<CarController>& c) { return !c; });
    for (const Ref<CarController>& c : cars_)
        if (c->isLive()) c->physicsStep(dt);
}

}  // namespace mb::vehicle
