#pragma once
// Driving input of a car the player can drive: steering, throttle and hand brake, from the keyboard
// axes or from the on-screen driving controls, handed to the car-physics controller on the same
// object every physics step. The level controller enables it while the player drives this car.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "game/common/ControlMode.h"
#include "platform/vehicle/CarController.h"

namespace mb::game {

class InputSystem : public Component {
    MB_COMPONENT(InputSystem)
  public:
    ControlMode control{};  // inspector value; unset (0) acts as Touch
    float Accel = 0.0f;     // throttle; negative values act as the foot brake
    float Steer = 0.0f;
    float Brake = 0.0f;  // hand brake
    Ref<SceneObject> UI;  // this car's on-screen driving controls
    Ref<vehicle::CarController> Car;

    // For the on-screen controls; in keyboard mode the next frame overwrites them.
    void AccelInput(float input);
    void SteerInput(float input);
    void BrakeInput(float input);

  protected:
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
};

}  // namespace mb::game
