#include "app/desktop/CameraMath.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace mb {
namespace {

glm::vec3 toNdc(const glm::mat4& vp, glm::vec3 world) {
    glm::vec4 clip = vp * glm::vec4(world, 1.0f);
    EXPECT_GT(clip.w, 0.0f);
    return glm::vec3(clip) / clip.w;
}

// A camera turned to face +X (its right is then -Z) sees points through the whole chain, so a sign
// slip in the view matrix (mirrored picture, upside down, looking backwards) shows up here.
TEST(CameraMath, PerspectiveViewKeepsTheCameraAxes) {
    RenderView view;
    view.camera.position = {10, 2, 5};
    view.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // +Z turns to +X
    const glm::vec3 forward = view.camera.rotation * glm::vec3(0, 0, 1);
    const glm::vec3 right = view.camera.rotation * glm::vec3(1, 0, 0);
    ASSERT_NEAR(forward.x, 1.0f, 1e-5f);
    const glm::mat4 vp = viewProjection(view, 16.0f / 9.0f);

    glm::vec3 ahead = toNdc(vp, view.camera.position + forward * 20.0f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_GT(ahead.z, -1.0f);
    EXPECT_LT(ahead.z, 1.0f);
    EXPECT_GT(toNdc(vp, view.camera.position + forward * 20.0f + right * 2.0f).x, 0.05f);
    EXPECT_GT(toNdc(vp, view.camera.position + forward * 20.0f + glm::vec3(0, 2, 0)).y, 0.05f);
    // Farther along the view is deeper.
    EXPECT_GT(toNdc(vp, view.camera.position + forward * 100.0f).z, ahead.z);
    // Behind the camera is never in front of it.
    glm::vec4 behind = vp * glm::vec4(view.camera.position - forward * 5.0f, 1.0f);
    EXPECT_LT(behind.w, 0.0f);
}

TEST(CameraMath, OrthographicSizeIsTheHalfHeight) {
    RenderView view;
    view.orthographic = true;
    view.orthographicSize = 25.0f;
    view.camera.position = {0, 100, 0};
    view.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));  // looks down, +Z up
    const glm::mat4 vp = viewProjection(view, 2.0f);
    glm::vec3 top = toNdc(vp, {0, 0, 25});
    glm::vec3 right = toNdc(vp, {50, 0, 0});
    EXPECT_NEAR(top.y, 1.0f, 1e-4f);
    EXPECT_NEAR(top.x, 0.0f, 1e-4f);
    EXPECT_NEAR(right.x, 1.0f, 1e-4f);  // width follows the aspect
}

TEST(CameraMath, DegenerateCamerasStillGiveFiniteMatrices) {
    RenderView view;
    view.camera.nearClip = 0.0f;
    view.camera.farClip = -1.0f;
    view.camera.fieldOfView = 0.0f;
    const glm::mat4 vp = viewProjection(view, 0.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(vp[c][r]));
}

TEST(CameraMath, PixelRectRoundsAndClampsToTheFramebuffer) {
    struct Case {
        ViewRect rect;
        PixelRect expected;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1280, 720}},
        {{0.75f, 0.7f, 0.23f, 0.28f}, {960, 504, 294, 202}},
        {{0.9f, 0.9f, 0.5f, 0.5f}, {1152, 648, 128, 72}},  // spills past the corner: cut off
        {{-0.5f, 0.0f, 0.25f, 1.0f}, {0, 0, 0, 720}},      // entirely off screen: empty
    };
    for (const Case& c : cases) {
        PixelRect r = pixelRect(c.rect, 1280, 720);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

}  // namespace
}  // namespace mb
