/*
 * Builds small canvases in code and checks where elements land, what is drawn, and which button
 * gets pointer, focus and back input. The fixture supplies an engine, a canvas and a Recorder
 * whose methods are bound to button events by name, so a test can compare the calls that were
 * made, in order, with a list. Layout is read from UiRect and from the draw items of
 * UISystem::gather, and input goes in through UISystem calls with points in canvas units. The
 * reference canvas is 1280x720 with y growing downwards.
 */
#include "engine/ui/UI.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace mb {
namespace {

// Writes down the calls it gets as text in one list, so that both their order and their arguments
// can be compared at once. A listener bound with the value 3 leaves "choice 3".
class Recorder : public Component {
    MB_COMPONENT(Recorder)
public:
    std::vector<std::string> calls;
    void Choice(int c) { calls.push_back("choice " + std::to_string(c)); }
    void Down() { calls.push_back("down"); }
    void Up() { calls.push_back("up"); }
};
// Listeners are bound by these strings, not by the C++ names. A misspelt string still compiles and
// is refused when the listener is added.
MB_METHODS(Recorder, Component) {
    table.add("Choice", &Recorder::Choice);
    table.add("Down", &Recorder::Down);
    table.add("Up", &Recorder::Up);
}

// Follows the pointer holding its button, as the on-screen stick does.
class DragRecorder : public Component, public PointerDragHandler {
    MB_COMPONENT(DragRecorder)
public:
    std::vector<glm::vec2> points;
    void onPointerDrag(glm::vec2 canvasPoint) override { points.push_back(canvasPoint); }
};
// The table stays empty because drags arrive through the PointerDragHandler interface and not by a
// bound name.
MB_METHODS(DragRecorder, Component) {}

// Members are built from top to bottom, so the engine exists before the canvas and the handler
// object are created.
struct UIFixture : ::testing::Test {
    Engine engine;
    SceneObject* canvas = SceneObject::create("Canvas");
    Recorder* rec = SceneObject::create("Handler")->add<Recorder>();

    UIFixture() { canvas->add<Canvas>(); }

    // Both anchors sit on the one point given, and pos places the rect's centre: anchor 0.5 with
    // pos -300 puts the centre at 640 - 300 = 340. Without a parent the button goes straight on
    // the canvas. The Image gives the button a graphic to draw and to hit.
    Button* button(const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, Transform* parent = nullptr) {
        SceneObject* o = SceneObject::create(name, parent ? parent : &canvas->transform());
        o->add<UiRect>()->setAnchored(anchor, pos, size);
        o->add<Image>();
        return o->add<Button>();
    }
};

TEST_F(UIFixture, AnchorsPlaceRectsInTheReferenceCanvas) {
    // The size is the anchor span times the canvas plus size, and the corner is the anchor point
    // plus pos minus pivot times size. Centred: 640 - 50 = 590 and 360 - 25 = 335. Stretched: 1280
    // - 40 = 1240 wide, starting at 640 - 620 = 20.
    struct Case {
        glm::vec2 anchorMin, anchorMax, pivot, pos, size;
        Rect expected;
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},     // centred
        {{0, 0}, {0, 0}, {0, 0}, {20, 10}, {100, 50}, {20, 10, 100, 50}},                        // top-left
        {{1, 1}, {1, 1}, {1, 1}, {-20, -10}, {100, 50}, {1160, 660, 100, 50}},                   // bottom-right
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1240, 700}},                 // stretched, inset
    };
    for (const Case& c : cases) {
        auto* rt = SceneObject::create("r", &canvas->transform())->add<UiRect>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.pos;
        rt->sizeDelta = c.size;
        Rect r = rt->rect();
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.width, c.expected.width);
        EXPECT_FLOAT_EQ(r.height, c.expected.height);
    }
}

