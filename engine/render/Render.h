#pragma once
// Render data on scene objects: mesh renderers with a primitive shape and colour, cameras, a
// directional light and the scene's sky. RenderSystem gathers them into a RenderFrame each frame.

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/render/RenderFrame.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mb {

// A material is a colour, or for a sky its gradient. Scenes share them by pointer.
struct Material {
    std::string name;
    glm::vec4 colour{1.0f};
    SkyData sky;
    FogData fog;  // a sky material also sets the fog that matches it
};

class MeshRenderer : public Component {
    MB_COMPONENT(MeshRenderer)
public:
    PrimitiveShape shape = PrimitiveShape::Box;
    glm::vec4 colour{0.8f, 0.8f, 0.8f, 1.0f};
    std::shared_ptr<Material> material;  // when set, its colour wins
    // Offset and size of the primitive relative to the object (a wheel, a limb).
    glm::vec3 localOffset{0.0f};
    glm::vec3 localSize{1.0f};
    // Meant to stand still (a wall, a lamp): kept in the scenery of its district, which the renderer
    // holds on the GPU, instead of being sent every frame. One that moves anyway, or changes colour
    // or shape, is still drawn right: its district is made again. Translucent ones are sent always.
    bool isStatic = false;

protected:
    void onActivate() override;
    void onDeactivate() override;

private:
    friend class RenderSystem;
    size_t drawSlot_ = 0;  // where this renderer sits in RenderSystem's list while enabled
    // In the scenery: its district and place there, and what it was drawn from when put there.
    static constexpr size_t kNotInScenery = ~size_t{0};
    size_t district_ = kNotInScenery, districtSlot_ = 0;
    uint64_t bakedRevision_ = 0;
    glm::vec4 bakedColour_{0.0f};
    PrimitiveShape bakedShape_ = PrimitiveShape::Box;
};

// A line through world points (a rope), drawn as thin boxes from each point to the next.
class LineRenderer : public Component {
    MB_COMPONENT(LineRenderer)
public:
    float width = 0.05f;
    glm::vec4 colour{0.15f, 0.12f, 0.10f, 1.0f};
    // Fewer than two points draw nothing; a new count keeps the points it already had.
    void setPositionCount(int count);
    int positionCount() const { return static_cast<int>(points_.size()); }
    void setPosition(int index, const glm::vec3& point);  // an index out of range is ignored
    glm::vec3 position(int index) const;

protected:
    void onActivate() override;
    void onDeactivate() override;

private:
    std::vector<glm::vec3> points_;
};

class Camera : public Component {
    MB_COMPONENT(Camera)
public:
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.1f;
    float farClipPlane = 500.0f;
    bool orthographic = false;
    float orthographicSize = 50.0f;
    ViewRect rect;   // a corner view (minimap) when not the full window
    int depth = 0;   // higher draws later
    bool isMain = false;  // the player's view; the others are corner views drawn over it

    // The first enabled camera marked main, or nullptr.
    static Camera* main();
    CameraData data() const;

protected:
    void onActivate() override;
    void onDeactivate() override;
};

class Light : public Component {
    MB_COMPONENT(Light)
public:
    glm::vec3 colour{1.0f, 0.97f, 0.9f};
    float intensity = 1.0f;
    glm::vec3 ambient{0.35f, 0.38f, 0.45f};

protected:
    void onActivate() override;
    void onDeactivate() override;
};

// The active scene's sky, as the game swaps it (a night level).
struct SceneSky {
    static std::shared_ptr<Material> skybox();
    static void setSkybox(std::shared_ptr<Material> material);
};

class RenderSystem final : public EngineSystem {
public:
    static constexpr SystemPlace kPlace = SystemPlace::Render;
    RenderSystem();
    RenderFrame gather();
    size_t rendererCount() const { return renderers_.size() + still_.size(); }
    size_t staticRendererCount() const { return still_.size(); }

    // The side of the scenery's square districts, in metres: larger ones mean fewer draws, smaller
    // ones cull closer. Read when a renderer first goes into the scenery.
    float districtSize = 64.0f;

    // Extra draw items for this frame only (debug outlines); cleared after each gather.
    std::vector<DrawItem> debugItems;

private:
    friend class MeshRenderer;
    // Swap-remove keeps enabling and disabling O(1): unloading a city of thousands of renderers
    // would otherwise be quadratic. Draw order does not matter (the renderer sorts what needs it).
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void drawBetweenSteps(std::vector<DrawItem>& items) const;
    static DrawItem itemOf(const MeshRenderer& r);
    void updateScenery();
    void putInScenery(MeshRenderer& r);
    void takeFromScenery(MeshRenderer& r);
    std::vector<MeshRenderer*> renderers_;  // sent every frame
    std::vector<MeshRenderer*> still_;      // in the scenery
    std::shared_ptr<StaticScenery> scenery_;
    std::vector<std::vector<MeshRenderer*>> districtOwners_;  // per district, per item
    std::map<std::pair<int, int>, size_t> districtOfCell_;  // the square of ground each district is
    // Enabled cameras and lights on active objects, in the order they were enabled: looked up every
    // frame (the main camera by the character's controls too), so kept here rather than searched for.
    friend class Camera;
    friend class Light;
    friend class LineRenderer;
    std::vector<LineRenderer*> lines_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
};

}  // namespace mb
