#include "app/desktop/InputDevices.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace mb {
namespace {

Key keyFor(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_C:
            return Key::C;
        case SDL_SCANCODE_E:
            return Key::E;
        case SDL_SCANCODE_F:
            return Key::F;
        case SDL_SCANCODE_R:
            return Key::R;
        case SDL_SCANCODE_Q:
            return Key::Q;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Return;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_1:
            return Key::Alpha1;
        case SDL_SCANCODE_2:
            return Key::Alpha2;
        case SDL_SCANCODE_3:
            return Key::Alpha3;
        case SDL_SCANCODE_F3:
            return Key::F3;
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_KP_PLUS:
            return Key::ZoomIn;
        case SDL_SCANCODE_MINUS:
        case SDL_SCANCODE_KP_MINUS:
            return Key::ZoomOut;
        case SDL_SCANCODE_G:
            return Key::G;
        case SDL_SCANCODE_H:
            return Key::H;
        case SDL_SCANCODE_T:
            return Key::T;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return Key::LeftControl;
        default:
            return Key::None;
    }
}

// The stick's dead zone is cut out and the rest stretched back to 0..1, so a light push still moves.
float deadZone(Sint16 raw) {
    float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    float a = std::abs(v);
    if (a < kStickDeadZone) return 0.0f;
    return std::copysign((a - kStickDeadZone) / (1.0f - kStickDeadZone), v);
}

}  // namespace

InputDevices::~InputDevices() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
}

void InputDevices::beginFrame() {
    look_ = {0.0f, 0.0f};
}

void InputDevices::endFrame(float dt) {
    // Screen y grows downwards; looking up is a positive "Mouse Y".
    input_.setAxis("Mouse X", look_.x * kMouseLookPerPixel, "mouse");
    input_.setAxis("Mouse Y", -look_.y * kMouseLookPerPixel, "mouse");
    input_.setAxis("Mouse X", rightStick_.x * kStickLookPerSecond * dt, "controller");
    input_.setAxis("Mouse Y", -rightStick_.y * kStickLookPerSecond * dt, "controller");
}

void InputDevices::handle(const SDL_Event& e, const CanvasScale& scaler, glm::vec2 windowSize) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!e.key.repeat) key(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            input_.setMousePosition(
                {static_cast<float>(e.motion.x), windowSize.y - static_cast<float>(e.motion.y)});
            // A drag holding a button steers it and leaves the camera alone, right button or not.
            if (pressingPointers_.count(kMousePointer))
                ui_.pointerMove(kMousePointer, scaler.toCanvas({static_cast<float>(e.motion.x),
                                                                static_cast<float>(e.motion.y)}));
            else if (rightHeld_ || lookingPointers_.count(kMousePointer))
                look_ += glm::vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
            if (lookingPointers_.count(kMousePointer))
                clickTravel_ +=
                    std::abs(static_cast<float>(e.motion.xrel)) + std::abs(static_cast<float>(e.motion.yrel));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const glm::vec2 at(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.button.button == SDL_BUTTON_LEFT) {
                if (down) {
                    pointerDown(kMousePointer, at, scaler);
                    clickTravel_ = 0.0f;
                    // Mouse0 is a press off the buttons (the pistol's fire): a press on a button is
                    // that button's alone.
                    if (lookingPointers_.count(kMousePointer)) input_.setKey(Key::Mouse0, true);
                } else {
                    // A click away from the buttons (not a look-around drag) is a melee blow.
                    if (lookingPointers_.count(kMousePointer) && clickTravel_ <= kClickSlop) {
                        input_.setButton("Attack", true, "mouse");
                        input_.setButton("Attack", false, "mouse");
                    }
                    pointerUp(kMousePointer, at, scaler);
                    input_.setKey(Key::Mouse0, false);
                }
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                input_.setKey(Key::Mouse1, down);
                rightHeld_ = down;
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            const glm::vec2 at(e.tfinger.x * windowSize.x, e.tfinger.y * windowSize.y);
            const int pointer = fingerPointer(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                pointerDown(pointer, at, scaler);
            } else {
                pointerUp(pointer, at, scaler);
                fingers_.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_FINGERMOTION: {
            // A finger that never came down here (it landed before the window had focus) has no pointer.
            auto it = fingers_.find(e.tfinger.fingerId);
            if (it == fingers_.end()) break;
            if (pressingPointers_.count(it->second))
                ui_.pointerMove(it->second,
                                scaler.toCanvas({e.tfinger.x * windowSize.x, e.tfinger.y * windowSize.y}));
            else if (lookingPointers_.count(it->second))
                look_ += glm::vec2(e.tfinger.dx * windowSize.x, e.tfinger.dy * windowSize.y);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                log::get().info("game controller connected: {}",
                                SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
                // A pulled cable lets go of whatever it held.
                leftStick_ = rightStick_ = {0.0f, 0.0f};
                input_.setAxis("Horizontal", 0.0f, "controller");
                input_.setAxis("Vertical", 0.0f, "controller");
                input_.setButton("Jump", false, "controller");
                input_.setButton("Attack", false, "controller");
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            controllerAxis(e.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            controllerButton(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            break;
        default:
            break;
    }
}

void InputDevices::key(SDL_Scancode code, bool down) {
    if (down)
        held_.insert(code);
    else
        held_.erase(code);
    updateKeyboardAxes();
    if (code == SDL_SCANCODE_SPACE) input_.setButton("Jump", down, "keyboard");
    if (code == SDL_SCANCODE_F) input_.setButton("Attack", down, "keyboard");
    if (Key k = keyFor(code); k != Key::None) input_.setKey(k, down);
    // Menus from the keyboard: Escape goes back (opens and closes the pause panel), Tab moves the
    // focus (Shift+Tab backwards), Return presses the focused button.
    if (code == SDL_SCANCODE_ESCAPE && down) ui_.back();
    if (code == SDL_SCANCODE_TAB && down)
        ui_.moveFocus(held_.count(SDL_SCANCODE_LSHIFT) || held_.count(SDL_SCANCODE_RSHIFT) ? -1 : 1);
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) submit(down, "keyboard");
}

// A press of the confirm key or A goes to the focused button when there is one (and its release
// with it); otherwise A jumps.
bool InputDevices::submit(bool down, const char* source) {
    bool& held = submitHeld_[source];
    if (down && ui_.focused()) {
        held = true;
        ui_.submitDown();
        return true;
    }
    if (!down && held) {
        held = false;
        ui_.submitUp();
        return true;
    }
    return false;
}

void InputDevices::updateKeyboardAxes() {
    auto held = [&](SDL_Scancode a, SDL_Scancode b) {
        return held_.count(a) || held_.count(b) ? 1.0f : 0.0f;
    };
    // Opposite keys held together cancel out, as on a stick pushed both ways. A key is the stick pushed
    // all the way (a run); with Alt held it is the half push (a walk). Ctrl is the pistol's.
    const float push = held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT) > 0.0f ? kWalkPush : 1.0f;
    input_.setAxis("Horizontal",
                   push * (held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT)),
                   "keyboard");
    input_.setAxis("Vertical",
                   push * (held(SDL_SCANCODE_W, SDL_SCANCODE_UP) - held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)),
                   "keyboard");
}

void InputDevices::pointerDown(int pointer, glm::vec2 window, const CanvasScale& scaler) {
    const glm::vec2 canvas = scaler.toCanvas(window);
    const bool onButton = ui_.hitTest(canvas) != nullptr;
    lookingPointers_.erase(pointer);
    pressingPointers_.erase(pointer);
    (onButton ? pressingPointers_ : lookingPointers_).insert(pointer);
    ui_.pointerDown(pointer, canvas);
}

void InputDevices::pointerUp(int pointer, glm::vec2 window, const CanvasScale& scaler) {
    lookingPointers_.erase(pointer);
    pressingPointers_.erase(pointer);
    ui_.pointerUp(pointer, scaler.toCanvas(window));
}

int InputDevices::fingerPointer(SDL_FingerID finger) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    // Fingers take the lowest free pointer number above the mouse's.
    int next = kMousePointer + 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == next; }))
        ++next;
    fingers_[finger] = next;
    return next;
}

