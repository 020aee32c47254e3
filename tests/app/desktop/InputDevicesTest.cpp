/*
 * Feeds hand-built SDL events through InputDevices and checks what comes out as named axes,
 * buttons, keys and UI presses. Small builders fill in just the event fields the tests need, and
 * the fixture plays them as frames: beginFrame, the events in order, endFrame with a time step.
 * Axes and focus are read straight after a frame, while the down and up edges of a button or key
 * are read after the engine has also been stepped. Held keys, sticks and pointers carry over from
 * one frame to the next, so the tests release what they pressed before checking something that it
 * would disturb.
 */
#include "app/desktop/InputDevices.h"

#include "UiFixture.h"
#include "platform/touch/TouchControls.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace mb {
namespace {

using test::ButtonCounts;

// The event is zeroed first and only the scancode is set, so these tests identify a key by its
// physical position and leave the layout-dependent key symbol at zero.
SDL_Event keyEvent(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event mouseButton(Uint8 button, bool down, glm::vec2 at) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    // SDL gives mouse positions as whole pixels, so the fraction is cut off here. Tests that aim
    // at computed positions have to allow for up to a pixel of error.
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(at.y);
    return e;
}

// The cursor position stays at (100, 100) whatever the movement is. Only the relative part varies,
// which suits tests of looking around; a test that cares where the cursor ends up uses
// mouseMotionTo.
SDL_Event mouseMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 100;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

SDL_Event mouseMotionTo(glm::vec2 at, glm::vec2 delta) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = static_cast<Sint32>(at.y);
    e.motion.xrel = static_cast<Sint32>(delta.x);
    e.motion.yrel = static_cast<Sint32>(delta.y);
    return e;
}

// SDL gives finger positions as fractions of the window.
SDL_Event finger(Uint32 type, SDL_FingerID id, glm::vec2 window, glm::vec2 delta = {0, 0},
                 glm::vec2 windowSize = {1280, 720}) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    // Position and movement are both divided by the window size, so windowSize must be the size
    // later passed to handle(). At the default 1280x720 a movement of 40 pixels becomes 40 / 1280
    // = 0.03125.
    e.tfinger.x = window.x / windowSize.x;
    e.tfinger.y = window.y / windowSize.y;
    e.tfinger.dx = delta.x / windowSize.x;
    e.tfinger.dy = delta.y / windowSize.y;
    return e;
}

