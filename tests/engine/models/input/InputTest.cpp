#include "engine/input/Input.h"

#include <gtest/gtest.h>

namespace mb {
namespace {

TEST(InputTest, AxisSumsItsSourcesAndClamps) {
    Engine engine;
    InputState& in = Input::state();
    in.setAxis("Horizontal", 1.0f, "keyboard");
    in.setAxis("Horizontal", 0.5f, "touch");
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    in.setAxis("Horizontal", 0.0f, "keyboard");
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.5f);
    in.setAxis("Horizontal", -1.0f, "keyboard");
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -0.5f);
    in.setAxis("Mouse X", 7.0f, "mouse");
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 7.0f) << "pointer deltas are not clamped";
    EXPECT_FLOAT_EQ(Input::GetAxis("Unknown"), 0.0f);
}

TEST(InputTest, ButtonIsDownForExactlyOneFrameAndHeldWhileAnySourceHolds) {
    Engine engine;
    InputState& in = Input::state();
    in.setButton("Jump", true, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetButton("Jump"));
    in.setButton("Jump", true, "touch");
    engine.step();
    EXPECT_FALSE(Input::GetButtonDown("Jump")) << "a second source holding adds no new press";
    in.setButton("Jump", false, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonUp("Jump"));
    in.setButton("Jump", false, "touch");
    engine.step();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
}

TEST(InputTest, KeysAndReleaseAll) {
    Engine engine;
    InputState& in = Input::state();
    in.setKey(KeyCode::C, true);
    in.setAxis("Vertical", 1.0f, "keyboard");
    engine.step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::C));
    EXPECT_TRUE(Input::GetKey(KeyCode::C));
    in.releaseAll();
    engine.step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::C));
    EXPECT_FALSE(Input::GetKey(KeyCode::C));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
}

}  // namespace
}  // namespace mb