TEST_F(UIFixture, ChildRectIsRelativeToItsParent) {
    Button* panel = button("Panel", {0, 0}, {100, 100}, {200, 200});
    auto* child = SceneObject::create("child", panel->transform())->add<UiRect>();
    // Insets of 10 on all sides. The width is what proves the parent: 200 - 20 = 180 in the panel,
    // where the canvas would give 1260.
    child->stretch({10, 10}, {10, 10});
    Rect r = child->rect();
    EXPECT_FLOAT_EQ(r.x, 10.0f);  // panel pivot centre at (100,100), size 200: it spans 0..200
    EXPECT_FLOAT_EQ(r.width, 180.0f);
}

// The draw list lays the canvas out top-down; each graphic must land where its own rect says, through
// objects without a rect, a canvas inside a canvas, and the canvas's shape, and carry the button
// above it.
TEST_F(UIFixture, DrawnRectsAreTheElementsOwnRectsAndCarryTheButtonAbove) {
    Button* panel = button("Panel", {0, 0}, {300, 200}, {400, 300});
    SceneObject* bare = SceneObject::create("NoRect", panel->transform());  // a plain grouping object
    auto* label = SceneObject::create("Label", &bare->transform())->add<UiRect>();
    // The nearest rect above is the panel's, since the object between has none. Four different
    // insets make a mix-up of sides show.
    label->stretch({20, 10}, {30, 40});
    label->sceneObject()->add<Text>()->text = "Go";
    SceneObject* inner = SceneObject::create("Inner", &bare->transform());
    inner->add<Canvas>();  // lays its children out in the whole canvas again
    auto* corner = SceneObject::create("Corner", &inner->transform())->add<UiRect>();
    // The last argument is the pivot. With it at the bottom-right, the right edge lies 10 inside
    // the canvas and the left edge another 50 further in, hence the width minus 60 below: 1220,
    // then 1540.
    corner->setAnchored({1, 1}, {-10, -10}, {50, 20}, {1, 1});
    corner->sceneObject()->add<Image>();
    for (const glm::vec2 shape : {glm::vec2(1280, 720), glm::vec2(1600, 720)}) {
        // Rects are worked out from the current canvas size, so it must be set before both gather
        // and rect are called.
        engine.system<UISystem>().setCanvasSize(shape);
        std::set<const Graphic*> seen;
        const std::vector<UIDrawItem> items = engine.system<UISystem>().gather();
        for (const UIDrawItem& item : items) {
            const UiRect* own = item.graphic->component<UiRect>();
            ASSERT_NE(own, nullptr);
            const Rect r = own->rect();
            EXPECT_FLOAT_EQ(item.rect.x, r.x) << own->name() << " at " << shape.x;
            EXPECT_FLOAT_EQ(item.rect.y, r.y) << own->name() << " at " << shape.x;
            EXPECT_FLOAT_EQ(item.rect.width, r.width) << own->name() << " at " << shape.x;
            EXPECT_FLOAT_EQ(item.rect.height, r.height) << own->name() << " at " << shape.x;
            // The corner must find the panel as well, so the search for a button goes up past the
            // inner canvas.
            EXPECT_EQ(item.button, panel) << own->name();
            seen.insert(item.graphic);
        }
        EXPECT_EQ(seen.size(), 3u);  // the panel's image, the label, the corner
        EXPECT_EQ(items.size(), seen.size()) << "each drawn once, the inner canvas's too";
        EXPECT_FLOAT_EQ(corner->rect().x, shape.x - 60.0f) << "the inner canvas spans the whole canvas";
    }
}

