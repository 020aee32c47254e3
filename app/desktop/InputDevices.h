#pragma once
// Turns SDL's device events into the engine's named input and UI pointer routing.
//
//   keyboard    WASD and arrows -> "Horizontal"/"Vertical" (half way with Alt held: a walk);
//               Space -> "Jump" (and the Space key);
//               F -> "Attack" (and the F key); C, E, G, H, R, Q, T, Escape, Return, Left Shift, Tab,
//               1-3 -> their keys; either Ctrl -> LeftControl; + and - -> the map's zoom keys.
//               Escape -> the topmost panel's back button (the pause panel opens and closes);
//               Tab / Shift+Tab move the UI focus; Return presses the focused button
//   mouse       left button -> UI pointer 0, and key Mouse0 while a press that landed off the
//               buttons is held; a left click that landed off the buttons and moved no more than
//               kClickSlop pixels -> one press of "Attack";
//               right button -> key Mouse1
//               a left drag that started on a button -> that button (UI pointer moves: the
//               on-screen stick steers); any other drag with the left button, or any motion while
//               the right button is held, -> "Mouse X"/"Mouse Y" (per-frame deltas, so a still mouse
//               reads 0)
//   touch       each finger -> a UI pointer; a finger that landed on a button moves that button's
//               pointer, one that did not looks around
//   controller  left stick -> "Horizontal"/"Vertical"; right stick -> "Mouse X"/"Mouse Y";
//               A -> "Jump", or presses the focused UI button while one has focus; the d-pad moves
//               the UI focus; B and Start -> Escape and the topmost panel's back button;
//               X -> "Attack"; Y -> E; pressing the left stick -> C; LB -> Q; RB -> Left Shift;
//               pressing the right stick -> G; Back -> H and T; right trigger -> LeftControl;
//               left trigger -> R
//
// Axes and buttons are written under each device's own source name, so a key held and a stick pushed
// add up and releasing one leaves the other. Losing the window's focus releases everything.

#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <SDL.h>

#include <map>
#include <set>
#include <string>

namespace mb {

// Look speed: "Mouse X"/"Mouse Y" per pixel of mouse motion, and per second of a fully pushed stick.
inline constexpr float kMouseLookPerPixel = 0.1f;
inline constexpr float kStickLookPerSecond = 12.0f;
inline constexpr float kStickDeadZone = 0.2f;
inline constexpr float kWalkPush = 0.5f;  // the move keys with Alt held: the stick pushed half way
inline constexpr int kMousePointer = 0;
inline constexpr float kClickSlop = 8.0f;  // pixels a click may move and still be a click

class InputDevices {
  public:
    InputDevices(InputState& input, UISystem& ui) : input_(input), ui_(ui) {}
    ~InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    // Call before the frame's events: per-frame deltas start again from zero.
    void beginFrame();
    // `scaler` maps window coordinates to the canvas; `windowSize` is in window coordinates.
    void handle(const SDL_Event& event, const CanvasScale& scaler, glm::vec2 windowSize);
    // Call after the frame's events, with the time the coming frame stands for (stick look).
    void endFrame(float dt);

    // Whether the mouse is held in relative mode for looking (right button down).
    bool mouseLookHeld() const { return rightHeld_; }

  private:
    void key(SDL_Scancode code, bool down);
    void updateKeyboardAxes();
    void pointerDown(int pointer, glm::vec2 window, const CanvasScale& scaler);
    void pointerUp(int pointer, glm::vec2 window, const CanvasScale& scaler);
    void controllerAxis(const SDL_ControllerAxisEvent& e);
    void controllerButton(const SDL_ControllerButtonEvent& e, bool down);
    void releaseAll();
    int fingerPointer(SDL_FingerID finger);
    bool submit(bool down, const char* source);

    InputState& input_;
    UISystem& ui_;
    std::set<SDL_Scancode> held_;
    glm::vec2 look_{0.0f};            // this frame's mouse and finger motion, in pixels
    std::set<int> lookingPointers_;   // pointers that landed off any button
    std::set<int> pressingPointers_;  // pointers that landed on a button: their moves go to the UI
    bool rightHeld_ = false;
    std::map<SDL_FingerID, int> fingers_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    glm::vec2 leftStick_{0.0f}, rightStick_{0.0f};
    std::map<std::string, bool> submitHeld_;  // A or Return went to the UI: its release goes there too
    float clickTravel_ = 0.0f;                // pixels the left button moved since it went down
};

}  // namespace mb
