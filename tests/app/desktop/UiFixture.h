/*
 * Builds an engine with one loaded scene in which each button's listeners add to a ButtonCounts of
 * its own. A test drives input() and ui(), then compares play and quit with the counts it expects.
 */
#pragma once
// A scene with a canvas and two buttons that count their handlers, for the pointer and focus tests.

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <memory>

namespace mb::test {

struct ButtonCounts {
    int down = 0, up = 0, click = 0;
    friend bool operator==(const ButtonCounts&, const ButtonCounts&) = default;
};

// Lets a failed comparison print the three counts in words.
inline std::ostream& operator<<(std::ostream& os, const ButtonCounts& c) {
    return os << "{down " << c.down << ", up " << c.up << ", click " << c.click << "}";
}

// The scene builder captures this and the listeners hold references to play and quit, so a UiScene
// must stay where it was constructed.
struct UiScene {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    ButtonCounts play, quit;
    Button* playButton = nullptr;
    Button* quitButton = nullptr;

    UiScene() {
        // The builder is registered under a name first and loaded by it afterwards; the button
        // pointers stay null until it has run.
        engine->addScene("ui", [this](Scene& scene) {
            SceneObject* canvas = scene.createObject("Canvas");
            canvas->add<Canvas>();
            playButton = makeButton(scene, *canvas, "Play", {640, 360}, play);
            quitButton = makeButton(scene, *canvas, "Quit", {640, 500}, quit);
        });
        engine->loadSceneNow("ui");
    }

    Button* makeButton(Scene& scene, SceneObject& canvas, const char* name, glm::vec2 centre,
                       ButtonCounts& counts) {
        SceneObject* o = scene.createObject(name, &canvas.transform());
        // Play and Quit sit 140 apart and are 80 high, which leaves a gap of 60, so no point lies
        // on both.
        o->add<UiRect>()->setAnchored({0, 0}, centre, {200, 80});
        o->add<Image>()->color = {0.2f, 0.3f, 0.8f, 1.0f};
        auto* b = o->add<Button>();
        b->onPointerDown.addListener([&counts] { ++counts.down; });
        b->onPointerUp.addListener([&counts] { ++counts.up; });
        b->onClick.addListener([&counts] { ++counts.click; });
        return b;
    }

    UISystem& ui() { return engine->system<UISystem>(); }
    InputState& input() { return engine->system<InputState>(); }
    static Rect rectOf(const Button* b) { return b->component<UiRect>()->rect(); }
};

}  // namespace mb::test
