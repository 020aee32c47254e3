#pragma once
// Draws an engine RenderFrame with OpenGL 3.3 core: per view, the items inside its frustum in one
// instanced draw per primitive shape (opaque, then translucent), a directional light shaded per
// vertex, linear depth fog per fragment, a sky gradient filling only the pixels no geometry covered,
// and overlay views (the minimap) drawn into their own viewport over the main view. Needs a current
// GL context for its whole life.

#include "app/desktop/GlObjects.h"
#include "engine/render/RenderFrame.h"

#include <array>
#include <vector>

namespace mb {

class GlRenderer {
  public:
    GlRenderer();  // throws std::runtime_error when a shader does not build
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void draw(const RenderFrame& frame, int framebufferWidth, int framebufferHeight);

    struct Stats {
        int views = 0;
        int drawCalls = 0;
        int instances = 0;
        int culled = 0;  // items outside a view, summed over the views
    };
    const Stats& lastStats() const { return stats_; }

  private:
    struct InstanceData {
        glm::mat4 model;
        glm::vec4 colour;
    };
    struct ShapeBatch {
        GlBuffer vertices, indices;
        GlBuffer opaqueInstances, translucentInstances;
        GlVertexArray opaqueVao, translucentVao;
        GLsizei indexCount = 0;
        std::vector<InstanceData> opaque, translucent;
    };

    void gather(const RenderFrame& frame, const RenderView& view, const glm::mat4& viewProj);
    void upload();
    void drawView(const RenderFrame& frame, const RenderView& view, int fbWidth, int fbHeight, bool clear);
    void drawBatches(bool translucent);

    GlProgram meshProgram_, skyProgram_;
    GlVertexArray skyVao_;
    std::array<ShapeBatch, 5> batches_;
    Stats stats_;

    struct MeshUniforms {
        GLint viewProj, toLight, lightColour, ambient, depthPlane, fogColour, fogScaleBias;
    } mesh_{};
    struct SkyUniforms {
        GLint invViewProj, top, horizon;
    } sky_{};
};

}  // namespace mb
