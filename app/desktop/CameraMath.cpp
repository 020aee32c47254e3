/*
 * Turns engine camera data into the matrices and pixel rectangles that OpenGL drawing needs,
 * correcting unusable clip planes, aspect ratios and fields of view on the way.
 */
#include "app/desktop/CameraMath.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace mb {

glm::mat4 viewMatrix(const CameraData& camera) {
    glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), camera.position) * glm::mat4_cast(camera.rotation);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

glm::mat4 projectionMatrix(const RenderView& view, float aspect) {
    const CameraData& c = view.camera;
    float nearClip = std::max(c.nearClip, 1e-4f);
    // Keeps the depth range from collapsing: near 0.5 with far 0.2 gives far 1.0.
    float farClip = std::max(c.farClip, nearClip * 2.0f);
    aspect = aspect > 0.0f ? aspect : 1.0f;
    if (view.orthographic) {
        float h = view.orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, nearClip, farClip);
    }
    float fov = std::clamp(c.fieldOfView, 1.0f, 179.0f);
    return glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
}

PixelRect pixelRect(const ViewRect& rect, int fbWidth, int fbHeight) {
    auto px = [](float f, int size) {
        return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * size));
    };
    PixelRect r;
    r.x = px(rect.x, fbWidth);
    r.y = px(rect.y, fbHeight);
    // Sizes come from rounded edges, so views sharing an edge leave no gap: halves of 101 pixels
    // become 0 to 51 and 51 to 101.
    r.width = std::max(0, px(rect.x + rect.width, fbWidth) - r.x);
    r.height = std::max(0, px(rect.y + rect.height, fbHeight) - r.y);
    return r;
}

}  // namespace mb