TEST_F(UIFixture, PointerPressAndReleaseFireHandlersInOrder) {
    Button* b = button("Fire", {0.5f, 0.5f}, {0, 0}, {100, 100});
    b->onPointerDown.addListener(rec, "Down");
    b->onPointerUp.addListener(rec, "Up");
    // The 3 is stored with the listener and handed to Choice on a click.
    b->onClick.addListener(rec, "Choice", 3);
    UISystem& ui = engine.system<UISystem>();

    // This is the middle of the canvas and so of the button.
    ui.pointerDown(0, {640, 360});
    EXPECT_TRUE(b->pressed());
    ui.pointerUp(0, {640, 360});
    // The click comes after the release handler, and code bound to both may rely on that order.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"down", "up", "choice 3"}));

    // Released away from the button: the release handler runs, the click does not.
    rec->calls.clear();
    ui.pointerDown(1, {640, 360});
    ui.pointerUp(1, {10, 10});
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(UIFixture, PointerMovesReachOnlyTheHeldButtonsDragHandler) {
    Button* plain = button("Plain", {0.5f, 0.5f}, {-300, 0}, {100, 100});  // centred on (340, 360)
    Button* stick = button("Stick", {0.5f, 0.5f}, {300, 0}, {100, 100});   // centred on (940, 360)
    plain->onPointerDown.addListener(rec, "Down");
    plain->onPointerUp.addListener(rec, "Up");
    plain->onClick.addListener(rec, "Choice", 1);
    // This handler sits on the button's own object, the place where a held button's drags are
    // delivered.
    auto* onStick = stick->sceneObject()->add<DragRecorder>();
    // Handlers that hold no button: under the stick's object, and on a graphic-less object.
    auto* underStick = SceneObject::create("Knob", stick->transform())->add<DragRecorder>();
    auto* elsewhere = SceneObject::create("Loose", &canvas->transform())->add<DragRecorder>();
    UISystem& ui = engine.system<UISystem>();

    // Over the stick, off every button, then over the plain button.
    const std::vector<glm::vec2> path{{950, 370}, {1200, 100}, {340, 360}};
    // onPlain is also the last point of the path. A press that began on the plain button therefore
    // ends in a click, while one that began on the stick is released over the plain button and
    // must leave it alone.
    const glm::vec2 onPlain{340, 360}, onTheStick{940, 360};
    struct Case {
        const char* name;
        std::optional<glm::vec2> press;  // by pointer `pressPointer`; the moves are pointer 0's
        int pressPointer;
        std::vector<glm::vec2> stickHears;
        std::vector<std::string> plainCalls;  // press, moves, release at the path's end
    };
    // In the last row pointer 1 holds the stick while pointer 0 moves, so the stick hears nothing:
    // a drag belongs to the pointer that pressed.
    const Case cases[] = {
        {"no press", std::nullopt, 0, {}, {}},
        {"press on a plain button", onPlain, 0, {}, {"down", "up", "choice 1"}},
        {"press on the stick", onTheStick, 0, path, {}},
        {"another pointer holds the stick", onTheStick, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->calls.clear();
        onStick->points.clear();
        if (c.press) ui.pointerDown(c.pressPointer, *c.press);
        for (glm::vec2 p : path) ui.pointerMove(0, p);
        EXPECT_EQ(onStick->points, c.stickHears);
        EXPECT_TRUE(underStick->points.empty());
        EXPECT_TRUE(elsewhere->points.empty());
        // An empty optional equals no point, so without a press the button is expected to be up.
        EXPECT_EQ(plain->pressed(), c.press == onPlain) << "moving over a button does not press it";
        // In the first row nothing is held, so this also checks that a release without a press
        // calls no handler.
        ui.pointerUp(c.pressPointer, path.back());
        EXPECT_EQ(rec->calls, c.plainCalls);
        EXPECT_FALSE(stick->pressed());

        // The move goes over the stick itself, so being under the pointer is not enough without a
        // new press.
        ui.pointerMove(c.pressPointer, onTheStick);
        EXPECT_EQ(onStick->points, c.stickHears) << "a released pointer steers nothing";
    }

    // A button let go of while still pointed at (hidden and shown again) no longer follows that pointer.
    onStick->points.clear();
    ui.pointerDown(0, onTheStick);
    // Hiding the button drops the pointer's hold on it, and showing it again does not bring the
    // hold back.
    stick->sceneObject()->setActive(false);
    stick->sceneObject()->setActive(true);
    ui.pointerMove(0, {900, 300});
    EXPECT_TRUE(onStick->points.empty());
    ui.pointerUp(0, onTheStick);
}

TEST_F(UIFixture, TopmostGraphicTakesThePointerAndInactiveButtonsDoNot) {
    Button* under = button("Under", {0.5f, 0.5f}, {0, 0}, {100, 100});
    under->onClick.addListener(rec, "Choice", 1);
    UISystem& ui = engine.system<UISystem>();

    // The panel is created after the button under the same parent, so it lies on top. It has no
    // button of its own, and the hit test stops there with null and does not look further down.
    SceneObject* panel = SceneObject::create("Panel", &canvas->transform());
    panel->add<UiRect>()->stretch();
    panel->add<Image>();
    EXPECT_EQ(ui.hitTest({640, 360}), nullptr) << "a panel over the button blocks it";

    panel->setActive(false);
    EXPECT_EQ(ui.hitTest({640, 360}), under);
    under->sceneObject()->setActive(false);
    EXPECT_EQ(ui.hitTest({640, 360}), nullptr);
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(UIFixture, BindingAnUnknownOperationIsRefusedAndClickingStillWorks) {
    Button* b = button("B", {0.5f, 0.5f}, {0, 0}, {50, 50});
    // The name is checked when the listener is added, so the bad one is never stored and the count
    // stays at 0.
    b->onClick.addListener(rec, "NoSuchThing");
    EXPECT_EQ(b->onClick.listenerCount(), 0u);
    b->onClick.addListener(rec, "Choice", 7);
    b->click();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"choice 7"}));

    // A handler whose target was destroyed is skipped.
    Ref<Recorder> target(rec);
    // The fixture's rec dangles once the step below has carried out the destroy, so nothing after
    // that may touch it. The Ref taken above is what can still be asked.
    Object::destroy(rec->sceneObject());
    engine.step();
    ASSERT_FALSE(target);
    b->click();  // calling the dead target would be a use-after-free (the sanitizer build sees it)
    // The dead listener is passed over on a click but stays in the list.
    EXPECT_EQ(b->onClick.listenerCount(), 1u);
}

