#pragma once
// What one frame looks like to a renderer: plain data gathered from the scene's mesh renderers,
// camera, light and sky. The engine fills it; the desktop program draws it. Keeping it plain data
// lets the renderer be tested and benchmarked without a scene.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <memory>
#include <vector>

namespace mb {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane };

struct DrawItem {
    PrimitiveShape shape = PrimitiveShape::Box;
    glm::mat4 model{1.0f};  // world matrix; primitives are unit-sized (box 1x1x1, sphere d=1, ...)
    glm::vec4 colour{1.0f};
};

// Radius of the sphere around each unit primitive: the box's half diagonal, half the sphere, the
// capsule's and the cylinder's tips at one unit up, the plane's corners.
inline float unitRadius(PrimitiveShape shape) {
    constexpr float kRadius[] = {0.8661f, 0.5f, 1.0f, 1.1181f, 0.7072f};
    return kRadius[static_cast<int>(shape)];
}

// The radius of the sphere around an item, its centre being the matrix's translation.
inline float boundingRadius(const DrawItem& item) {
    const glm::mat4& m = item.model;
    const float a = glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), b = glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                c = glm::dot(glm::vec3(m[2]), glm::vec3(m[2]));
    return unitRadius(item.shape) * std::sqrt(std::max(a, std::max(b, c)));
}

// The opaque items that stand still (walls, lamps, trees), grouped by the square district of the
// ground they stand in, so that a renderer can keep each district on the GPU, cull it whole and
// draw it without sending its items again. A district's revision grows whenever its items change.
struct SceneryDistrict {
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};  // around its items' bounding spheres
    std::vector<DrawItem> items;
    uint64_t revision = 0;
};

struct StaticScenery {
    uint64_t id = 0;  // another scenery (another render system) has another id
    std::vector<SceneryDistrict> districts;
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
    std::vector<DrawItem> items;                   // what may have moved: sent every frame
    std::shared_ptr<const StaticScenery> scenery;  // what stands still; null when there is none
};

}  // namespace mb
