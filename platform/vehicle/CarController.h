#pragma once
// The car-physics controller: put it on a car object with a RigidBody and a solid collider (the
// chassis), and call move() every physics step. The car drives on Bullet's raycast vehicle with
// arcade handling (CarHandling.h); while its rigid body is kinematic (a parked car) it stands still.
//
// Move's inputs count for one physics step: they are used after every onPhysicsStep of that step
// (whichever component calls Move, and in whatever order), then cleared, so a car nobody drives
// any more rolls out instead of holding the last throttle for ever.

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "platform/vehicle/CarHandling.h"
#include "platform/vehicle/RaycastCar.h"

#include <array>
#include <memory>
#include <vector>

namespace mb::vehicle {

class CarController : public Component {
    MB_COMPONENT(CarController)
  public:
    CarSettings settings;  // read when the car is first driven on a body
    // Wheel objects (front left, front right, rear left, rear right), children of the car, posed
    // every frame from the wheels' suspension, steering and spin. Empty entries are skipped.
    std::array<Ref<SceneObject>, kWheelCount> wheels;

    // Steering -1..1 (positive right), acceleration 0..1, foot brake: its negative part (down to
    // -1) brakes, and at a standstill backs the car up; hand brake 0..1 locks the rear wheels and
    // lets them slide. Values beyond the ranges are clamped.
    void move(float steering, float accel, float footbrake, float handbrake);

    // This step's clamped inputs (as the last Move left them, until the step uses them).
    const CarInputs& inputs() const { return inputs_; }
    // The inputs the last physics step drove with.
    const CarInputs& appliedInputs() const { return applied_; }
    float currentSpeed() const;  // m/s along the car's forward axis, negative backwards
    float steerAngle() const;    // front wheels, degrees
    // The raycast vehicle, once the car has a body to drive (null before).
    const RaycastCar* car() const { return car_.get(); }

    // Called by CarSystem once per physics step, after every onPhysicsStep.
    void physicsStep(float dt);

  protected:
    void onWake() override;
    void onLateFrame() override;
    void onDestroy() override;

  private:
    CarInputs inputs_;
    CarInputs applied_;
    std::unique_ptr<RaycastCar> car_;
    bool warned_ = false;
};

// Steps every car once per physics step.
class CarSystem final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Vehicles;
    void add(CarController& car) { cars_.emplace_back(car); }
    void fixedStep(float dt) override;

  private:
    std::vector<Ref<CarController>> cars_;
};

}  // namespace mb::vehicle
