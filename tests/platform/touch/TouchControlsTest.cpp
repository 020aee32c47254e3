// The on-screen controls, pressed the way the desktop program presses them: pointer events at canvas
// points routed through the UI system.
#include "platform/touch/TouchControls.h"

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace mb {
namespace {

// Builds the touch controls on a fresh canvas for each test, then checks that pointer events
// change what game code reads from Input. Pointer calls go through the UI system by finger id, and
// the results are read back as axes, buttons, keys and the drawn knob's position. Canvas y runs
// down while the stick's vertical axis runs up, so vertical signs flip between the two. The tests
// cover single presses, drags, two fingers competing for the stick, and letting go by release or
// by hiding.
class TouchControlsTest : public ::testing::Test {
  protected:
    // The scene builder fills `parts` while the scene loads, so `parts` is usable only after
    // loadSceneNow succeeds. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        engine.addScene("Touch", [this](Scene&) {
            SceneObject* canvas = SceneObject::create("Canvas");
            canvas->add<Canvas>();
            parts = buildTouchControls(canvas->transform());
        });
        ASSERT_TRUE(engine.loadSceneNow("Touch"));
        engine.step();
    }

    UISystem& ui() { return engine.system<UISystem>(); }
    // A missing object is reported through EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The caller then carries on with the point (-1, -1).
    glm::vec2 centreOf(const std::string& objectName) {
        SceneObject* o = SceneObject::find(objectName);
        EXPECT_NE(o, nullptr) << objectName;
        return o ? o->component<UiRect>()->rect().center() : glm::vec2(-1.0f);
    }
    glm::vec2 axes() const { return {Input::getAxis("Horizontal"), Input::getAxis("Vertical")}; }

    Engine engine;
    TouchControlsParts parts;
};

struct CellCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    std::string name;
    int col, row;  // of the 5 x 5 grid, row 0 at the top of the screen
    // The axes while the cell is held, y up: row 0 gives +1 and row 4 gives -1.
    glm::vec2 expected;
};

class TouchStickCells : public TouchControlsTest, public ::testing::WithParamInterface<CellCase> {};

// Each cell away from the middle adds half a push: column 1, row 3 gives (-0.5, -0.5). Only a push
// longer than 1 is shortened, so the corner's (1, 1), of length 1.41, becomes (0.707, 0.707).
TEST_P(TouchStickCells, PressHoldsTheCellsPushAndReleaseRecentres) {
    const CellCase& c = GetParam();
    const glm::vec2 at = centreOf(fmt::format("MoveStickCell_{}_{}", c.col, c.row));
    ui().pointerDown(1, at);
    engine.step();
    EXPECT_NEAR(axes().x, c.expected.x, 1e-5f);
    EXPECT_NEAR(axes().y, c.expected.y, 1e-5f);
    // The knob is drawn where the stick is held (canvas y down).
    const glm::vec2 knob = centreOf("MoveStickKnob") - centreOf("MoveStick");
    EXPECT_NEAR(knob.x, c.expected.x * parts.stick->knobTravel, 1e-3f);
    // The sign flips because the axis is y up: for OuterUp the knob sits a full knobTravel above
    // the centre, which is -knobTravel on the canvas.
    EXPECT_NEAR(knob.y, -c.expected.y * parts.stick->knobTravel, 1e-3f);

    ui().pointerUp(1, at);
    engine.step();
    EXPECT_EQ(axes(), glm::vec2(0.0f));
    EXPECT_EQ(centreOf("MoveStickKnob"), centreOf("MoveStick"));
}

const float kDiag = 0.70710677f;
INSTANTIATE_TEST_SUITE_P(
    Grid, TouchStickCells,
    ::testing::Values(CellCase{"OuterUp", 2, 0, {0, 1}}, CellCase{"OuterRight", 4, 2, {1, 0}},
                      CellCase{"OuterDown", 2, 4, {0, -1}}, CellCase{"InnerLeftWalks", 1, 2, {-0.5f, 0}},
                      CellCase{"CornerIsAFullPushNotMore", 4, 0, {kDiag, kDiag}},
                      CellCase{"InnerDiagonal", 1, 3, {-0.5f, -0.5f}}, CellCase{"CentreRests", 2, 2, {0, 0}}),
    [](const auto& param) { return param.param.name; });