TEST_F(UIFixture, ImageFillIsClampedAndDrawnOnlyWhenFilled) {
    auto* img = SceneObject::create("Bar", &canvas->transform())->add<Image>();
    img->sceneObject()->add<UiRect>();
    // Fill is held within 0..1 as it is set, so the getter never returns the raw 1.5 or -0.2.
    img->setFillAmount(1.5f);
    EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
    img->setFillAmount(-0.2f);
    EXPECT_FLOAT_EQ(img->fillAmount(), 0.0f);
    img->setFillAmount(0.25f);

    auto items = engine.system<UISystem>().gather();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].fill, 1.0f) << "a simple image ignores its fill";
    // The amount of 0.25 was kept while the image was simple, so changing the type is enough to
    // make it count.
    img->type = Image::Type::Filled;
    EXPECT_FLOAT_EQ(engine.system<UISystem>().gather()[0].fill, 0.25f);
}

TEST_F(UIFixture, OverrideSpriteWinsOverSprite) {
    auto* img = SceneObject::create("Icon", &canvas->transform())->add<Image>();
    img->sceneObject()->add<UiRect>();
    img->sprite = std::make_shared<Sprite>(Sprite{"on", {0, 1, 0, 1}, ""});
    EXPECT_EQ(img->activeSprite()->name, "on");
    img->overrideSprite = std::make_shared<Sprite>(Sprite{"off", {1, 0, 0, 1}, ""});
    EXPECT_EQ(img->activeSprite()->name, "off");
    // The draw item takes its colour from the active sprite too: the override's red and not the
    // green of the sprite beneath it.
    EXPECT_EQ(engine.system<UISystem>().gather()[0].colour, glm::vec4(1, 0, 0, 1));
}

