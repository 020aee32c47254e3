#pragma once
// A real window with a GL 3.3 context for tests that draw. CI runs the suite inside xvfb-run; on a
// machine without any display the drawing tests skip rather than fail.

#include "app/desktop/DesktopWindow.h"
#include "app/desktop/Screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace mb::test {

inline bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

class GlWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!haveDisplay()) return;
        WindowError error;
        std::string message;
        WindowSettings settings;
        settings.vsync = false;
        window_ = DesktopWindow::open(settings, error, message).release();
        if (!window_) ADD_FAILURE() << "a display is set but the window does not open: " << message;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "DISPLAY is not set; run under xvfb-run";
        ASSERT_NE(window_, nullptr);
    }

    static glm::ivec2 size() { return window_->drawableSize(); }
    static RgbImage grab() { return readBackBuffer(size().x, size().y); }

    static DesktopWindow* window_;
};

inline DesktopWindow* GlWindowTest::window_ = nullptr;

// A pixel of an image, origin at the top-left as in the file.
inline glm::ivec3 pixelAt(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

inline glm::ivec3 toBytes(glm::vec3 c) {
    return glm::ivec3(glm::round(glm::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Colours compared within a couple of steps: drivers round differently.
MATCHER_P2(NearColour, expected, tolerance, "") {
    glm::ivec3 d = glm::abs(arg - expected);
    *result_listener << "got (" << arg.x << "," << arg.y << "," << arg.z << ")";
    return d.x <= tolerance && d.y <= tolerance && d.z <= tolerance;
}

}  // namespace mb::test
