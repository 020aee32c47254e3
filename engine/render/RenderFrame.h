#pragma once
// What one frame looks like to a renderer: plain data gathered from the scene's mesh renderers,
// camera, light and sky. The engine fills it; the desktop program draws it. Keeping it plain data
// lets the renderer be tested and benchmarked without a scene.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace mb {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane };

struct DrawItem {
    PrimitiveShape shape = PrimitiveShape::Box;
    glm::mat4 model{1.0f};  // world matrix; primitives are unit-sized (box 1x1x1, sphere d=1, ...)
    glm::vec4 colour{1.0f};
};

struct CameraData {
    glm::vec3 position{0.0f, 2.0f, -6.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // looks along its local +Z
    float fieldOfView = 60.0f;                   // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 500.0f;
};

struct LightData {
    glm::vec3 direction{-0.4f, -1.0f, 0.3f};  // towards which the light shines
    glm::vec3 colour{1.0f, 0.97f, 0.9f};
    float intensity = 1.0f;
    glm::vec3 ambient{0.35f, 0.38f, 0.45f};
};

struct SkyData {
    glm::vec3 top{0.35f, 0.55f, 0.85f};
    glm::vec3 horizon{0.75f, 0.85f, 0.95f};
};

struct FogData {
    bool enabled = true;
    glm::vec3 colour{0.75f, 0.85f, 0.95f};
    float start = 60.0f;
    float end = 300.0f;
};

// A viewport inside the window in normalised coordinates (0..1 from the bottom-left), used for the
// minimap's corner view. The main view is {0,0,1,1}.
struct ViewRect {
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

struct RenderView {
    CameraData camera;
    ViewRect rect;
    bool orthographic = false;
    float orthographicSize = 50.0f;  // half height in world units when orthographic
};

struct RenderFrame {
    RenderView main;
    std::vector<RenderView> overlays;  // drawn after the main view, over it (minimap)
    LightData light;
    SkyData sky;
    FogData fog;
    std::vector<DrawItem> items;
};

}  // namespace mb