TEST_F(UIFixture, GamepadFocusCyclesAndSubmitPresses) {
    Button* a = button("A", {0.25f, 0.5f}, {0, 0}, {50, 50});
    Button* b = button("B", {0.75f, 0.5f}, {0, 0}, {50, 50});
    a->onClick.addListener(rec, "Choice", 1);
    b->onClick.addListener(rec, "Choice", 2);
    UISystem& ui = engine.system<UISystem>();
    // With nothing focused, a step forward lands on the first button. The moves then go A, B, A,
    // and back by one wraps to B, which is why the submit below gives choice 2.
    ui.moveFocus(1);
    EXPECT_EQ(ui.focused(), a);
    ui.moveFocus(1);
    EXPECT_EQ(ui.focused(), b);
    ui.moveFocus(1);
    EXPECT_EQ(ui.focused(), a) << "focus wraps around";
    ui.moveFocus(-1);
    // Down and up together make one click, as a pointer's press and release do.
    ui.submitDown();
    ui.submitUp();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"choice 2"}));
}

// A HUD with its own buttons, and a dialog over it: focus keeps to the topmost panel that shows,
// starts on its main button, skips its hidden buttons and those something covers, and "back"
// presses the topmost panel's back button.
TEST_F(UIFixture, FocusKeepsToTheTopmostPanelAndStartsOnItsMainButton) {
    SceneObject* hud = SceneObject::create("Hud", &canvas->transform());
    hud->add<UiRect>()->stretch();
    Button* pause = button("Pause", {1, 0}, {-60, 60}, {80, 80}, &hud->transform());
    Button* task = button("Task", {0, 0}, {100, 100}, {80, 80}, &hud->transform());
    pause->onClick.addListener(rec, "Choice", 1);
    auto* hudPanel = hud->add<UiPanel>();
    hudPanel->backButton = pause;

    SceneObject* dialog = SceneObject::create("Dialog", &canvas->transform());
    dialog->add<UiRect>()->stretch();
    dialog->add<Image>()->color = {0, 0, 0, 0.5f};  // the dimming takes the pointer
    Button* home = button("Home", {0.5f, 0.5f}, {-200, 0}, {120, 60}, &dialog->transform());
    Button* resume = button("Resume", {0.5f, 0.5f}, {200, 0}, {120, 60}, &dialog->transform());
    Button* hidden = button("Hidden", {0.5f, 0.5f}, {0, 100}, {120, 60}, &dialog->transform());
    Button* covered = button("Covered", {0.5f, 0.5f}, {0, -100}, {120, 60}, &dialog->transform());
    // The cover is 140x80 on the same centre as the 120x60 button and is created later, so it
    // hides the button completely.
    SceneObject* cover = SceneObject::create("Cover", &dialog->transform());
    cover->add<UiRect>()->setAnchored({0.5f, 0.5f}, {0, -100}, {140, 80});
    cover->add<Image>();
    hidden->sceneObject()->setActive(false);
    resume->onClick.addListener(rec, "Choice", 2);
    auto* dialogPanel = dialog->add<UiPanel>();
    // One button serves as both main and back button, so submitting on it and going back each add
    // a "choice 2".
    dialogPanel->mainButton = dialogPanel->backButton = resume;
    UISystem& ui = engine.system<UISystem>();

    // The dialog is hidden once built, so that showing it later tests what happens when a panel
    // comes up.
    dialog->setActive(false);
    EXPECT_EQ(ui.topPanel(), hudPanel);
    EXPECT_EQ(ui.focused(), nullptr) << "the HUD has no main button";
    // The order is that of creation, and moveFocus walks the list in this order. Task has no
    // listener but can still take focus.
    EXPECT_EQ(ui.focusable(), (std::vector<Button*>{pause, task}));
    ASSERT_TRUE(ui.back());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"choice 1"})) << "back on the HUD pauses";

    dialog->setActive(true);
    EXPECT_EQ(ui.topPanel(), dialogPanel);
    EXPECT_EQ(ui.focused(), resume) << "a panel that comes up has its main button focused";
    EXPECT_EQ(ui.focusable(), (std::vector<Button*>{home, resume})) << "not the HUD's, the hidden or the covered";
    EXPECT_TRUE(covered->isLive()) << "the covered one is shown: only the cover keeps it out";
    std::vector<Button*> visited;
    // Focus starts on Resume, the last of the two, so the first move wraps to Home. Four moves end
    // on Resume again, where the submit then lands.
    for (int i = 0; i < 4; ++i) {
        ui.moveFocus(1);
        visited.push_back(ui.focused());
    }
    EXPECT_EQ(visited, (std::vector<Button*>{home, resume, home, resume}));
    ui.submitDown();
    ui.submitUp();
    ASSERT_TRUE(ui.back());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"choice 1", "choice 2", "choice 2"}));

    dialog->setActive(false);
    EXPECT_EQ(ui.focused(), nullptr) << "back on the HUD: focus left with the dialog";
    // With no back button on the dialog, back must not fall through to Pause on the HUD, so the
    // number of calls stays at 3.
    dialogPanel->backButton.reset();
    dialog->setActive(true);
    EXPECT_FALSE(ui.back()) << "a panel without a back button ignores back, and the HUD under it too";
    EXPECT_EQ(rec->calls.size(), 3u);
}