// Input sums an axis over its named sources: the keyboard's +1 and the stick's -1 read 0.
// Releasing the stick must clear only its own share, which brings the reading back to 1.
TEST_F(TouchControlsTest, StickAndKeyboardAddUpAndEachLetsGoOfItsOwn) {
    Input::state().setAxis("Vertical", 1.0f, "keyboard");
    const glm::vec2 down = centreOf("MoveStickCell_2_4");
    ui().pointerDown(1, down);
    engine.step();
    EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 0.0f) << "a key up and the stick down cancel";
    ui().pointerUp(1, down);
    engine.step();
    EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 1.0f) << "releasing the stick leaves the key held";
}

TEST_F(TouchControlsTest, SecondFingerTakesTheStickAndTheFirstReleaseDoesNotDropIt) {
    const glm::vec2 left = centreOf("MoveStickCell_0_2"), up = centreOf("MoveStickCell_2_0");
    ui().pointerDown(1, left);
    ui().pointerDown(2, up);
    // Finger 2 already owns the stick, so this release must leave its (0, 1) push in place.
    ui().pointerUp(1, left);
    engine.step();
    EXPECT_EQ(axes(), glm::vec2(0, 1));
    ui().pointerUp(2, up);
    EXPECT_EQ(axes(), glm::vec2(0.0f));
}

// No frame is stepped anywhere in this test, so both the axes and the knob have to follow within
// the pointer call itself.
TEST_F(TouchControlsTest, AHeldPointerSteersTheStickSmoothlyAcrossTheCellsAndReleaseRecentres) {
    const glm::vec2 centre = centreOf("MoveStick");
    const float travel = parts.stick->knobTravel;
    ui().pointerDown(1, centreOf("MoveStickCell_3_2"));  // pressed at half a push right
    ASSERT_EQ(axes(), glm::vec2(0.5f, 0));
    struct Step {
        glm::vec2 offset;  // of the pointer from the stick's centre, in units of the travel (y down)
        glm::vec2 expected;
    };
    // The steps run in order on one held pointer, each starting where the last left off. An offset
    // longer than 1 is cut to length 1, so (0, 3) reads as (0, -1).
    const Step steps[] = {
        {{0.6f, 0}, {0.6f, 0}},           // within the pressed cell, between the cells' own pushes
        {{0.3f, -0.45f}, {0.3f, 0.45f}},  // into another cell, which does not take over
        {{-0.8f, 0.1f}, {-0.8f, -0.1f}},  // across the centre to the far side
        {{0, 3}, {0, -1}},                // off the stick altogether: a full push, no more
    };
    for (const Step& s : steps) {
        ui().pointerMove(1, centre + s.offset * travel);
        EXPECT_NEAR(axes().x, s.expected.x, 1e-5f) << s.offset.x << "," << s.offset.y;
        EXPECT_NEAR(axes().y, s.expected.y, 1e-5f) << s.offset.x << "," << s.offset.y;
        const glm::vec2 knob = centreOf("MoveStickKnob") - centre;
        EXPECT_NEAR(knob.x, s.expected.x * travel, 1e-3f);
        EXPECT_NEAR(knob.y, -s.expected.y * travel, 1e-3f);
    }
    // Dragging over the cells must not press them; the pointer stays with the cell it went down
    // on.
    EXPECT_FALSE(SceneObject::find("MoveStickCell_2_1")->component<Button>()->pressed());

    ui().pointerUp(1, centre + glm::vec2(0, 3) * travel);
    EXPECT_EQ(axes(), glm::vec2(0.0f)) << "a release after a drag still recentres";
    EXPECT_EQ(centreOf("MoveStickKnob"), centre);
    ui().pointerMove(1, centre + glm::vec2(travel, 0));
    EXPECT_EQ(axes(), glm::vec2(0.0f)) << "a pointer that let go steers nothing";
}

