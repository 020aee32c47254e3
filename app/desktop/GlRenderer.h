#pragma once
// Draws an engine RenderFrame with OpenGL 3.3 core: per view, the items inside its frustum in one
// instanced draw per primitive shape (opaque, then translucent), the still scenery's districts kept
// on the GPU and drawn whole where they reach into the view (one instanced draw per shape of each),
// round shapes small on screen from a coarser mesh, a directional light shaded per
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
        long triangles = 0;  // what the driver was given to set up, summed over the draws
        int districts = 0;   // scenery districts drawn, summed over the views
        int uploads = 0;     // instances sent to the GPU, the scenery's made again included
    };
    const Stats& lastStats() const { return stats_; }

  private:
    struct InstanceData {
        glm::mat4 model;
        glm::vec4 colour;
    };
    struct ShapeMesh {
        GlBuffer vertices, indices;
        GLsizei indexCount = 0;
    };
    // An instance with its squared distance from the view's camera, the key it is drawn in order of.
    struct Keyed {
        float distance2;
        InstanceData instance;
    };
    struct ShapeBatch {
        GlBuffer opaqueInstances, translucentInstances;
        GlVertexArray opaqueVao, translucentVao;
        std::vector<Keyed> opaque, translucent;
    };
    // What one view culls by: its frustum, and which districts are near enough to go item by item.
    struct ViewCull {
        std::array<glm::vec4, 6> planes;
        std::vector<bool> near;
    };
    // A scenery district on the GPU: its items by shape, bound to both meshes of the shape.
    struct District {
        uint64_t revision = 0;
        glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
        std::array<GlBuffer, 5> instances;
        std::array<GLsizei, 5> counts{};
        std::array<GlVertexArray, 10> vaos;  // shape * 2 + detail
        // Round items are sent largest first, their bounding radii kept here: those large enough
        // on screen from the district's nearest point are drawn fine, the rest coarse.
        std::array<std::vector<float>, 5> radii;
    };
    // Which mesh of a shape an item or district is drawn from: 0 fine, 1 coarse.
    static constexpr size_t kDetails = 2;

    void gather(const RenderFrame& frame, const RenderView& view, const ViewCull& cull, float pixelsPerUnit);
    void upload();
    void syncScenery(const StaticScenery* scenery);
    static bool nearCamera(const District& d, const RenderView& view);
    void drawScenery(const RenderView& view, const ViewCull& cull, float pixelsPerUnit);
    void drawView(const RenderFrame& frame, const RenderView& view, int fbWidth, int fbHeight, bool clear);
    void drawBatches(bool translucent);

    GlProgram meshProgram_, skyProgram_;
    GlVertexArray skyVao_;
    std::array<ShapeMesh, 10> meshes_;     // shape * 2 + detail
    std::array<ShapeBatch, 10> batches_;  // likewise
    std::vector<InstanceData> sending_;   // a batch's instances as they are uploaded
    uint64_t sceneryId_ = 0;
    std::vector<District> districts_;
    Stats stats_;

    struct MeshUniforms {
        GLint viewProj, toLight, lightColour, ambient, depthPlane, fogColour, fogScaleBias;
    } mesh_{};
    struct SkyUniforms {
        GLint invViewProj, top, horizon;
    } sky_{};
};

}  // namespace mb
