/*
 * Turns collider outlines and navmesh edges into thin boxes queued for the renderer. Each frame
 * afterLateUpdate handles the toggle, takes back its previous batch if that is still queued,
 * gathers both sources, trims them to maxLines and appends the new batch. batch_ and batchStart_
 * carry over to the next frame, so they must describe exactly what was appended and where, and the
 * removal has to run before batch_ is cleared.
 */
#include "engine/debug/DebugOverlay.h"

#include "engine/core/Transform.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/render/Render.h"

#include <algorithm>
#include <cmath>

namespace mb {

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float distance2ToSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    glm::vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // Clamping t keeps the nearest point on the segment: for p (5,3,0), a (0,0,0), b (2,0,0), 10/4
    // = 2.5 becomes 1, so the nearest point is b and the result is 18. A zero-length segment
    // measures to a instead of dividing by zero.
    float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    glm::vec3 d = p - (a + ab * t);
    return glm::dot(d, d);
}

bool sameItem(const DrawItem& a, const DrawItem& b) {
    return a.shape == b.shape && a.model == b.model && a.colour == b.colour;
}

}  // namespace

bool DebugOverlay::segmentBox(const glm::vec3& from, const glm::vec3& to, float width,
                              const glm::vec4& colour, DrawItem& out) {
    if (!finite(from) || !finite(to) || !std::isfinite(width)) return false;
    glm::vec3 along = to - from;
    float length = glm::length(along);
    if (length < 1e-6f) return false;
    glm::vec3 dir = along / length;
    // Any two axes across the segment will do: the box's cross-section is square.
    glm::vec3 helper = std::abs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 side = glm::normalize(glm::cross(helper, dir));
    glm::vec3 up = glm::cross(dir, side);
    out.shape = PrimitiveShape::Box;
    // The along column stays unnormalised because it supplies the box's length. From (0,0,0) to
    // (0,0,2) at width 0.04 the columns are (0.04,0,0), (0,0.04,0) and (0,0,2), centred on
    // (0,0,1).
    out.model = glm::mat4(glm::vec4(side * width, 0.0f), glm::vec4(up * width, 0.0f), glm::vec4(along, 0.0f),
                          glm::vec4((from + to) * 0.5f, 1.0f));
    out.colour = colour;
    return true;
}

void DebugOverlay::gatherColliders() {
    colliders_.clear();
    PhysicsSystem* physics = PhysicsSystem::find();
    if (!showColliders || !physics) return;
    for (const DebugLine& l : physics->debugLines())
        colliders_.push_back({l.from, l.to, glm::vec4(l.colour, 1.0f)});
}

void DebugOverlay::gatherNavMesh() {
    navmesh_.clear();
    auto* nav = Engine::current().findSystem<NavigationSystem>();
    if (!showNavMesh || !nav) return;
    const NavDebugLines& lines = nav->debugLines();
    for (size_t i = 0; i + 1 < lines.boundary.size(); i += 2)
        navmesh_.push_back({lines.boundary[i], lines.boundary[i + 1], kNavBorderColour});
    for (size_t i = 0; i + 1 < lines.interior.size(); i += 2)
        navmesh_.push_back({lines.interior[i], lines.interior[i + 1], kNavInteriorColour});
}

void DebugOverlay::keepNearest(std::vector<Line>& lines, size_t keep, const glm::vec3& eye) const {
    if (lines.size() <= keep) return;
    auto nearer = [&](const Line& a, const Line& b) {
        return distance2ToSegment(eye, a.from, a.to) < distance2ToSegment(eye, b.from, b.to);
    };
    // Only membership of the nearest group matters, not its order, so this avoids a full sort. The
    // early return above guarantees that the split position lies inside the vector.
    std::nth_element(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(keep), lines.end(), nearer);
    lines.resize(keep);
}

// The renderer clears debugItems when it takes a frame; when nothing took the last one (a run
// without a window), this frame's lines replace last frame's instead of piling up after them.
void DebugOverlay::removeStaleBatch(std::vector<DrawItem>& items) {
    if (batch_.empty() || items.size() < batchStart_ + batch_.size()) return;
    auto first = items.begin() + static_cast<std::ptrdiff_t>(batchStart_);
    auto last = first + static_cast<std::ptrdiff_t>(batch_.size());
    // Size alone does not prove that the batch is still there, so the range is erased only when it
    // matches item for item.
    if (std::equal(first, last, batch_.begin(), sameItem)) items.erase(first, last);
}

void DebugOverlay::afterLateUpdate(float) {
    if (Input::getKeyDown(kToggleKey)) visible = !visible;
    drawn_ = offered_ = 0;
    // Hiding needs one more pass to take back a batch still queued; after that batch_ is empty and
    // hidden frames stop here.
    if (!visible && batch_.empty()) return;
    std::vector<DrawItem>& items = Engine::current().system<RenderSystem>().debugItems;
    removeStaleBatch(items);
    batch_.clear();
    if (!visible) return;

    gatherColliders();
    gatherNavMesh();
    offered_ = colliders_.size() + navmesh_.size();
    if (offered_ > maxLines) {
        const size_t half = maxLines / 2;
        const size_t navLeft = navmesh_.size() >= maxLines ? 0 : maxLines - navmesh_.size();
        // Colliders may exceed half when the navmesh leaves room. With a cap of 20000, 24000
        // colliders and 3000 navmesh lines keep 17000 and 3000; 15000 of each keep 10000 and
        // 10000.
        const size_t keepColliders = std::min(colliders_.size(), std::max(half, navLeft));
        const size_t keepNav = std::min(navmesh_.size(), maxLines - keepColliders);
        Camera* camera = Camera::main();
        const glm::vec3 eye = camera ? camera->transform()->position() : glm::vec3(0.0f);
        keepNearest(colliders_, keepColliders, eye);
        keepNearest(navmesh_, keepNav, eye);
    }

    batch_.reserve(colliders_.size() + navmesh_.size());
    DrawItem item;
    for (const auto* source : {&colliders_, &navmesh_})
        for (const Line& l : *source)
            if (segmentBox(l.from, l.to, lineWidth, l.colour, item)) batch_.push_back(item);
    drawn_ = batch_.size();
    batchStart_ = items.size();
    items.insert(items.end(), batch_.begin(), batch_.end());
}

}  // namespace mb