SDL_Event padButton(SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event padAxis(SDL_GameControllerAxis axis, float value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    // Maps -1..1 to SDL's signed 16-bit range, cutting off the fraction: 0.6 becomes 19660 and -1
    // becomes -32767. Values outside -1..1 would not fit and must not be passed.
    e.caxis.value = static_cast<Sint16>(value * 32767.0f);
    return e;
}

// The engine's input and UI with the devices in front of them, at a window the size of the canvas.
class InputDevicesTest : public ::testing::Test {
  protected:
    test::UiScene scene_;
    // Holds on to the input and UI of scene_, so scene_ has to be declared before it: members are
    // built in this order and destroyed in reverse.
    InputDevices devices_{scene_.input(), scene_.ui()};
    const glm::vec2 window_{1280.0f, 720.0f};
    const CanvasScale scaler_ = CanvasScale::forWindow(window_);

    // One frame's worth of events, as the host delivers them.
    void feed(std::initializer_list<SDL_Event> events, float dt = 1.0f / 60.0f) {
        // One call is one frame. Movement is gathered between beginFrame and endFrame, and dt
        // matters to the sticks, whose look is a speed rather than a distance. The engine is not
        // stepped here; tests that need down and up edges do it themselves.
        devices_.beginFrame();
        for (const SDL_Event& e : events) devices_.handle(e, scaler_, window_);
        devices_.endFrame(dt);
    }
    float axis(const char* name) { return scene_.input().axis(name); }
    glm::vec2 centre(const Button* b) { return test::UiScene::rectOf(b).center(); }
};

TEST_F(InputDevicesTest, KeyboardDrivesTheMoveAxesFromWasdAndArrows) {
    // Keys held together and the axis values they should give. The initializer lists refer to
    // arrays that live as long as the cases array initialised from them.
    struct Case {
        std::initializer_list<SDL_Scancode> held;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {{SDL_SCANCODE_W}, 0, 1},
        {{SDL_SCANCODE_UP}, 0, 1},
        {{SDL_SCANCODE_S}, 0, -1},
        {{SDL_SCANCODE_DOWN}, 0, -1},
        {{SDL_SCANCODE_A}, -1, 0},
        {{SDL_SCANCODE_LEFT}, -1, 0},
        {{SDL_SCANCODE_D}, 1, 0},
        {{SDL_SCANCODE_RIGHT}, 1, 0},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, 1, 1},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 0},      // opposite keys cancel
        {{SDL_SCANCODE_A, SDL_SCANCODE_LEFT}, -1, 0},  // both bindings of one direction do not add up
        {{SDL_SCANCODE_E}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each key goes down in a frame of its own, so in the W and D case W must still count in
        // the second frame, which carries no event for it.
        for (SDL_Scancode k : c.held) feed({keyEvent(k, true)});
        EXPECT_EQ(axis("Horizontal"), c.horizontal) << "case " << &c - cases;
        EXPECT_EQ(axis("Vertical"), c.vertical) << "case " << &c - cases;
        // Letting go one key at a time brings both axes back to exactly zero, which the next case
        // relies on as its starting point.
        for (SDL_Scancode k : c.held) feed({keyEvent(k, false)});
        EXPECT_EQ(axis("Horizontal"), 0.0f);
        EXPECT_EQ(axis("Vertical"), 0.0f);
    }
}

TEST_F(InputDevicesTest, AltMakesTheMoveKeysAHalfPushAWalk) {
    feed({keyEvent(SDL_SCANCODE_W, true)});
    EXPECT_FLOAT_EQ(axis("Vertical"), 1.0f) << "a run, as the stick pushed all the way";
    // No move key changes in this frame, so the axis has to be worked out again from the keys
    // still held, not only when a direction key goes down or up.
    feed({keyEvent(SDL_SCANCODE_LALT, true)});
    EXPECT_FLOAT_EQ(axis("Vertical"), kWalkPush) << "Alt pressed while moving slows to a walk at once";
    feed({keyEvent(SDL_SCANCODE_A, true)});
    EXPECT_FLOAT_EQ(axis("Horizontal"), -kWalkPush);
    // Letting go of Alt brings both held directions back to a full push in the same frame.
    feed({keyEvent(SDL_SCANCODE_LALT, false)});
    EXPECT_FLOAT_EQ(axis("Vertical"), 1.0f);
    EXPECT_FLOAT_EQ(axis("Horizontal"), -1.0f);
}

TEST_F(InputDevicesTest, ReleasingOneOfTwoKeysForADirectionKeepsIt) {
    // Both keys are bound to left. The direction has to follow the set of keys still held;
    // clearing it on any release would stop the player while A is still down.
    feed({keyEvent(SDL_SCANCODE_A, true), keyEvent(SDL_SCANCODE_LEFT, true)});
    feed({keyEvent(SDL_SCANCODE_LEFT, false)});
    EXPECT_EQ(axis("Horizontal"), -1.0f);
}

