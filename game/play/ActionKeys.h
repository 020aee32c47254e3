#pragma once
// Keyboard and game-controller bindings of the HUD's buttons. A key (or an axis pushed past half way,
// or a named input button) held presses its on-screen button and letting go releases it, so every key
// goes through the very handler its button calls, and only while that button is shown and not
// covered by a panel: E gets in only beside a car, Q draws the pistol only with the fists' buttons up.
// Several bindings may share a key (E for the get-in and the get-out buttons); a button already held
// (by a finger, or by another key) is left to whoever holds it.

#include "engine/core/Component.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <string>
#include <vector>

namespace mb::game {

class ActionKeys : public Component {
    MB_COMPONENT(ActionKeys)
  public:
    struct Binding {
        Ref<Button> button;
        Key key = Key::None;     // a key, or
        std::string axis;        // an axis pushed past half way toward `sign`, or
        float sign = 1.0f;
        std::string buttonName;  // a named input button ("Jump")
        bool holding = false;    // this binding pressed the button and has not let go yet
    };
    std::vector<Binding> bindings;

    void bindKey(Key key, Button* button);
    void bindAxis(const std::string& axis, float sign, Button* button);
    void bindButton(const std::string& name, Button* button);

  protected:
    void onFrame() override;

  private:
    static bool wanted(const Binding& b);
};

}  // namespace mb::game
