#include "app/desktop/GlRenderer.h"

#include "app/desktop/CameraMath.h"
#include "app/desktop/PrimitiveMesh.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace mb {
namespace {

// Light per vertex: the primitives are flat-faced or finely divided, and llvmpipe pays per fragment.
// Fog per fragment from the interpolated view depth: exact across a large ground plane, where fog
// worked out at its far corners would haze its middle, and one float to carry instead of a position.
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColour;
uniform mat4 uViewProj;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec4 uDepthPlane;  // view depth of a world point: dot(vec4(p, 1), plane)
out vec4 vColour;
out float vDepth;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Normals go through the cofactor matrix (inverse transpose up to scale), so stretched boxes
    // still light correctly.
    mat3 m = mat3(model);
    vec3 n = cross(m[1], m[2]) * aNormal.x + cross(m[2], m[0]) * aNormal.y + cross(m[0], m[1]) * aNormal.z;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    float diffuse = max(dot(n, uToLight), 0.0);
    vColour = vec4(iColour.rgb * (uAmbient + uLightColour * diffuse), iColour.a);
    vDepth = dot(world, uDepthPlane);
    gl_Position = uViewProj * world;
}
)";

constexpr const char* kMeshFragment = R"(#version 330 core
in vec4 vColour;
in float vDepth;
uniform vec3 uFogColour;
uniform vec2 uFogScaleBias;  // visibility = depth * x + y, clamped; (0, 1) switches fog off
out vec4 fragColour;
void main() {
    float visibility = clamp(vDepth * uFogScaleBias.x + uFogScaleBias.y, 0.0, 1.0);
    fragColour = vec4(mix(uFogColour, vColour.rgb, visibility), vColour.a);
}
)";

// A screen-covering grid at the far plane; with depth test LEQUAL it touches only the pixels that
// geometry left empty. The gradient is worked out per grid vertex, so each sky pixel costs no more
// than a cleared one would: llvmpipe pays per fragment, and the sky is often half the screen. Cells
// wholly below the horizon are the horizon colour, which the clear already wrote, so they collapse.
constexpr int kSkyCells = 16;  // per side; fine enough that the curve of the gradient stays smooth
constexpr const char* kSkyVertex = R"(#version 330 core
const ivec2 kCorners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
uniform int uCells;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec3 vColour;
vec2 gridPoint(ivec2 g) { return vec2(g) / float(uCells) * 2.0 - 1.0; }
float upAt(vec2 p) {
    vec4 nearPoint = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 farPoint = uInvViewProj * vec4(p, 1.0, 1.0);
    return clamp(normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w).y, 0.0, 1.0);
}
void main() {
    int cell = gl_VertexID / 6;
    ivec2 base = ivec2(cell % uCells, cell / uCells);
    vec2 p = gridPoint(base + kCorners[gl_VertexID % 6]);
    float up = upAt(p);
    float cellUp = max(max(upAt(gridPoint(base)), upAt(gridPoint(base + ivec2(1, 0)))),
                       max(upAt(gridPoint(base + ivec2(0, 1))), upAt(gridPoint(base + ivec2(1, 1)))));
    // Eases out of the horizon: a square root would draw a visible line just above it.
    vColour = mix(uHorizon, uTop, 1.0 - (1.0 - up) * (1.0 - up));
    gl_Position = cellUp > 0.0 ? vec4(p, 1.0, 1.0) : vec4(0.0);  // vec4(0) makes a zero-area triangle
}
)";

constexpr const char* kSkyFragment = R"(#version 330 core
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";

// The instance attributes of the bound vertex array, reading `instances` from its `first` instance on.
void pointInstanceAttributes(GLuint instances, size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    const GLsizei stride = sizeof(glm::mat4) + sizeof(glm::vec4);
    for (GLuint column = 0; column < 5; ++column)  // four model columns, then the colour
        glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(first * static_cast<size_t>(stride) +
                                                      static_cast<size_t>(column) * sizeof(glm::vec4)));
}

void bindInstanceAttributes(GLuint vao, GLuint vertices, GLuint indices, GLuint instances) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    const GLsizei stride = sizeof(glm::mat4) + sizeof(glm::vec4);
    for (GLuint column = 0; column < 5; ++column) {  // four model columns, then the colour
        glEnableVertexAttribArray(2 + column);
        glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(static_cast<size_t>(column) * sizeof(glm::vec4)));
        glVertexAttribDivisor(2 + column, 1);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBindVertexArray(0);
}

