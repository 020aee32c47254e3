#pragma once
// From the engine's camera (looks along its local +Z, +X to its right, +Y up) to OpenGL's clip space.
// The engine's frame is the mirror of OpenGL's eye space, so the view matrix flips Z; meshes wound
// outwards in the engine's frame therefore appear clockwise on screen.

#include "engine/render/RenderFrame.h"

#include <glm/glm.hpp>

namespace mb {

glm::mat4 viewMatrix(const CameraData& camera);
glm::mat4 projectionMatrix(const RenderView& view, float aspect);
inline glm::mat4 viewProjection(const RenderView& view, float aspect) {
    return projectionMatrix(view, aspect) * viewMatrix(view.camera);
}

// A view's rectangle in pixels of a framebuffer of the given size (x, y from the bottom-left).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PixelRect pixelRect(const ViewRect& rect, int framebufferWidth, int framebufferHeight);

}  // namespace mb
