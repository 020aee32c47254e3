#pragma once
// The car's arcade handling, apart from any physics engine: the controller's input clamps, and how
// the four inputs turn into engine force, brakes, steering angle and rear grip at a given speed.
// RaycastCar applies the result to Bullet's raycast vehicle every physics step.

#include <glm/glm.hpp>

namespace mb::vehicle {

// The controller's move inputs after its clamps: steering -1..1 (positive turns right), acceleration
// 0..1, brake 0..1 (the negative part of the foot-brake input, as a magnitude) and hand brake 0..1.
// Non-finite inputs count as 0.
struct CarInputs {
    float steering = 0.0f;
    float acceleration = 0.0f;
    float brake = 0.0f;
    float handBrake = 0.0f;

    static CarInputs clamp(float steering, float acceleration, float footBrake, float handBrake);
};

struct CarSettings {
    // Body.
    float mass = 1200.0f;  // kg
    // Height of the chassis body's origin (its centre of mass) above the ground point the car
    // stands on. 0 for a car whose object origin is that ground point: so low a centre of mass
    // that hard turns never tip the car over, which suits arcade driving.
    float originHeight = 0.0f;
    // Wheels, in the car's frame (origin on the ground point, +z forward).
    float wheelRadius = 0.38f;
    float wheelWidth = 0.28f;
    float track = 1.6f;      // distance between left and right wheels
    float wheelBase = 2.6f;  // distance between front and rear axles
    float suspensionRest = 0.25f;
    float suspensionStiffness = 28.0f;
    float suspensionCompression = 2.4f;
    float suspensionRelaxation = 3.4f;
    float maxSuspensionTravelCm = 30.0f;
    float rollInfluence = 0.12f;  // < 1 damps body roll so hard turns do not tip the car over

    // Drive. Rear-wheel drive; forces are totals over the driven wheels.
    float topSpeed = 26.0f;          // m/s forward (about 94 km/h)
    float reverseSpeed = 7.0f;       // m/s backwards
    float engineForce = 9000.0f;     // N at full throttle, until near top speed
    float reverseForce = 4500.0f;    // N backwards
    float taperStart = 0.8f;         // fraction of top speed where the engine force starts to fall away
    float brakeImpulse = 60.0f;      // per wheel, at full brake (Bullet's brake is an impulse cap per step)
    float handBrakeImpulse = 90.0f;  // per rear wheel, at full hand brake
    float coastImpulse = 2.5f;       // per wheel with no input: rolling resistance, so a car coasts down
    float reverseBelow = 1.0f;       // m/s: a foot brake held below this forward speed reverses
    // Steering, in degrees at the front wheels: full lock at a standstill, falling toward
    // highSpeedSteer at top speed so fast cars do not spin at a flick of the wheel.
    float maxSteer = 34.0f;
    float highSpeedSteer = 8.0f;
    float steerRate = 180.0f;  // degrees per second the wheels turn toward the asked angle
    // Grip (Bullet's friction slip). The hand brake drops the rear grip toward handBrakeGrip: slides.
    float grip = 2.2f;
    float handBrakeGrip = 0.8f;
};

// What one physics step asks of the wheels.
struct DriveCommand {
    float engineForce = 0.0f;  // per driven (rear) wheel, N, signed along the car's forward axis
    float frontBrake = 0.0f;   // per wheel, impulse cap
    float rearBrake = 0.0f;
    float steerAngle = 0.0f;  // front wheels, degrees, positive right
    float rearGrip = 0.0f;    // friction slip of the rear wheels
};

// The steering angle the inputs ask for at `forwardSpeed` (before steerRate smoothing).
float targetSteerAngle(const CarSettings& s, float steering, float forwardSpeed);

// The command for one step. `forwardSpeed` is signed (negative rolling backwards); `currentSteer`
// is the front wheels' angle now, moved toward the target by at most steerRate x dt.
DriveCommand computeDrive(const CarSettings& s, const CarInputs& in, float forwardSpeed, float currentSteer,
                          float dt);

}  // namespace mb::vehicle