// Notices to the player stack at the bottom of the window over everything, go after their time, and
// never take the pointer from a button under them.
TEST_F(UIFixture, NoticesShowOverEverythingForTheirTimeAndLetThePointerThrough) {
    // Centred on (640, 674), the button covers 440..840 by 644..704. The centre of the newest
    // notice has to fall inside that area for the click below to reach it.
    Button* under = button("Under", {0.5f, 1}, {0, -46}, {400, 60});
    under->onClick.addListener(rec, "Choice", 7);
    UISystem& ui = engine.system<UISystem>();
    ui.notify("Screenshot saved", 2.0f);
    ui.notify("Your saved progress could not be read", 4.0f);
    engine.step(0.1);
    EXPECT_EQ(ui.notices(), (std::vector<std::string>{"Screenshot saved", "Your saved progress could not be read"}));
    const std::vector<UIDrawItem> items = ui.gather();
    // Finds a draw item by its text. If there is none, the failure is recorded and an empty rect
    // returned, so the end iterator is not dereferenced.
    auto drawn = [&](const std::string& text) {
        auto it = std::find_if(items.begin(), items.end(), [&](const UIDrawItem& i) { return i.text == text; });
        EXPECT_NE(it, items.end()) << text;
        return it == items.end() ? Rect{} : it->rect;
    };
    const Rect newest = drawn("Your saved progress could not be read"), older = drawn("Screenshot saved");
    EXPECT_GT(newest.y, older.y) << "the newest lowest";
    EXPECT_LE(newest.y + newest.height, kReferenceResolution.y);
    EXPECT_NE(items[0].text, "Screenshot saved") << "over the canvas: drawn after it";
    // Pressed on the notice itself: the button beneath gets the click because notices do not count
    // as hits.
    ui.pointerDown(0, newest.center());
    ui.pointerUp(0, newest.center());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"choice 7"}));
    // With the first step this makes 2.6 s, past the 2 s notice but within the 4 s one. The 20
    // steps after it reach 4.6 s, when both are gone.
    for (int i = 0; i < 25; ++i) engine.step(0.1);
    EXPECT_EQ(ui.notices(), (std::vector<std::string>{"Your saved progress could not be read"}));
    for (int i = 0; i < 20; ++i) engine.step(0.1);
    EXPECT_TRUE(ui.notices().empty());
}

