#pragma once
// The bridge between the on-screen driving controls and the car being driven: the throttle, brake
// and steering buttons call it, and it hands each value to that car's InputSystem. Before the player
// has got into any car there is nothing to drive and the calls do nothing; after getting out it still
// names the last car, whose InputSystem is disabled then.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace mb::game {

class VehicleInputControls : public Component {
    MB_COMPONENT(VehicleInputControls)
  public:
    Ref<SceneObject> PlayerVehicle;  // set by the level controller when the player gets in

    void AccelInput(float val);  // throttle; negative values brake and then reverse
    void SteerInput(float val);
    void BrakeInput(float val);  // the hand brake (Space and its on-screen button)
};

}  // namespace mb::game
