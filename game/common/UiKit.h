#pragma once
// Small builders for the scenes' UI: labels, images, buttons and modal panels on the 1280x720
// reference canvas (origin top-left, y down). Each returns the component it made; its object carries
// a UiRect placed by anchor, position, size and pivot.

#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"

#include <glm/glm.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game::ui {

// The game's palette.
inline constexpr glm::vec4 kPanelDim{0.0f, 0.0f, 0.0f, 0.62f};
inline constexpr glm::vec4 kCard{0.10f, 0.12f, 0.17f, 0.96f};
inline constexpr glm::vec4 kHudBack{0.05f, 0.06f, 0.09f, 0.70f};
inline constexpr glm::vec4 kAccent{1.0f, 0.78f, 0.18f, 1.0f};
inline constexpr glm::vec4 kGo{0.22f, 0.66f, 0.32f, 1.0f};
inline constexpr glm::vec4 kNeutral{0.27f, 0.33f, 0.45f, 1.0f};
inline constexpr glm::vec4 kStop{0.78f, 0.24f, 0.20f, 1.0f};
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

struct Place {
    glm::vec2 anchor{0.5f, 0.5f};
    glm::vec2 position{0.0f};
    glm::vec2 size{100.0f, 30.0f};
    glm::vec2 pivot{0.5f, 0.5f};
};

SceneObject* canvas(const std::string& name, int sortingOrder = 0);
SceneObject* node(const std::string& name, Transform& parent, const Place& at);
SceneObject* stretched(const std::string& name, Transform& parent);
Text* label(const std::string& name, Transform& parent, const std::string& text, const Place& at,
            float fontSize = 28.0f, TextAlign alignment = TextAlign::MiddleCenter,
            glm::vec4 colour = kWhite);
Image* image(const std::string& name, Transform& parent, glm::vec4 colour, const Place& at);
// A coloured button with its caption as a child label.
Button* button(const std::string& name, Transform& parent, const std::string& caption, const Place& at,
               glm::vec4 colour = kNeutral, float fontSize = 28.0f);

// A full-screen dimmed panel that blocks the buttons under it, with a centred card and its title.
// Focus keeps to it while it is up; the caller names its main and back buttons on `panel`.
struct Modal {
    SceneObject* root;
    Transform* card;
    UiPanel* panel;
};
Modal modal(const std::string& name, Transform& canvas, const std::string& title, glm::vec2 cardSize,
            glm::vec4 titleColour = kAccent);

// A modal that asks: whatever the caller writes on its card, and its buttons in a row along the card's
// bottom, left to right. A controller's focus starts on the one named `main`; going back presses the
// one named `back` (none when empty).
struct DialogButton {
    const char* name;
    const char* caption;
    glm::vec4 colour = kNeutral;
};
struct Dialog : Modal {
    std::vector<Button*> buttons;  // in the row's order
    Button* operator[](std::string_view name) const;  // nullptr when it has none of that name
};
Dialog dialog(const std::string& name, Transform& canvas, const std::string& title, glm::vec2 cardSize,
              std::initializer_list<DialogButton> buttons, std::string_view main, std::string_view back = {},
              glm::vec4 titleColour = kAccent);

// A quit that asks once: the question, a line of text under it, then STAY (the focus, and what going
// back presses) and QUIT. The caller wires the two; the dialog starts hidden.
Dialog quitDialog(const std::string& name, Transform& canvas, const std::string& title, const std::string& text,
                  const char* stayName, const char* quitName);

// The quit that asks once: a "QUIT" button at `at` under `parent`, and the quit dialog it opens on
// `canvas` (STAY closes it; QUIT ends the program cleanly through the device). Returns the button.
Button* quitButton(Transform& parent, const Place& at, Transform& canvas);

}  // namespace mb::game::ui