// The scale is the smaller of width / 1280 and height / 720, and the canvas is the window divided
// by it. For 1000x800 that is 0.78125, which gives 1280x1024, so the canvas is never smaller than
// the reference on either side.
TEST(CanvasScaleTest, TheShorterSideMatchesTheReferenceAndTheCanvasTakesTheWindowsShape) {
    struct Case {
        glm::vec2 window;
        float scale;
        glm::vec2 canvas;
    } cases[] = {
        {{1280, 720}, 1.0f, {1280, 720}},
        {{1920, 1080}, 1.5f, {1280, 720}},
        {{1000, 800}, 1000.0f / 1280, {1280, 1024}},  // taller than 16:9: the canvas is taller
        {{1600, 700}, 700.0f / 720, {1600 * 720.0f / 700, 720}},  // wider: the canvas is wider
    };
    for (const Case& c : cases) {
        CanvasScale s = CanvasScale::forWindow(c.window);
        EXPECT_FLOAT_EQ(s.scale, c.scale);
        EXPECT_FLOAT_EQ(s.canvasSize.x, c.canvas.x);
        EXPECT_FLOAT_EQ(s.canvasSize.y, c.canvas.y);
        EXPECT_EQ(s.toWindow({0, 0}), glm::vec2(0, 0)) << "no bars: the canvas starts at the window's corner";
        // The far corner of the canvas must come out as the far corner of the window. The small
        // tolerance allows for rounding when dividing by the scale and multiplying by it again.
        const glm::vec2 far = s.toWindow(s.canvasSize);
        EXPECT_NEAR(far.x, c.window.x, 1e-3f);
        EXPECT_NEAR(far.y, c.window.y, 1e-3f);
    }
}

// A HUD laid out for 1280x720 keeps its corners and edges, and a stretched panel covers the whole
// window, in a window of any shape.
TEST_F(UIFixture, CornersEdgesAndStretchedPanelsFollowTheCanvasAtEveryWindowShape) {
    // Where a pivot is given, the position refers to that point of the rect: here the top-right
    // corner, 24 in and 16 down. BottomLeft gives none, so its position is its centre.
    auto* topRight = SceneObject::create("TopRight", &canvas->transform())->add<UiRect>();
    topRight->setAnchored({1, 0}, {-24, 16}, {72, 72}, {1, 0});
    auto* bottomLeft = SceneObject::create("BottomLeft", &canvas->transform())->add<UiRect>();
    bottomLeft->setAnchored({0, 1}, {190, -190}, {200, 200});
    auto* topCentre = SceneObject::create("TopCentre", &canvas->transform())->add<UiRect>();
    topCentre->setAnchored({0.5f, 0}, {0, 16}, {244, 64}, {0.5f, 0});
    auto* dim = SceneObject::create("Dim", &canvas->transform())->add<UiRect>();
    dim->stretch();
    for (glm::vec2 window : {glm::vec2(1280, 720), glm::vec2(1000, 800), glm::vec2(1600, 700)}) {
        SCOPED_TRACE(testing::Message() << window.x << "x" << window.y);
        const CanvasScale s = CanvasScale::forWindow(window);
        engine.system<UISystem>().setCanvasSize(s.canvasSize);
        const glm::vec2 c = s.canvasSize;
        const Rect tr = topRight->rect();
        EXPECT_FLOAT_EQ(tr.x + tr.width, c.x - 24);
        EXPECT_FLOAT_EQ(tr.y, 16);
        EXPECT_FLOAT_EQ(bottomLeft->rect().center().x, 190);
        EXPECT_FLOAT_EQ(bottomLeft->rect().center().y, c.y - 190);
        EXPECT_FLOAT_EQ(topCentre->rect().center().x, c.x / 2);
        const Rect d = dim->rect();
        EXPECT_EQ(glm::vec4(d.x, d.y, d.width, d.height), glm::vec4(0, 0, c.x, c.y));
        // The pointer finds what is drawn: the window's top-right corner is the button's.
        EXPECT_TRUE(tr.contains(s.toCanvas({window.x - 30 * s.scale, 20 * s.scale})));
    }
}

}  // namespace
}  // namespace mb