TEST_F(InputDevicesTest, SpaceIsJumpAndCIsItsKeyForExactlyOneDownFrame) {
    feed({keyEvent(SDL_SCANCODE_SPACE, true), keyEvent(SDL_SCANCODE_C, true)});
    // The edges belong to the engine's frame, so the step has to come between feeding the events
    // and asking for buttonDown or buttonUp.
    scene_.engine->step();
    InputState& in = scene_.input();
    EXPECT_TRUE(in.button("Jump"));
    EXPECT_TRUE(in.buttonDown("Jump"));
    EXPECT_TRUE(in.key(Key::Space));
    EXPECT_TRUE(in.keyDown(Key::C));
    feed({keyEvent(SDL_SCANCODE_SPACE, true, /*repeat*/ true)});  // auto-repeat is not a new press
    scene_.engine->step();
    EXPECT_TRUE(in.button("Jump"));
    EXPECT_FALSE(in.buttonDown("Jump"));
    feed({keyEvent(SDL_SCANCODE_SPACE, false), keyEvent(SDL_SCANCODE_C, false)});
    scene_.engine->step();
    EXPECT_FALSE(in.button("Jump"));
    EXPECT_TRUE(in.buttonUp("Jump"));
    EXPECT_TRUE(in.keyUp(Key::C));
}

// A melee blow is one press of "Attack": the F key, a left click that landed off the buttons and did
// not drag, or a game controller's X. A drag to look around, or a click on a button, is none.
TEST_F(InputDevicesTest, FAClickOffTheButtonsAndTheControllersXAttack) {
    InputState& in = scene_.input();
    // Steps the engine once and then reads the down edge, so each call uses up one engine frame
    // and may be made only once per fed gesture.
    auto pressedThisFrame = [&] {
        scene_.engine->step();
        return in.buttonDown("Attack");
    };
    feed({keyEvent(SDL_SCANCODE_F, true)});
    EXPECT_TRUE(pressedThisFrame()) << "F";
    feed({keyEvent(SDL_SCANCODE_F, false)});
    // Lets the release of F pass through a frame of its own, so the click that follows is seen as
    // a new press.
    scene_.engine->step();

    feed({mouseButton(SDL_BUTTON_LEFT, true, {100, 100})});
    // The cursor moves by (3, 2), under four pixels, and still counts as a click. The drag below
    // moves 30 pixels and does not, so the limit lies somewhere between the two.
    feed({mouseMotion(3, 2), mouseButton(SDL_BUTTON_LEFT, false, {103, 102})});
    EXPECT_TRUE(pressedThisFrame()) << "a click off the buttons, a hand's tremble allowed";
    EXPECT_FALSE(in.button("Attack")) << "a click is a press and a release";

    feed({mouseButton(SDL_BUTTON_LEFT, true, {100, 100})});
    feed({mouseMotion(30, 0), mouseButton(SDL_BUTTON_LEFT, false, {130, 100})});
    EXPECT_FALSE(pressedThisFrame()) << "a drag looks around";

    // Pressed and released at the same spot, so there is no drag. Only the button under the cursor
    // keeps this from being an attack.
    feed({mouseButton(SDL_BUTTON_LEFT, true, centre(scene_.playButton))});
    feed({mouseButton(SDL_BUTTON_LEFT, false, centre(scene_.playButton))});
    EXPECT_FALSE(pressedThisFrame()) << "a click on a button is the button's";

    feed({padButton(SDL_CONTROLLER_BUTTON_X, true)});
    EXPECT_TRUE(pressedThisFrame()) << "the controller's X";
    feed({padButton(SDL_CONTROLLER_BUTTON_X, false)});
    EXPECT_FALSE(in.key(Key::C)) << "X no longer crouches";
    feed({padButton(SDL_CONTROLLER_BUTTON_LEFTSTICK, true)});
    EXPECT_TRUE(in.key(Key::C)) << "the left stick pressed in crouches";
}

