#include "game/actors/InputSystem.h"

#include "engine/input/Input.h"

#include <algorithm>

namespace mb::game {

MB_METHODS(InputSystem, Component) {
    table.add("AccelInput", &InputSystem::AccelInput);
    table.add("SteerInput", &InputSystem::SteerInput);
    table.add("BrakeInput", &InputSystem::BrakeInput);
}

void InputSystem::AccelInput(float input) {
    Accel = input;
}
void InputSystem::SteerInput(float input) {
    Steer = input;
}
void InputSystem::BrakeInput(float input) {
    Brake = input;
}

namespace {
// "Jump" is fed as a button (space, a pad button); as an axis it reads 1 while held, as a
// button-type axis of the input settings would, or whatever an axis source of that name says.
float jumpAxis() {
    return std::max(Input::getAxis("Jump"), Input::getButton("Jump") ? 1.0f : 0.0f);
}
}  // namespace

void InputSystem::onStart() {
    Car = component<vehicle::CarController>();
}

void InputSystem::onFrame() {
    if (control == ControlMode::Keyboard) {
        Accel = Input::getAxis("Vertical");
        Steer = Input::getAxis("Horizontal");
        Brake = jumpAxis();
        if (UI) UI->setActive(false);
    } else {
        if (UI) UI->setActive(true);
    }
}

void InputSystem::onPhysicsStep() {
    // The throttle goes in as the foot brake too: the controller brakes on its negative part only.
    if (Car) Car->move(Steer, Accel, Accel, Brake);
}

}  // namespace mb::game