TEST_F(TouchControlsTest, OnlyTheFingerThatTookTheStickLastSteersIt) {
    const glm::vec2 centre = centreOf("MoveStick");
    const float travel = parts.stick->knobTravel;
    ui().pointerDown(1, centreOf("MoveStickCell_0_2"));
    ui().pointerMove(1, centre + glm::vec2(-0.7f, 0) * travel);
    ui().pointerDown(2, centreOf("MoveStickCell_2_0"));
    ui().pointerMove(1, centre + glm::vec2(-0.2f, 0) * travel);
    EXPECT_EQ(axes(), glm::vec2(0, 1)) << "the first finger's moves no longer steer";
    // The owner steers from its own position: (0.25, -0.5) travels from the centre is (0.25, 0.5)
    // on the axes, short enough not to be cut.
    ui().pointerMove(2, centre + glm::vec2(0.25f, -0.5f) * travel);
    ui().pointerUp(1, centre);
    EXPECT_NEAR(axes().x, 0.25f, 1e-5f) << "the first finger's release does not drop the stick";
    EXPECT_NEAR(axes().y, 0.5f, 1e-5f);
    ui().pointerUp(2, centre);
    EXPECT_EQ(axes(), glm::vec2(0.0f));
}

// Both buttons are held by separate fingers at once. The down and up edges of Jump each show in
// the frame stepped after the pointer call, while getButton stays true in between.
TEST_F(TouchControlsTest, JumpIsAPressForOneFrameAndCrouchHoldsKeyC) {
    const glm::vec2 jump = centreOf("JumpButton"), crouch = centreOf("CrouchButton");
    ui().pointerDown(1, jump);
    ui().pointerDown(2, crouch);
    engine.step();
    EXPECT_TRUE(Input::getButtonDown("Jump"));
    EXPECT_TRUE(Input::getKey(Key::C));
    engine.step();
    EXPECT_FALSE(Input::getButtonDown("Jump")) << "holding the button is not a second press";
    EXPECT_TRUE(Input::getButton("Jump"));
    ui().pointerUp(1, jump);
    ui().pointerUp(2, crouch);
    engine.step();
    EXPECT_TRUE(Input::getButtonUp("Jump"));
    EXPECT_FALSE(Input::getKey(Key::C));
}

TEST_F(TouchControlsTest, HidingTheControlsWhileHeldLetsGoOfEverything) {
    ui().pointerDown(1, centreOf("MoveStickCell_4_2"));
    ui().pointerDown(2, centreOf("JumpButton"));
    ui().pointerDown(3, centreOf("CrouchButton"));
    engine.step();
    // Proves the stick was really held, so the zeros below come from hiding the controls.
    ASSERT_EQ(axes(), glm::vec2(1, 0));
    // No pointerUp is ever sent here, so hiding alone has to release the axis, the button and the
    // key.
    parts.root->setActive(false);  // the player gets into a car
    engine.step();
    EXPECT_EQ(axes(), glm::vec2(0.0f));
    EXPECT_FALSE(Input::getButton("Jump"));
    EXPECT_FALSE(Input::getKey(Key::C));
    EXPECT_FALSE(parts.jump->held());
}

// Calls drag directly with a canvas point and no pointer down, so steering is checked apart from
// the UI's routing. Three travels to the left still read exactly -1.
TEST_F(TouchControlsTest, DragSteersTowardAPointAndStopsAtAFullPush) {
    const glm::vec2 centre = centreOf("MoveStick");
    const float travel = parts.stick->knobTravel;
    parts.stick->drag(centre + glm::vec2(travel * 0.25f, -travel * 0.5f));
    EXPECT_NEAR(axes().x, 0.25f, 1e-5f);
    EXPECT_NEAR(axes().y, 0.5f, 1e-5f) << "up the screen is up the stick";
    parts.stick->drag(centre + glm::vec2(-travel * 3.0f, 0.0f));
    EXPECT_EQ(axes(), glm::vec2(-1, 0));
}

TEST_F(TouchControlsTest, TheControlsDoNotBlockTheScreenBetweenThem) {
    // A press between the stick and the buttons goes to the camera, not to a control.
    EXPECT_EQ(ui().hitTest({640, 400}), nullptr);
    // The resting knob shares its centre with the middle cell, so a hit there has to find that
    // cell's Button beneath it.
    EXPECT_EQ(ui().hitTest(centreOf("MoveStickKnob")),
              SceneObject::find("MoveStickCell_2_2")->component<Button>())
        << "the knob is drawn over the cells but does not take their presses";
}

}  // namespace
}  // namespace mb
