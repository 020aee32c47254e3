#pragma once
// A car on Bullet's raycast vehicle: four wheels cast rays down from the chassis body, push it up on
// springs and drive, brake and steer it along the ground. It builds on a dynamic body of a
// PhysicsWorld; Bullet itself stays in RaycastCar.cpp.
//
// The vehicle is not left in Bullet's action list: step() runs it once per physics step, after
// checking that the chassis body still exists, so a body destroyed under the car can never leave
// Bullet holding a dangling pointer.

#include "engine/physics/PhysicsWorld.h"
#include "platform/vehicle/CarHandling.h"

#include <array>
#include <memory>

namespace mb::vehicle {

// Wheel order: front left, front right, rear left, rear right.
inline constexpr int kWheelCount = 4;

// A wheel in the car's own frame, for the renderer: where its centre is after the suspension and
// how it is turned (steering, then spin about its axle, the car's x axis).
struct WheelPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool grounded = false;
};

class RaycastCar {
  public:
    // Builds the wheels on `chassis`, which must be a body of `world`. valid() is false (and the
    // reason logged) when the body is unknown.
    RaycastCar(PhysicsWorld& world, BodyId chassis, const CarSettings& settings);
    ~RaycastCar();
    RaycastCar(const RaycastCar&) = delete;
    RaycastCar& operator=(const RaycastCar&) = delete;

    bool valid() const;
    BodyId chassis() const { return chassis_; }
    const CarSettings& settings() const { return settings_; }

    // One physics step of dt seconds with these inputs: handling, then the wheels' rays, springs
    // and friction, which push the chassis (so call it just before or after the world's step).
    // Does nothing while the chassis is not dynamic (a parked, kinematic car). False once the
    // chassis body is gone; the car is then invalid for good.
    bool step(const CarInputs& inputs, float dt);

    // Signed speed along the car's forward axis (+z), m/s.
    float forwardSpeed() const;
    float steerAngle() const { return steer_; }  // front wheels, degrees
    const DriveCommand& lastCommand() const { return command_; }
    WheelPose wheel(int index) const;
    int wheelsOnGround() const;

  private:
    struct Impl;
    PhysicsWorld& world_;
    BodyId chassis_;
    CarSettings settings_;
    float steer_ = 0.0f;
    DriveCommand command_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mb::vehicle
