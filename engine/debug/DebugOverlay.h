#pragma once
// The debug view: F3 shows and hides the physics colliders' outlines and the navigation mesh's
// polygons, drawn over the scene as thin boxes. Made on first use by
// Engine::system<DebugOverlay>(); the desktop program makes it at start so that the key works.
//
// While shown, each frame after onLateFrame it turns the lines of both sources into DrawItems and
// appends them to RenderSystem::debugItems, which the renderer takes once per frame. Colliders
// keep the colour the physics layer gives them (dynamic green, triggers yellow, static grey,
// kinematic blue); navmesh edges are cyan, brighter along the mesh's border.
//
// This lives in its own library, above physics, navigation, render and input, so that none of
// those needs to know about the others.

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/RenderFrame.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace mb {

class DebugOverlay final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Debug;
    static constexpr Key kToggleKey = Key::F3;
    // A city of 2,000 buildings outlines into more than 24,000 collider edges (12 a box) before its
    // navmesh adds its own, and every line is a box that the renderer draws as geometry; on a
    // machine that renders in software (llvmpipe) that many stall the frame. Over the cap, the
    // lines nearest the main camera are drawn, and each source keeps at least half of the cap
    // when it has that many.
    static constexpr size_t kMaxLines = 20000;

    static constexpr glm::vec4 kNavBorderColour{0.0f, 1.0f, 1.0f, 1.0f};
    static constexpr glm::vec4 kNavInteriorColour{0.0f, 0.55f, 0.6f, 1.0f};

    bool visible = false;         // toggled by kToggleKey
    float lineWidth = 0.04f;      // metres
    size_t maxLines = kMaxLines;  // may be lowered (tests, a slow machine)
    bool showColliders = true;
    bool showNavMesh = true;

    void afterLateUpdate(float dt) override;

    // Lines drawn in the last frame, and how many the sources offered before the cap.
    size_t drawnLines() const { return drawn_; }
    size_t offeredLines() const { return offered_; }

    // The unit box stretched along from..to, `width` thick; nothing for a segment of no length or
    // with a non-finite end.
    static bool segmentBox(const glm::vec3& from, const glm::vec3& to, float width, const glm::vec4& colour,
                           DrawItem& out);

  private:
    struct Line {
        glm::vec3 from, to;
        glm::vec4 colour;
    };
    void gatherColliders();
    void gatherNavMesh();
    void keepNearest(std::vector<Line>& lines, size_t keep, const glm::vec3& eye) const;
    void removeStaleBatch(std::vector<DrawItem>& items);

    std::vector<Line> colliders_, navmesh_;
    std::vector<DrawItem> batch_;  // what was appended last frame
    size_t batchStart_ = 0;
    size_t drawn_ = 0, offered_ = 0;
};

}  // namespace mb