TEST_F(InputDevicesTest, MouseLooksWhileTheRightButtonIsHeldAndStopsWhenStill) {
    feed({mouseMotion(30, 0)});
    EXPECT_EQ(axis("Mouse X"), 0.0f) << "moving the cursor alone does not turn the camera";
    // Movements within a frame add up: 30 + 10 = 40 across and -10 + 0 = -10 down the window.
    // Window y grows downwards, so the vertical look comes out as +10.
    feed({mouseButton(SDL_BUTTON_RIGHT, true, {100, 100}), mouseMotion(30, -10), mouseMotion(10, 0)});
    EXPECT_TRUE(devices_.mouseLookHeld());
    EXPECT_FLOAT_EQ(axis("Mouse X"), 40 * kMouseLookPerPixel);
    EXPECT_FLOAT_EQ(axis("Mouse Y"), 10 * kMouseLookPerPixel);  // mouse moved up: look up
    feed({});
    EXPECT_EQ(axis("Mouse X"), 0.0f) << "a still mouse reads zero on the next frame";
    // The release comes before the motion in the same frame, so the 25 pixels must not turn the
    // camera. Events take effect in the order they arrive, not as a summary of the frame.
    feed({mouseButton(SDL_BUTTON_RIGHT, false, {100, 100}), mouseMotion(25, 0)});
    EXPECT_FALSE(devices_.mouseLookHeld());
    EXPECT_EQ(axis("Mouse X"), 0.0f);
}

TEST_F(InputDevicesTest, LeftDragLooksOnlyWhenItDidNotStartOnAButton) {
    feed({mouseButton(SDL_BUTTON_LEFT, true, {100, 100}), mouseMotion(20, 0)});
    EXPECT_FLOAT_EQ(axis("Mouse X"), 20 * kMouseLookPerPixel);
    // Ends the first drag, so the next press is judged afresh by what lies under it.
    feed({mouseButton(SDL_BUTTON_LEFT, false, {120, 100})});
    feed({mouseButton(SDL_BUTTON_LEFT, true, centre(scene_.playButton)), mouseMotion(20, 0)});
    EXPECT_EQ(axis("Mouse X"), 0.0f);
    // Shows that the press did reach the button, so the zero look above comes from the button
    // taking the pointer and not from a lost event.
    EXPECT_EQ(scene_.play.down, 1);
}

