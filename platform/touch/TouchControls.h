#pragma once
// The on-foot on-screen controls: a movement stick feeding the axes "Horizontal" and "Vertical", a
// "Jump" button and a crouch button holding key C. They are plain UI model objects, so the desktop
// program draws them and routes touches and mouse presses to them like any other button; the keyboard
// and the game controller feed the same names under their own sources, so whichever is used, the
// character reads one set of names.
//
// The stick is a grid of press cells over its base. A press on a cell holds the stick at that cell's
// offset from the centre (the inner ring walks at half a push, the outer ring runs at a full one); as
// the pointer holding it moves, the stick follows the pointer smoothly wherever it goes (the UI hands
// the held cell the pointer's moves, so crossing into other cells does not press them), and letting
// go recentres it. A second thumb pressing the stick takes it over from the first.

#include "engine/core/Component.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <glm/glm.hpp>

#include <string>

namespace mb {

// The source name the on-screen controls write under (the keyboard writes "keyboard").
inline constexpr const char* kTouchSource = "touch";

class TouchStick : public Component {
    MB_COMPONENT(TouchStick)
  public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string source = kTouchSource;
    Ref<UiRect> knob;   // drawn at the held position
    float knobTravel = 70.0f;  // canvas pixels from the centre at a full push

    // Holds the stick at `value` (x right, y up), limited to the unit disc; writes both axes.
    void hold(glm::vec2 value);
    // Holds the stick toward a canvas point (y down) measured from the centre of this object's rect,
    // a full push at `knobTravel` or beyond.
    void drag(glm::vec2 canvasPoint);
    // Recentres the stick: both axes read 0 from this source again, and no press area holds it.
    void release();
    glm::vec2 value() const { return value_; }

    // The press area (a cell) holding the stick: the last one pressed steers it, and only it lets go.
    Component* holder() const { return holder_.get(); }
    void setHolder(Component* by) { holder_ = Ref<Component>(by); }

  protected:
    void onDeactivate() override;  // hidden controls let go, or the character walks on by itself

  private:
    glm::vec2 value_{0.0f};
    Ref<Component> holder_;
};

// One press cell of a stick: a press holds the stick at the cell's push, the holding pointer's moves
// steer it (Drag), and the release recentres it unless another cell has taken the stick since.
class TouchStickCell : public Component, public PointerDragHandler {
    MB_COMPONENT(TouchStickCell)
  public:
    Ref<TouchStick> stick;
    glm::vec2 push{0.0f};  // x right, y up, as TouchStick::Hold takes it

    void pointerDown();  // bound by name to the cell's Button
    void pointerUp();
    void onPointerDrag(glm::vec2 canvasPoint) override;
};

// Holds a named button and/or a key while its Button is held down. Bound to the Button's press and
// release by name, so it works from touch, mouse and gamepad focus alike.
class TouchButton : public Component {
    MB_COMPONENT(TouchButton)
  public:
    std::string buttonName;       // e.g. "Jump"; empty: none
    Key key = Key::None;  // e.g. Key::C; None: none
    std::string source = kTouchSource;

    void pointerDown();
    void pointerUp();
    bool held() const { return held_; }

  protected:
    void onDeactivate() override;

  private:
    void feed(bool held);
    bool held_ = false;
};

// Where the builder puts the controls on the 1280x720 reference canvas (y down): the stick's centre
// from the bottom-left corner, the buttons' centres from the bottom-right one.
struct TouchLayout {
    glm::vec2 stickCentre{190.0f, -190.0f};
    float stickSize = 240.0f;
    int stickCells = 5;  // per side; odd, so the centre cell is the rest position
    glm::vec2 jumpCentre{-110.0f, -300.0f};
    glm::vec2 crouchCentre{-250.0f, -300.0f};
    float buttonSize = 112.0f;
};

struct TouchControlsParts {
    SceneObject* root = nullptr;  // shown and hidden as one (the level's on-foot control set)
    TouchStick* stick = nullptr;
    TouchButton* jump = nullptr;
    TouchButton* crouch = nullptr;
};

// Builds the controls under a canvas (or any stretched UI node). The root has no graphic of its own,
// so it blocks nothing between the controls.
TouchControlsParts buildTouchControls(Transform& canvas, const TouchLayout& layout = {});

}  // namespace mb