// The six planes of a view's frustum (inside where dot(plane, (p, 1)) >= 0), from its clip matrix.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& vp) {
    const glm::vec4 row0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
    const glm::vec4 row1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
    const glm::vec4 row2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
    const glm::vec4 row3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
    std::array<glm::vec4, 6> planes{row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
    for (glm::vec4& p : planes) p /= std::max(glm::length(glm::vec3(p)), 1e-20f);
    return planes;
}

bool outside(const std::array<glm::vec4, 6>& planes, const glm::vec3& centre, float radius) {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return true;
    return false;
}

// A box is outside when its corner furthest along a plane's normal is behind that plane.
bool outside(const std::array<glm::vec4, 6>& planes, const glm::vec3& lo, const glm::vec3& hi) {
    for (const glm::vec4& p : planes) {
        const glm::vec3 far(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
        if (glm::dot(glm::vec3(p), far) + p.w < 0.0f) return true;
    }
    return false;
}

bool isRound(PrimitiveShape shape) {
    return shape == PrimitiveShape::Sphere || shape == PrimitiveShape::Capsule || shape == PrimitiveShape::Cylinder;
}

// Below this radius on screen, in pixels, a round shape is drawn from its coarse mesh: the two
// meshes' outlines are then a pixel or so apart.
constexpr float kCoarseBelowPixels = 24.0f;

// How large a radius looks on screen at a distance, in pixels.
float onScreen(float radius, float distance, float pixelsPerUnit, bool orthographic) {
    return orthographic ? radius * pixelsPerUnit : radius * pixelsPerUnit / std::max(distance, 1e-3f);
}

// Districts nearer than this to a perspective view's camera are drawn item by item.
constexpr float kNearDistrict = 20.0f;

size_t slot(PrimitiveShape shape, size_t detail) { return static_cast<size_t>(shape) * 2 + detail; }

void uploadInstances(GLuint buffer, const void* data, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Orphan the old store so the driver never waits for last frame's draw to finish reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

GlRenderer::GlRenderer()
    : meshProgram_(makeProgram("mesh", kMeshVertex, kMeshFragment)),
      skyProgram_(makeProgram("sky", kSkyVertex, kSkyFragment)),
      skyVao_(makeVertexArray()) {
    GLuint p = meshProgram_.id();
    mesh_ = {glGetUniformLocation(p, "uViewProj"),    glGetUniformLocation(p, "uToLight"),
             glGetUniformLocation(p, "uLightColour"), glGetUniformLocation(p, "uAmbient"),
             glGetUniformLocation(p, "uDepthPlane"),  glGetUniformLocation(p, "uFogColour"),
             glGetUniformLocation(p, "uFogScaleBias")};
    GLuint s = skyProgram_.id();
    sky_ = {glGetUniformLocation(s, "uInvViewProj"), glGetUniformLocation(s, "uTop"),
            glGetUniformLocation(s, "uHorizon")};
    glUseProgram(s);
    glUniform1i(glGetUniformLocation(s, "uCells"), kSkyCells);
    glUseProgram(0);

    for (int i = 0; i < kPrimitiveShapeCount; ++i)
        for (size_t detail = 0; detail < kDetails; ++detail) {
            const auto shape = static_cast<PrimitiveShape>(i);
            if (detail > 0 && !isRound(shape)) continue;  // a box or plane has one mesh
            MeshData mesh = buildPrimitiveMesh(shape, detail == 0 ? MeshDetail::Fine : MeshDetail::Coarse);
            ShapeMesh& m = meshes_[slot(shape, detail)];
            m.vertices = makeBuffer();
            m.indices = makeBuffer();
            m.indexCount = static_cast<GLsizei>(mesh.indices.size());
            glBindBuffer(GL_ARRAY_BUFFER, m.vertices.id());
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                         mesh.vertices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices.id());
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                         mesh.indices.data(), GL_STATIC_DRAW);
            ShapeBatch& b = batches_[slot(shape, detail)];
            b.opaqueInstances = makeBuffer();
            b.translucentInstances = makeBuffer();
            b.opaqueVao = makeVertexArray();
            b.translucentVao = makeVertexArray();
            bindInstanceAttributes(b.opaqueVao.id(), m.vertices.id(), m.indices.id(), b.opaqueInstances.id());
            bindInstanceAttributes(b.translucentVao.id(), m.vertices.id(), m.indices.id(), b.translucentInstances.id());
        }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The items a view can see, by shape: llvmpipe shades every vertex it is given, so a city drawn
// whole costs the vertices of the streets behind the camera too.
void GlRenderer::gather(const RenderFrame& frame, const RenderView& view, const ViewCull& cull,
                        float pixelsPerUnit) {
    for (ShapeBatch& b : batches_) {
        b.opaque.clear();
        b.translucent.clear();
    }
    const std::array<glm::vec4, 6>& planes = cull.planes;
    const glm::vec3 eye = view.camera.position;
    auto take = [&](const DrawItem& item) {
        if (static_cast<int>(item.shape) >= kPrimitiveShapeCount || item.colour.a <= 0.0f) return;
        const glm::vec3 centre(item.model[3]);
        const float radius = boundingRadius(item);
        if (outside(planes, centre, radius)) {
            ++stats_.culled;
            return;
        }
        const size_t detail =
            isRound(item.shape) &&
            onScreen(radius, glm::distance(centre, eye), pixelsPerUnit, view.orthographic) < kCoarseBelowPixels;
        ShapeBatch& batch = batches_[slot(item.shape, detail)];
        auto& list = item.colour.a < 1.0f ? batch.translucent : batch.opaque;
        const glm::vec3 d = centre - eye;
        list.push_back({glm::dot(d, d), {item.model, item.colour}});
    };
    for (const DrawItem& item : frame.items) take(item);
    // The scenery around the camera item by item: drawn whole, its far side behind the camera and
    // its far trees in full detail would cost more than sending it.
    if (frame.scenery)
        for (size_t i = 0; i < cull.near.size() && i < frame.scenery->districts.size(); ++i)
            if (cull.near[i])
                for (const DrawItem& item : frame.scenery->districts[i].items) take(item);
    // Translucent instances far to near from the view's camera, so nearer glass blends over farther;
    // opaque ones near to far, so that what stands behind a wall fails the depth test before it is
    // shaded (llvmpipe is bound by the pixels it fills).
    for (ShapeBatch& b : batches_) {
        std::sort(b.translucent.begin(), b.translucent.end(),
                  [](const Keyed& x, const Keyed& y) { return x.distance2 > y.distance2; });
        std::sort(b.opaque.begin(), b.opaque.end(),
                  [](const Keyed& x, const Keyed& y) { return x.distance2 < y.distance2; });
    }
}

void GlRenderer::upload() {
    auto send = [this](GLuint buffer, const std::vector<Keyed>& list) {
        sending_.clear();
        for (const Keyed& k : list) sending_.push_back(k.instance);
        uploadInstances(buffer, sending_.data(), sending_.size() * sizeof(InstanceData));
        stats_.uploads += static_cast<int>(list.size());
    };
    for (ShapeBatch& b : batches_) {
        send(b.opaqueInstances.id(), b.opaque);
        send(b.translucentInstances.id(), b.translucent);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The scenery's districts on the GPU as the frame has them: a district whose revision moved is
// sent again, the others stay as they are. Another scenery replaces them all.
void GlRenderer::syncScenery(const StaticScenery* scenery) {
    if (!scenery) {
        districts_.clear();
        sceneryId_ = 0;
        return;
    }
    if (scenery->id != sceneryId_) districts_.clear();
    sceneryId_ = scenery->id;
    districts_.resize(scenery->districts.size());
    std::array<std::vector<std::pair<float, InstanceData>>, kPrimitiveShapeCount> byShape;
    std::vector<InstanceData> data;
    for (size_t i = 0; i < districts_.size(); ++i) {
        const SceneryDistrict& from = scenery->districts[i];
        District& d = districts_[i];
        if (d.instances[0].id() && d.revision == from.revision) continue;
        if (!d.instances[0].id())
            for (int shape = 0; shape < kPrimitiveShapeCount; ++shape) {
                d.instances[static_cast<size_t>(shape)] = makeBuffer();
                for (size_t detail = 0; detail < kDetails; ++detail) {
                    if (detail > 0 && !isRound(static_cast<PrimitiveShape>(shape))) continue;
                    const size_t at = slot(static_cast<PrimitiveShape>(shape), detail);
                    d.vaos[at] = makeVertexArray();
                    bindInstanceAttributes(d.vaos[at].id(), meshes_[at].vertices.id(), meshes_[at].indices.id(),
                                           d.instances[static_cast<size_t>(shape)].id());
                }
            }
        for (auto& list : byShape) list.clear();
        for (const DrawItem& item : from.items)
            if (static_cast<int>(item.shape) < kPrimitiveShapeCount)
                byShape[static_cast<size_t>(item.shape)].push_back({boundingRadius(item), {item.model, item.colour}});
        for (size_t shape = 0; shape < byShape.size(); ++shape) {
            auto& list = byShape[shape];
            d.radii[shape].clear();
            if (isRound(static_cast<PrimitiveShape>(shape))) {
                std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                for (const auto& [radius, instance] : list) d.radii[shape].push_back(radius);
            }
            data.clear();
            for (const auto& [radius, instance] : list) data.push_back(instance);
            glBindBuffer(GL_ARRAY_BUFFER, d.instances[shape].id());
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(InstanceData)),
                         data.empty() ? nullptr : data.data(), GL_STATIC_DRAW);
            d.counts[shape] = static_cast<GLsizei>(data.size());
            stats_.uploads += d.counts[shape];
        }
        d.revision = from.revision;
        d.boundsMin = from.boundsMin;
        d.boundsMax = from.boundsMax;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GlRenderer::nearCamera(const District& d, const RenderView& view) {
    const glm::vec3 eye = view.camera.position;
    return !view.orthographic && glm::distance(glm::clamp(eye, d.boundsMin, d.boundsMax), eye) < kNearDistrict;
}

// The districts that reach into the view, near to far, each whole: one draw per shape it holds, and
// for a round shape one more where some of its items are small on screen even from the district's
// nearest point (those come from the coarse mesh).
void GlRenderer::drawScenery(const RenderView& view, const ViewCull& cull, float pixelsPerUnit) {
    const glm::vec3 eye = view.camera.position;
    std::vector<std::pair<float, const District*>> seen;
    for (size_t i = 0; i < districts_.size(); ++i) {
        const District& d = districts_[i];
        int items = 0;
        for (GLsizei c : d.counts) items += c;
        if (items == 0 || cull.near[i]) continue;
        if (outside(cull.planes, d.boundsMin, d.boundsMax)) {
            stats_.culled += items;
            continue;
        }
        seen.emplace_back(glm::distance(glm::clamp(eye, d.boundsMin, d.boundsMax), eye), &d);
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto draw = [&](size_t at, GLsizei count) {
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[at].indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++stats_.drawCalls;
        stats_.instances += count;
        stats_.triangles += static_cast<long>(meshes_[at].indexCount / 3) * count;
    };
    for (const auto& [distance, d] : seen) {
        ++stats_.districts;
        for (int s = 0; s < kPrimitiveShapeCount; ++s) {
            const auto shape = static_cast<PrimitiveShape>(s);
            const auto i = static_cast<size_t>(s);
            const GLsizei count = d->counts[i];
            if (count == 0) continue;
            if (!isRound(shape)) {
                glBindVertexArray(d->vaos[slot(shape, 0)].id());
                draw(slot(shape, 0), count);
                continue;
            }
            // Radii run largest first: the fine ones are the front of the list.
            const std::vector<float>& radii = d->radii[i];
            const auto fine = static_cast<GLsizei>(
                std::partition_point(radii.begin(), radii.end(), [&](float r) {
                    return onScreen(r, distance, pixelsPerUnit, view.orthographic) >= kCoarseBelowPixels;
                }) - radii.begin());
            if (fine > 0) {
                glBindVertexArray(d->vaos[slot(shape, 0)].id());
                draw(slot(shape, 0), fine);
            }
            if (fine < count) {
                glBindVertexArray(d->vaos[slot(shape, 1)].id());
                if (fine > 0) pointInstanceAttributes(d->instances[i].id(), static_cast<size_t>(fine));
                draw(slot(shape, 1), count - fine);
                if (fine > 0) pointInstanceAttributes(d->instances[i].id(), 0);
            }
        }
    }
}

void GlRenderer::draw(const RenderFrame& frame, int fbWidth, int fbHeight) {
    stats_ = {};
    if (fbWidth <= 0 || fbHeight <= 0) return;  // minimised

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(frame.sky.horizon.r, frame.sky.horizon.g, frame.sky.horizon.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // see CameraMath.h: the view flips Z
    glDisable(GL_BLEND);

    syncScenery(frame.scenery.get());
    drawView(frame, frame.main, fbWidth, fbHeight,
             /*clear*/ false);  // the whole framebuffer was cleared above
    for (const RenderView& overlay : frame.overlays) drawView(frame, overlay, fbWidth, fbHeight, true);

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glViewport(0, 0, fbWidth, fbHeight);
    glBindVertexArray(0);
    glUseProgram(0);
}

void GlRenderer::drawView(const RenderFrame& frame, const RenderView& view, int fbWidth, int fbHeight,
                          bool clear) {
    PixelRect r = pixelRect(view.rect, fbWidth, fbHeight);
    if (r.width <= 0 || r.height <= 0) return;
    ++stats_.views;
    glViewport(r.x, r.y, r.width, r.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.width, r.height);
    glDepthMask(GL_TRUE);
    // The sky leaves below-horizon pixels to the clear, so an overlay clears its colour too: the main
    // view must not show through an empty corner of the map.
    if (clear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const glm::mat4 vp = viewProjection(view, static_cast<float>(r.width) / static_cast<float>(r.height));
    // Pixels on screen per world unit: at unit distance for a perspective view, anywhere for a map.
    const float pixelsPerUnit =
        view.orthographic ? static_cast<float>(r.height) * 0.5f / std::max(view.orthographicSize, 1e-3f)
                          : static_cast<float>(r.height) * 0.5f /
                                std::tan(glm::radians(std::clamp(view.camera.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    ViewCull cull{frustumPlanes(vp), {}};
    cull.near.reserve(districts_.size());
    for (const District& d : districts_) cull.near.push_back(nearCamera(d, view));
    gather(frame, view, cull, pixelsPerUnit);
    upload();

    glUseProgram(meshProgram_.id());
    glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, glm::value_ptr(vp));
    glm::vec3 toLight = -frame.light.direction;
    float len = glm::length(toLight);
    toLight = len > 0.0f ? toLight / len : glm::vec3(0, 1, 0);
    glm::vec3 lightColour = frame.light.colour * frame.light.intensity;
    glUniform3fv(mesh_.toLight, 1, glm::value_ptr(toLight));
    glUniform3fv(mesh_.lightColour, 1, glm::value_ptr(lightColour));
    glUniform3fv(mesh_.ambient, 1, glm::value_ptr(frame.light.ambient));
    const glm::vec3 forward = view.camera.rotation * glm::vec3(0, 0, 1);
    const glm::vec4 depthPlane(forward, -glm::dot(forward, view.camera.position));
    glUniform4fv(mesh_.depthPlane, 1, glm::value_ptr(depthPlane));
    glUniform3fv(mesh_.fogColour, 1, glm::value_ptr(frame.fog.colour));
    // A map view from high above would drown in distance fog; orthographic views have none.
    glm::vec2 fog(0.0f, 1.0f);
    if (frame.fog.enabled && !view.orthographic) {
        float span = std::max(frame.fog.end - frame.fog.start, 1e-3f);
        fog = {-1.0f / span, frame.fog.end / span};
    }
    glUniform2fv(mesh_.fogScaleBias, 1, glm::value_ptr(fog));

    glDepthFunc(GL_LESS);
    drawBatches(false);
    drawScenery(view, cull, pixelsPerUnit);

    glUseProgram(skyProgram_.id());
    glm::mat4 inv = glm::inverse(vp);
    glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(sky_.top, 1, glm::value_ptr(frame.sky.top));
    glUniform3fv(sky_.horizon, 1, glm::value_ptr(frame.sky.horizon));
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);  // the triangle is wound in clip space, not through the flipped view
    glBindVertexArray(skyVao_.id());
    glDrawArrays(GL_TRIANGLES, 0, kSkyCells * kSkyCells * 6);
    glEnable(GL_CULL_FACE);
    ++stats_.drawCalls;

    glUseProgram(meshProgram_.id());
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawBatches(true);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void GlRenderer::drawBatches(bool translucent) {
    for (size_t i = 0; i < batches_.size(); ++i) {
        ShapeBatch& b = batches_[i];
        const auto& list = translucent ? b.translucent : b.opaque;
        if (list.empty()) continue;
        glBindVertexArray(translucent ? b.translucentVao.id() : b.opaqueVao.id());
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[i].indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(list.size()));
        ++stats_.drawCalls;
        stats_.instances += static_cast<int>(list.size());
        stats_.triangles += static_cast<long>(meshes_[i].indexCount / 3) * static_cast<long>(list.size());
    }
}

}  // namespace mb