TEST_F(InputDevicesTest, ADragThatStartsOnTheStickSteersItAndDoesNotTurnTheCamera) {
    // A wider window at scale 1.25, so a move read in window pixels rather than canvas ones misses.
    const glm::vec2 window{2000, 900};
    const CanvasScale scaler = CanvasScale::forWindow(window);
    // At scale 1 window pixels and canvas units are the same and the test could not tell them
    // apart.
    ASSERT_NE(scaler.scale, 1.0f);
    // The order matters: the canvas gets its new size, the controls are built on it, the engine is
    // stepped, and only then is the stick's rect read, since at() derives its positions from it.
    scene_.ui().setCanvasSize(scaler.canvasSize);
    TouchStick* stick = buildTouchControls(SceneObject::find("Canvas")->transform()).stick;
    scene_.engine->step();
    const glm::vec2 centre = stick->component<UiRect>()->rect().center();
    const float travel = stick->knobTravel;
    // Turns an offset measured in knob travels into window pixels, so {1, 0} is the stick pushed
    // fully right. Positive y points down the window, which is why an offset of -0.4 is later read
    // as +0.4 on Vertical.
    auto at = [&](glm::vec2 offset) { return scaler.toWindow(centre + offset * travel); };

    enum class Device { Mouse, Touch };
    // The mouse and a finger make the same gesture on the same stick. Each pass ends with a
    // release, so the second starts from a stick at rest.
    for (Device device : {Device::Mouse, Device::Touch}) {
        SCOPED_TRACE(device == Device::Mouse ? "mouse" : "touch");
        // Does what feed() does, but with this test's own scaler and window, because feed() passes
        // the fixture's 1280x720 ones.
        auto frame = [&](std::initializer_list<SDL_Event> events) {
            devices_.beginFrame();
            for (const SDL_Event& e : events) devices_.handle(e, scaler, window);
            devices_.endFrame(1.0f / 60.0f);
        };
        auto down = [&](glm::vec2 offset) {
            return device == Device::Mouse ? mouseButton(SDL_BUTTON_LEFT, true, at(offset))
                                           : finger(SDL_FINGERDOWN, 5, at(offset), {}, window);
        };
        auto move = [&](glm::vec2 from, glm::vec2 to) {
            // The movement is given in window pixels, like the positions, so both halves of the
            // event describe the same step.
            const glm::vec2 delta = at(to) - at(from);
            return device == Device::Mouse ? mouseMotionTo(at(to), delta)
                                           : finger(SDL_FINGERMOTION, 5, at(to), delta, window);
        };
        auto up = [&](glm::vec2 offset) {
            return device == Device::Mouse ? mouseButton(SDL_BUTTON_LEFT, false, at(offset))
                                           : finger(SDL_FINGERUP, 5, at(offset), {}, window);
        };

        // The press and both moves fall in one frame. The stick must end at the last position,
        // (0.8, -0.4), and the same movement must not also reach the look axes.
        frame({down({0, 0}), move({0, 0}, {0.4f, 0}), move({0.4f, 0}, {0.8f, -0.4f})});
        // Whole window pixels: the stick reads to a pixel's worth of the travel.
        const float pixel = 1.5f / (scaler.scale * travel);
        EXPECT_NEAR(axis("Horizontal"), 0.8f, pixel);
        EXPECT_NEAR(axis("Vertical"), 0.4f, pixel);
        EXPECT_EQ(axis("Mouse X"), 0.0f);
        EXPECT_EQ(axis("Mouse Y"), 0.0f);
        if (device == Device::Mouse) {
            // Holding the right button as well does not turn a stick drag into a look.
            frame({mouseButton(SDL_BUTTON_RIGHT, true, at({0.8f, -0.4f})), move({0.8f, -0.4f}, {-0.5f, 0})});
            EXPECT_NEAR(axis("Horizontal"), -0.5f, pixel);
            EXPECT_EQ(axis("Mouse X"), 0.0f);
            // The right button is let go before the left one, so the stick drag outlives it and
            // nothing but the left button is held for the release below.
            frame({mouseButton(SDL_BUTTON_RIGHT, false, at({-0.5f, 0}))});
        }
        frame({up({-0.5f, 0})});
        EXPECT_EQ(axis("Horizontal"), 0.0f);
        EXPECT_EQ(axis("Vertical"), 0.0f);
    }
    // After the release the same motion is the cursor's again, and a left drag off the stick looks.
    feed({mouseButton(SDL_BUTTON_LEFT, true, {700, 200}), mouseMotionTo(at({0.5f, 0}), {20, 0})});
    EXPECT_EQ(axis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(axis("Mouse X"), 20 * kMouseLookPerPixel);
}

TEST_F(InputDevicesTest, PointerPressesRouteToTheButtonUnderThem) {
    // Mouse and touch both: press and release fire, click only when released over the button.
    enum class Device { Mouse, Touch };
    struct Case {
        Device device;
        // In canvas units, which equal window pixels here because feed() uses a window the size of
        // the canvas.
        glm::vec2 pressOffset, releaseOffset;  // from the Play button's centre
        // In the order down, up, click: {1, 1, 0} is a press that was released without clicking.
        ButtonCounts expected;
    };
    const Case cases[] = {
        {Device::Mouse, {0, 0}, {0, 0}, {1, 1, 1}},
        {Device::Mouse, {90, 30}, {-90, -30}, {1, 1, 1}},  // corners still count
        {Device::Mouse, {0, 0}, {0, 300}, {1, 1, 0}},      // dragged off: released, not clicked
        {Device::Mouse, {0, -300}, {0, 0}, {0, 0, 0}},     // pressed elsewhere, released over it
        {Device::Touch, {0, 0}, {5, 5}, {1, 1, 1}},
        {Device::Touch, {0, 0}, {400, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the expected counts stand alone. The quit counts are never
        // cleared, so one stray press in an earlier case would fail the later ones too.
        scene_.play = {};
        const glm::vec2 at = centre(scene_.playButton);
        if (c.device == Device::Mouse) {
            feed({mouseButton(SDL_BUTTON_LEFT, true, at + c.pressOffset)});
            EXPECT_EQ(scene_.play.click, 0) << "no click before the release";
            feed({mouseButton(SDL_BUTTON_LEFT, false, at + c.releaseOffset)});
        } else {
            // The finger keeps the same id from down to up, which is what joins the two events
            // into one press.
            feed({finger(SDL_FINGERDOWN, 77, at + c.pressOffset)});
            feed({finger(SDL_FINGERUP, 77, at + c.releaseOffset)});
        }
        EXPECT_EQ(scene_.play, c.expected) << "case " << &c - cases;
        EXPECT_EQ(scene_.quit, ButtonCounts{});
    }
}

TEST_F(InputDevicesTest, TwoFingersAreTwoPointers) {
    // One thumb holds a button while the other swipes to look; lifting the swiping one leaves the button
    // held.
    feed({finger(SDL_FINGERDOWN, 1, centre(scene_.playButton)), finger(SDL_FINGERDOWN, 2, {1100, 200})});
    // Only finger 2 moves. Its 40 pixels travel as a fraction of the window width and must come
    // back as 40 pixels of look, although finger 1 is holding a button.
    feed({finger(SDL_FINGERMOTION, 2, {1140, 200}, {40, 0})});
    EXPECT_FLOAT_EQ(axis("Mouse X"), 40 * kMouseLookPerPixel);
    feed({finger(SDL_FINGERUP, 2, {1140, 200})});
    EXPECT_TRUE(scene_.playButton->pressed());
    feed({finger(SDL_FINGERUP, 1, centre(scene_.playButton))});
    // One press, one release and one click, all from finger 1. Lifting finger 2 added nothing to
    // the counts.
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 1, 1}));
}