void InputDevices::controllerAxis(const SDL_ControllerAxisEvent& e) {
    const float v = deadZone(e.value);
    switch (e.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            leftStick_.x = v;
            input_.setAxis("Horizontal", v, "controller");
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            leftStick_.y = v;
            input_.setAxis("Vertical", -v, "controller");  // pushed away from the player reads negative
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            rightStick_.x = v;
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            rightStick_.y = v;
            break;
        // Triggers pulled past half way: the right one fires, the left one reloads.
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            input_.setKey(Key::LeftControl, v > 0.5f);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            input_.setKey(Key::R, v > 0.5f);
            break;
        default:
            break;
    }
}

void InputDevices::controllerButton(const SDL_ControllerButtonEvent& e, bool down) {
    switch (e.button) {
        case SDL_CONTROLLER_BUTTON_A:
            if (!submit(down, "controller")) input_.setButton("Jump", down, "controller");
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            if (down) ui_.moveFocus(-1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            if (down) ui_.moveFocus(1);
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_START:
            input_.setKey(Key::Escape, down);
            if (down) ui_.back();  // Start opens and closes the pause panel; B closes what is open
            break;
        case SDL_CONTROLLER_BUTTON_X:
            input_.setButton("Attack", down, "controller");
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            input_.setKey(Key::C, down);
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            input_.setKey(Key::E, down);
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            input_.setKey(Key::Q, down);
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            input_.setKey(Key::LeftShift, down);
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            input_.setKey(Key::G, down);
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            // The horn while driving, the door on foot: only one of their buttons is ever shown.
            input_.setKey(Key::H, down);
            input_.setKey(Key::T, down);
            break;
        default:
            break;
    }
}

void InputDevices::releaseAll() {
    held_.clear();
    lookingPointers_.clear();
    pressingPointers_.clear();
    rightHeld_ = false;
    leftStick_ = rightStick_ = {0.0f, 0.0f};
    look_ = {0.0f, 0.0f};
    for (auto& [source, held] : submitHeld_)
        if (held) {
            held = false;
            ui_.submitUp();
        }
    input_.releaseAll();
}

}  // namespace mb
