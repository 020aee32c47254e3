/*
 * Turns held keys, axes and named inputs into presses of on-screen buttons. The bind methods
 * append to one list; each frame then compares what a binding wants with whether it is holding its
 * button, and sends a press or a release only when the two differ.
 */
#include "game/play/ActionKeys.h"

namespace mb::game {

MB_METHODS(ActionKeys, Component) {}

namespace {

constexpr float kAxisPress = 0.5f;

// Shown, and the topmost thing at its middle: a panel over it takes the press, as it would a finger's.
bool reachable(Button& b) {
    if (!b.isLive() || !b.interactable) return false;
    UISystem& ui = Engine::current().system<UISystem>();
    for (const UIDrawItem& item : ui.gather())
        if (item.button == &b) return ui.hitTest(item.rect.center()) == &b;
    return false;
}

}  // namespace

void ActionKeys::bindKey(Key key, Button* button) {
    Binding b;
    b.button = button;
    b.key = key;
    bindings.push_back(b);
}

void ActionKeys::bindAxis(const std::string& axis, float sign, Button* button) {
    Binding b;
    b.button = button;
    b.axis = axis;
    b.sign = sign;
    bindings.push_back(b);
}

void ActionKeys::bindButton(const std::string& name, Button* button) {
    Binding b;
    b.button = button;
    b.buttonName = name;
    bindings.push_back(b);
}

// The first field that is set decides: a key comes before an axis, an axis before a button name. A
// binding with none of them is never wanted.
bool ActionKeys::wanted(const Binding& b) {
    if (b.key != Key::None) return Input::getKey(b.key);
    // With sign -1 an axis at -0.8 gives 0.8 and counts as pushed; exactly 0.5 does not.
    if (!b.axis.empty()) return Input::getAxis(b.axis) * b.sign > kAxisPress;
    if (!b.buttonName.empty()) return Input::getButton(b.buttonName);
    return false;
}

void ActionKeys::onFrame() {
    for (Binding& b : bindings) {
        Button* button = b.button.get();
        const bool want = wanted(b);
        // Letting go skips the reachable() test, so a button that was covered or hidden while held
        // still gets its release.
        if (b.holding && !want) {
            b.holding = false;
            if (button) button->pointerUp(true);
        } else if (!b.holding && want && button && !button->pressed() && reachable(*button)) {
            b.holding = true;
            button->pointerDown();
        }
    }
}

}  // namespace mb::game