TEST_F(InputDevicesTest, ControllerSticksAddToTheKeyboardAndRespectTheDeadZone) {
    feed({padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.1f)});
    EXPECT_EQ(axis("Horizontal"), 0.0f) << "inside the dead zone";
    // The push is measured from the edge of the dead zone, so 0.6 reads as 0.5; with a linear
    // rescale that puts the edge at 0.2, as (0.6 - 0.2) / (1 - 0.2) = 0.5. SDL reports a stick
    // pushed forward as negative y, hence -1 for a Vertical of +1.
    feed({padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.6f), padAxis(SDL_CONTROLLER_AXIS_LEFTY, -1.0f)});
    EXPECT_NEAR(axis("Horizontal"), 0.5f, 1e-3f);
    EXPECT_NEAR(axis("Vertical"), 1.0f, 1e-3f);  // pushed forward
    // The left stick sends no new event but still counts with its last value: 0.5 from the stick
    // and -1 from the key give -0.5.
    feed({keyEvent(SDL_SCANCODE_A, true)});
    EXPECT_NEAR(axis("Horizontal"), -0.5f, 1e-3f);
    // A stick held over turns the camera at a speed, so the look grows with the frame time. A
    // half-second frame makes the factor easy to see.
    feed({padAxis(SDL_CONTROLLER_AXIS_RIGHTX, 1.0f)}, 0.5f);
    EXPECT_NEAR(axis("Mouse X"), kStickLookPerSecond * 0.5f, 1e-3f);
}

