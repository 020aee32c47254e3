/*
 * Works out one step of driving from the settings, the clamped inputs and the car's speed. Nothing
 * is remembered between calls: the present steer angle comes in as an argument, and computeDrive
 * returns a new one, moved toward targetSteerAngle at a limited rate, together with the engine
 * force, the brakes and the rear grip.
 */
#include "platform/vehicle/CarHandling.h"

#include <algorithm>
#include <cmath>

namespace mb::vehicle {

namespace {
float finiteOrZero(float v) {
    // NaN would pass through std::clamp unchanged, so it is replaced before the clamping.
    return std::isfinite(v) ? v : 0.0f;
}

// 1 up to taperStart x limit, then falling linearly to 0 at the limit.
float taper(float speed, float limit, float taperStart) {
    if (limit <= 0.0f) return 0.0f;
    // A start below the limit keeps the divisor above zero. With a limit of 50 and a taperStart of
    // 0.8 the fall begins at 40, and a speed of 45 gives 0.5.
    const float start = limit * std::clamp(taperStart, 0.0f, 0.999f);
    if (speed <= start) return 1.0f;
    return std::clamp((limit - speed) / (limit - start), 0.0f, 1.0f);
}
}  // namespace

CarInputs CarInputs::clamp(float steering, float acceleration, float footBrake, float handBrake) {
    CarInputs in;
    in.steering = std::clamp(finiteOrZero(steering), -1.0f, 1.0f);
    in.acceleration = std::clamp(finiteOrZero(acceleration), 0.0f, 1.0f);
    // Only the negative part of the foot brake brakes; a positive throttle passed here does nothing.
    in.brake = -std::clamp(finiteOrZero(footBrake), -1.0f, 0.0f);
    in.handBrake = std::clamp(finiteOrZero(handBrake), 0.0f, 1.0f);
    return in;
}

float targetSteerAngle(const CarSettings& s, float steering, float forwardSpeed) {
    const float f = s.topSpeed > 0.0f ? std::clamp(std::abs(forwardSpeed) / s.topSpeed, 0.0f, 1.0f) : 0.0f;
    // At half the top speed, a maxSteer of 30 and a highSpeedSteer of 10 give 20 at full steering.
    return steering * (s.maxSteer + (s.highSpeedSteer - s.maxSteer) * f);
}

DriveCommand computeDrive(const CarSettings& s, const CarInputs& in, float forwardSpeed, float currentSteer,
                          float dt) {
    DriveCommand c;
    const float target = targetSteerAngle(s, in.steering, forwardSpeed);
    const float maxTurn = s.steerRate * std::max(dt, 0.0f);
    c.steerAngle = currentSteer + std::clamp(target - currentSteer, -maxTurn, maxTurn);

    float force = 0.0f;
    float brake = 0.0f;
    if (in.acceleration > 0.0f)
        force += in.acceleration * s.engineForce * taper(forwardSpeed, s.topSpeed, s.taperStart);
    if (in.brake > 0.0f) {
        // At or below reverseBelow the same pedal pushes backwards instead, with a force that
        // fades out toward reverseSpeed.
        if (forwardSpeed > s.reverseBelow)
            brake = in.brake * s.brakeImpulse;  // moving forward: the foot brake brakes
        else
            force -= in.brake * s.reverseForce * taper(-forwardSpeed, s.reverseSpeed, s.taperStart);
    }
    // The hand brake does not count as driving, so pulled alone it adds its impulse to the
    // coasting one at the rear.
    const bool idle = in.acceleration == 0.0f && in.brake == 0.0f;
    if (idle) brake = s.coastImpulse;

    c.engineForce = force * 0.5f;  // two driven wheels
    c.frontBrake = brake;
    c.rearBrake = brake + in.handBrake * s.handBrakeImpulse;
    c.rearGrip = s.grip + (s.handBrakeGrip - s.grip) * in.handBrake;
    return c;
}

}  // namespace mb::vehicle
