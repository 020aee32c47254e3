#pragma once
// The UI model: a canvas laid out for a 1280x720 landscape reference resolution, rect transforms with
// anchors, texts, images and buttons. The desktop program draws it (scaled to the window) and routes
// pointer events into it; tests press buttons through the same calls.
//
// Canvas coordinates are reference pixels with the origin at the top-left and y growing downwards.
// Anchors and pivots are fractions of the parent rect measured the same way (0,0 = top-left).
// The canvas takes the window's shape: it is scaled so that its shorter side matches the reference
// (720 high in a landscape window), and the longer side grows, so what is anchored to a corner or an
// edge stays there in any window and a stretched panel covers all of it.

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/MethodTable.h"

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mb {

inline constexpr glm::vec2 kReferenceResolution{1280.0f, 720.0f};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

// A picture for an image. There are no bitmaps: a sprite is a colour and an optional glyph (a short
// text such as a speaker symbol) that the renderer draws in the image's rect.
struct Sprite {
    std::string name;
    glm::vec4 colour{1.0f};
    std::string glyph;
};

class Canvas : public Component {
    MB_COMPONENT(Canvas)
public:
    int sortingOrder = 0;  // higher canvases draw over lower ones

protected:
    void onActivate() override;
    void onDeactivate() override;
};

class UiRect : public Component {
    MB_COMPONENT(UiRect)
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f};  // pivot offset from the anchors' reference point
    glm::vec2 sizeDelta{100.0f, 30.0f};  // size beyond the anchor box

    // The rect in canvas coordinates, from the parents' rect transforms up to the canvas.
    Rect rect() const;
    // The rect laid out in `parent`, the rect of the nearest rect transform above (or the canvas).
    Rect rectWithin(const Rect& parent) const;

    // Helpers for scene builders.
    void setAnchored(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivotAt = {0.5f, 0.5f});
    void stretch(glm::vec2 insetMin = {0, 0}, glm::vec2 insetMax = {0, 0});
};

// A list of handlers a button runs. A handler bound by name calls the named operation on its target
// through the target's method table (a misspelt name is a logged error); a dead target is skipped.
class UIEvent {
public:
    void addListener(std::function<void()> fn) { listeners_.push_back({{}, {}, {}, std::move(fn)}); }
    void addListener(Component* target, std::string method, MethodArg arg = {});
    void removeAllListeners() { listeners_.clear(); }
    void callLater() const;
    size_t listenerCount() const { return listeners_.size(); }

private:
    struct Listener {
        Ref<Component> target;
        std::string method;
        MethodArg arg;
        std::function<void()> fn;
    };
    std::vector<Listener> listeners_;
};

class Graphic : public Component {
    MB_COMPONENT(Graphic)
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
};

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
    MB_COMPONENT(Text)
public:
    Text() { raycastTarget = false; }  // labels never block the buttons under them

    std::string text;
    float fontSize = 28.0f;  // reference pixels
    TextAlign alignment = TextAlign::MiddleCenter;
    bool bold = false;
};

class Image : public Graphic {
    MB_COMPONENT(Image)
public:
    enum class Type { Simple, Filled };
    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<Sprite> overrideSprite;  // shown in place of `sprite` while set
    Type type = Type::Simple;
    // Horizontal fill from the left, 0..1; only a Filled image draws partly.
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    const Sprite* activeSprite() const { return overrideSprite ? overrideSprite.get() : sprite.get(); }

private:
    float fillAmount_ = 1.0f;
};

// A component on a button's object that follows the pointer holding the button, for controls that
// need more than a press and a release (a thumbstick). The UI system calls it for each move of that
// pointer until the release, with the pointer's canvas point; the press and release themselves still
// arrive as the button's events.
class PointerDragHandler {
public:
    virtual ~PointerDragHandler() = default;
    virtual void onPointerDrag(glm::vec2 canvasPoint) = 0;
};

class Button : public Component {
    MB_COMPONENT(Button)
public:
    bool interactable = true;
    UIEvent onClick;        // released over the button after a press on it
    UIEvent onPointerDown;  // pressed (handlers named ...PointerDown)
    UIEvent onPointerUp;    // released, wherever the pointer is (handlers named ...PointerUp)

    bool pressed() const { return pressed_; }
    // What a pointer does to the button; the UI system calls these, and so do tests.
    void pointerDown();
    void pointerUp(bool overButton);
    void click() {
        pointerDown();
        pointerUp(true);
    }

protected:
    void onDeactivate() override;

private:
    bool pressed_ = false;
};

// A panel of buttons that focus moves among (a HUD, a pause panel, a dialog). Focus keeps to the
// topmost visible panel: it starts on the panel's main button when the panel comes up, moves only
// among that panel's visible buttons that nothing covers, and "back" presses its back button.
class UiPanel : public Component {
    MB_COMPONENT(UiPanel)
public:
    Ref<Button> mainButton;  // focused when the panel comes up (PLAY, RESUME, NEXT)
    Ref<Button> backButton;  // pressed by Escape, the controller's B and Start
};