TEST_F(InputDevicesTest, ControllerJumpsUntilTheDpadGivesTheUiFocusThenPressesIt) {
    // Nothing in the UI has the focus yet, so A goes to the game.
    feed({padButton(SDL_CONTROLLER_BUTTON_A, true)});
    EXPECT_TRUE(scene_.input().button("Jump"));
    feed({padButton(SDL_CONTROLLER_BUTTON_A, false)});
    EXPECT_FALSE(scene_.input().button("Jump"));
    EXPECT_EQ(scene_.play, ButtonCounts{});

    // The first press only gives the focus to PLAY. It takes a second one, below, to move on to
    // QUIT.
    feed({padButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true),
          padButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false)});
    EXPECT_EQ(scene_.ui().focused(), scene_.playButton);
    feed({padButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)});
    EXPECT_EQ(scene_.ui().focused(), scene_.quitButton);
    feed({padButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
    ASSERT_EQ(scene_.ui().focused(), scene_.playButton);

    // The same button now belongs to the focused PLAY: it goes down without a jump, and the click
    // waits for the release, as with a pointer.
    feed({padButton(SDL_CONTROLLER_BUTTON_A, true)});
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 0, 0}));
    EXPECT_FALSE(scene_.input().button("Jump"));
    feed({padButton(SDL_CONTROLLER_BUTTON_A, false)});
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 1, 1}));
}

// The fixture's canvas as a panel: PLAY is its main button and QUIT its back button.
TEST_F(InputDevicesTest, EscapeAndStartGoBackTabMovesTheFocusAndReturnPressesIt) {
    auto* panel = SceneObject::find("Canvas")->add<UiPanel>();
    panel->mainButton = scene_.playButton;
    panel->backButton = scene_.quitButton;
    // Down and up in a single frame still give the back button a full press, release and click.
    feed({keyEvent(SDL_SCANCODE_ESCAPE, true), keyEvent(SDL_SCANCODE_ESCAPE, false)});
    EXPECT_EQ(scene_.quit, (ButtonCounts{1, 1, 1}));
    feed({padButton(SDL_CONTROLLER_BUTTON_START, true), padButton(SDL_CONTROLLER_BUTTON_START, false)});
    EXPECT_EQ(scene_.quit.click, 2);
    // No release is fed for B, so going back already clicks on the press, unlike A on a focused
    // button.
    feed({padButton(SDL_CONTROLLER_BUTTON_B, true)});
    EXPECT_EQ(scene_.quit.click, 3);

    ASSERT_EQ(scene_.ui().focused(), scene_.playButton) << "the panel's main button";
    feed({keyEvent(SDL_SCANCODE_TAB, true), keyEvent(SDL_SCANCODE_TAB, false)});
    EXPECT_EQ(scene_.ui().focused(), scene_.quitButton);
    // Shift comes first in the frame because Tab's direction depends on whether Shift is already
    // held when Tab arrives.
    feed({keyEvent(SDL_SCANCODE_LSHIFT, true), keyEvent(SDL_SCANCODE_TAB, true)});
    EXPECT_EQ(scene_.ui().focused(), scene_.playButton) << "Shift+Tab goes back";
    feed({keyEvent(SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 0, 0}));
    feed({keyEvent(SDL_SCANCODE_RETURN, false)});
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 1, 1}));
}

TEST_F(InputDevicesTest, LosingTheWindowFocusReleasesEverything) {
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Holds one of each kind of input at once: an axis key, a button key, a stick and the mouse
    // look. No release follows for any of them, so only the lost focus can clear them.
    feed({keyEvent(SDL_SCANCODE_W, true), keyEvent(SDL_SCANCODE_SPACE, true),
          padAxis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f), mouseButton(SDL_BUTTON_RIGHT, true, {10, 10})});
    feed({lost});
    EXPECT_EQ(axis("Vertical"), 0.0f);
    EXPECT_EQ(axis("Horizontal"), 0.0f);
    EXPECT_FALSE(scene_.input().button("Jump"));
    EXPECT_FALSE(devices_.mouseLookHeld());
    // Keys held before the focus went are not stuck: the next press of another key reads alone.
    feed({keyEvent(SDL_SCANCODE_D, true)});
    EXPECT_EQ(axis("Horizontal"), 1.0f);
    EXPECT_EQ(axis("Vertical"), 0.0f);
}

}  // namespace
}  // namespace mb
