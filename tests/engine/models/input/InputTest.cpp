/*
 * Feeds InputState by hand, under named sources, and reads the result back through the static
 * Input calls. Axis values can be read straight after they are set. Presses and releases of
 * buttons and keys are checked after engine.step, which makes them edges of that one frame.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

namespace mb {
namespace {

TEST(InputTest, AxisSumsItsSourcesAndClamps) {
    Engine engine;
    InputState& in = Input::state();
    in.setAxis("Horizontal", 1.0f, "keyboard");
    // The sum 1 + 0.5 is clamped to 1, but the parts are kept: with the keyboard at 0 the touch
    // value 0.5 shows again, and at -1 the sum is -0.5.
    in.setAxis("Horizontal", 0.5f, "touch");
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1.0f);
    in.setAxis("Horizontal", 0.0f, "keyboard");
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
    in.setAxis("Horizontal", -1.0f, "keyboard");
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), -0.5f);
    in.setAxis("Mouse X", 7.0f, "mouse");
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 7.0f) << "pointer deltas are not clamped";
    EXPECT_FLOAT_EQ(Input::getAxis("Unknown"), 0.0f);
}

TEST(InputTest, ButtonIsDownForExactlyOneFrameAndHeldWhileAnySourceHolds) {
    Engine engine;
    InputState& in = Input::state();
    in.setButton("Jump", true, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::getButtonDown("Jump"));
    EXPECT_TRUE(Input::getButton("Jump"));
    in.setButton("Jump", true, "touch");
    engine.step();
    EXPECT_FALSE(Input::getButtonDown("Jump")) << "a second source holding adds no new press";
    in.setButton("Jump", false, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::getButton("Jump"));
    EXPECT_FALSE(Input::getButtonUp("Jump"));
    // This is the last source to let go, so the release is reported now.
    in.setButton("Jump", false, "touch");
    engine.step();
    EXPECT_TRUE(Input::getButtonUp("Jump"));
    EXPECT_FALSE(Input::getButton("Jump"));
}

TEST(InputTest, KeysAndReleaseAll) {
    Engine engine;
    InputState& in = Input::state();
    in.setKey(Key::C, true);
    in.setAxis("Vertical", 1.0f, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::getKeyDown(Key::C));
    EXPECT_TRUE(Input::getKey(Key::C));
    in.releaseAll();
    engine.step();
    EXPECT_TRUE(Input::getKeyUp(Key::C));
    EXPECT_FALSE(Input::getKey(Key::C));
    EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 0.0f);
}

}  // namespace
}  // namespace mb