// What the desktop program draws for one UI element, in draw order.
struct UIDrawItem {
    enum class Kind { Image, Text } kind = Kind::Image;
    Rect rect;
    glm::vec4 colour{1.0f};
    float fill = 1.0f;          // images: fraction drawn from the left
    std::string text;           // texts, or a sprite's glyph
    float fontSize = 28.0f;
    TextAlign alignment = TextAlign::MiddleCenter;
    bool pressed = false;       // a button's graphic while held
    bool focused = false;       // a button's graphic under gamepad focus
    const Button* button = nullptr;    // the button this graphic belongs to, if any
    const Graphic* graphic = nullptr;
};

// Pointer routing and the draw list for every active canvas.
class UISystem final : public EngineSystem {
public:
    static constexpr SystemPlace kPlace = SystemPlace::Ui;
    std::vector<UIDrawItem> gather() const;
    // The topmost interactable button under a point (canvas coordinates), or nullptr.
    Button* hitTest(glm::vec2 point) const;
    std::vector<Button*> buttons() const;  // active, interactable, in draw order

    // A pointer (mouse or finger id) pressed or released at a canvas point.
    void pointerDown(int pointer, glm::vec2 point);
    void pointerUp(int pointer, glm::vec2 point);
    // A pointer moved to a canvas point. A pointer holding a button reaches the drag handlers on that
    // button's object; any other pointer moves nothing, however it crosses the buttons.
    void pointerMove(int pointer, glm::vec2 point);

    // Controller and keyboard focus: moves between the focusable buttons in draw order; submit
    // presses and releases the focused one.
    void moveFocus(int step);
    void submitDown();
    void submitUp();
    Button* focused() const;
    // Moves focus to the main button of a panel that has just come up; the program calls it once
    // a frame before drawing, and the focus calls above do it themselves.
    void updateFocus() const { followPanel(); }
    // Presses and releases the topmost panel's back button; false when it has none.
    bool back();
    // The panel drawn over the others (see UiPanel), or nullptr when no panel shows.
    UiPanel* topPanel() const;
    // The buttons focus may move to: those of the topmost panel (all of them without panels) that
    // are shown, interactable and not covered by anything drawn over them.
    std::vector<Button*> focusable() const;

    // Finds a button's screen rect by the name of its object (tests click by name).
    Button* findButton(std::string_view objectName) const;

    // A short message to the player, shown over everything at the bottom of the window for
    // `seconds` of real time (a screenshot saved, saved progress that could not be read). Several
    // stack, newest at the bottom.
    void notify(std::string text, float seconds = 5.0f);
    std::vector<std::string> notices() const;  // those shown now, oldest first
    // A line at the window's top-left corner over everything (frame figures); empty hides it.
    std::string statusLine;

    // The canvas's size in reference pixels: the window's shape (CanvasScale::canvasSize). The
    // program sets it every frame; 1280x720 until then.
    glm::vec2 canvasSize() const { return canvasSize_; }
    void setCanvasSize(glm::vec2 size);

private:
    void stepFocus(int step);
    // What takes the pointer, in draw order: each shown image and text with its rect and button.
    struct HitItem {
        Rect rect;
        const Graphic* graphic;
        const Button* button;
        const UiPanel* panel;  // the nearest panel above the graphic (or on its object)
    };
    std::vector<HitItem> hitItems() const;
    static Button* hitTest(const std::vector<HitItem>& items, glm::vec2 point);
    static UiPanel* topPanel(const std::vector<HitItem>& items);
    static std::vector<Button*> buttons(const std::vector<HitItem>& items);
    template <class F>
    void walk(F&& shown) const;

    struct Press {
        int pointer;
        Ref<Button> button;
    };
    friend class Canvas;
    std::vector<Canvas*> canvases_;  // enabled canvases on active objects, kept rather than searched for
    std::vector<Press> presses_;
    // Focus follows the topmost panel: when another panel comes up, focus moves to its main button.
    void followPanel() const;
    mutable Ref<Button> focus_;
    mutable Ref<UiPanel> focusPanel_;
    mutable bool panelSeen_ = false;
    bool submitHeld_ = false;
    glm::vec2 canvasSize_ = kReferenceResolution;
    struct Notice {
        std::string text;
        double until;  // real time
    };
    mutable std::vector<Notice> notices_;
    void gatherOverlay(std::vector<UIDrawItem>& out) const;
};

// Maps the canvas to a window: the scale that fits the reference 1280x720 inside the window (its
// shorter side, relative to the reference), with the canvas grown to the window's shape, so the
// canvas's top-left is the window's. One rule everywhere: drawing, hit tests, touch.
struct CanvasScale {
    float scale = 1.0f;
    glm::vec2 canvasSize = kReferenceResolution;  // the window in reference pixels
    static CanvasScale forWindow(glm::vec2 windowSize);
    glm::vec2 toCanvas(glm::vec2 windowPoint) const { return windowPoint / scale; }
    glm::vec2 toWindow(glm::vec2 canvasPoint) const { return canvasPoint * scale; }
};

}  // namespace mb
