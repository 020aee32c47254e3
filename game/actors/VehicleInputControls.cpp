/*
 * Finds the referenced car's InputSystem afresh on each call and writes the control value straight
 * into its Accel, Steer or Brake field. Values are stored as given, with no clamping or smoothing
 * here, and a missing car or component turns the call into a no-op.
 */
#include "game/actors/VehicleInputControls.h"

#include "game/actors/InputSystem.h"

namespace mb::game {

MB_METHODS(VehicleInputControls, Component) {
    table.add("AccelInput", &VehicleInputControls::AccelInput);
    table.add("SteerInput", &VehicleInputControls::SteerInput);
    table.add("BrakeInput", &VehicleInputControls::BrakeInput);
}

namespace {
// Looked up on every call: the car may change between two presses.
InputSystem* input(const Ref<SceneObject>& car) {
    return car ? car->component<InputSystem>() : nullptr;
}
}  // namespace

void VehicleInputControls::AccelInput(float val) {
    if (InputSystem* in = input(PlayerVehicle)) in->Accel = val;
}

void VehicleInputControls::SteerInput(float val) {
    if (InputSystem* in = input(PlayerVehicle)) in->Steer = val;
}

void VehicleInputControls::BrakeInput(float val) {
    if (InputSystem* in = input(PlayerVehicle)) in->Brake = val;
}

}  // namespace mb::game
