/*
 * Builds the RenderFrame a renderer draws from the components now enabled. Mesh renderers,
 * cameras, lights and lines enter RenderSystem's lists when activated and leave them when
 * deactivated. A mesh renderer sits either in renderers_, whose items are made anew for each
 * frame, or in still_, whose items are kept in the scenery's districts; district_ says which list
 * its drawSlot_ counts in. gather() first moves renderers between the two lists, since its later
 * steps use drawSlot_ as an index into the frame's items.
 */
#include "engine/render/Render.h"

#include "engine/core/SceneObject.h"
#include "engine/core/SteppedPoses.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace mb {

MB_METHODS(MeshRenderer, Component) {}
MB_METHODS(Camera, Component) {}
MB_METHODS(Light, Component) {}
MB_METHODS(LineRenderer, Component) {}

void MeshRenderer::onActivate() { Engine::current().system<RenderSystem>().add(*this); }

void MeshRenderer::onDeactivate() { Engine::current().system<RenderSystem>().remove(*this); }

namespace {
uint64_t g_sceneryIds = 0;

// Swap-remove from a list whose members know their slot in it.
void eraseSlot(std::vector<MeshRenderer*>& list, size_t slot, size_t MeshRenderer::*slotOf) {
    // The list must not be empty. With A, B, C and slot 0, C moves to slot 0 and is told so; when
    // the slot is the last one, the element is written over itself and then popped.
    MeshRenderer* last = list.back();
    list[slot] = last;
    last->*slotOf = slot;
    list.pop_back();
}
}  // namespace

RenderSystem::RenderSystem() : scenery_(std::make_shared<StaticScenery>()) { scenery_->id = ++g_sceneryIds; }

void RenderSystem::add(MeshRenderer& r) {
    r.district_ = MeshRenderer::kNotInScenery;
    r.drawSlot_ = renderers_.size();
    renderers_.push_back(&r);
}

void RenderSystem::remove(MeshRenderer& r) {
    // Chosen before takeFromScenery() below, which resets district_.
    std::vector<MeshRenderer*>& list = r.district_ == MeshRenderer::kNotInScenery ? renderers_ : still_;
    // A renderer that is not at its slot is not registered, so removing it does nothing; without
    // this the swap would evict another one.
    if (r.drawSlot_ >= list.size() || list[r.drawSlot_] != &r) return;
    if (&list == &still_) takeFromScenery(r);
    eraseSlot(list, r.drawSlot_, &MeshRenderer::drawSlot_);
}

DrawItem RenderSystem::itemOf(const MeshRenderer& r) {
    DrawItem item;
    item.shape = r.shape;
    // Read from the right: the unit primitive is sized, shifted by localOffset in the object's own
    // space, then placed in the world. So localOffset is not scaled by localSize.
    item.model = glm::scale(glm::translate(r.transform()->localToWorldMatrix(), r.localOffset), r.localSize);
    item.colour = r.material ? r.material->colour : r.colour;
    return item;
}

void RenderSystem::putInScenery(MeshRenderer& r) {
    const DrawItem item = itemOf(r);
    const glm::vec3 centre(item.model[3]);
    const float size = std::max(districtSize, 1.0f);
    // A plain cast would round towards zero: with a size of 64, x = -10 must give cell -1 and x =
    // 10 cell 0, where a cast would put both in cell 0.
    const std::pair<int, int> cell{static_cast<int>(std::floor(centre.x / size)),
                                   static_cast<int>(std::floor(centre.z / size))};
    // A new cell gets the index its district is about to have. Districts are not removed, so the
    // indices kept here and in district_ stay valid.
    auto [at, fresh] = districtOfCell_.try_emplace(cell, scenery_->districts.size());
    if (fresh) {
        scenery_->districts.emplace_back();
        // Starts at the first item; the default bounds would stretch the box to the world origin.
        scenery_->districts.back().boundsMin = scenery_->districts.back().boundsMax = centre;
        districtOwners_.emplace_back();
    }
    SceneryDistrict& d = scenery_->districts[at->second];
    const float radius = boundingRadius(item);
    d.boundsMin = glm::min(d.boundsMin, centre - glm::vec3(radius));
    d.boundsMax = glm::max(d.boundsMax, centre + glm::vec3(radius));
    ++d.revision;
    r.district_ = at->second;
    r.districtSlot_ = d.items.size();
    r.bakedRevision_ = r.transform()->worldRevision();
    r.bakedColour_ = item.colour;
    r.bakedShape_ = item.shape;
    d.items.push_back(item);
    districtOwners_[at->second].push_back(&r);
}

// Its district's bounds stay as they were: a little too large until the district is empty.
void RenderSystem::takeFromScenery(MeshRenderer& r) {
    // Swap-removes the item and its owner together, then tells the owner that moved its new slot.
    // The renderer stays in still_: the caller puts it in a district again or takes it off that
    // list.
    SceneryDistrict& d = scenery_->districts[r.district_];
    std::vector<MeshRenderer*>& owners = districtOwners_[r.district_];
    const size_t slot = r.districtSlot_;
    d.items[slot] = d.items.back();
    d.items.pop_back();
    owners[slot] = owners.back();
    owners[slot]->districtSlot_ = slot;
    owners.pop_back();
    ++d.revision;
    r.district_ = MeshRenderer::kNotInScenery;
}

// Renderers marked static go into the scenery (there is no saying when a component's fields were
// set, so it is looked at here); one that moved or changed since is put in again, one no longer
// static or opaque goes back to the list sent every frame. Looking costs a revision read each.
void RenderSystem::updateScenery() {
    auto opaque = [](const MeshRenderer& r) { return (r.material ? r.material->colour : r.colour).a >= 1.0f; };
    // After a move i stays as it is, since eraseSlot() has brought the last renderer to that slot
    // and it has yet to be looked at.
    for (size_t i = 0; i < renderers_.size();) {
        MeshRenderer& r = *renderers_[i];
        if (!r.isStatic || !opaque(r)) {
            ++i;
            continue;
        }
        eraseSlot(renderers_, i, &MeshRenderer::drawSlot_);
        // Set after eraseSlot(), which writes drawSlot_ itself when r was the last in the list.
        r.drawSlot_ = still_.size();
        still_.push_back(&r);
        putInScenery(r);
    }
    for (size_t i = 0; i < still_.size();) {
        MeshRenderer& r = *still_[i];
        if (!r.isStatic || !opaque(r)) {
            // Before add(), which clears the district_ needed to find the item.
            takeFromScenery(r);
            eraseSlot(still_, i, &MeshRenderer::drawSlot_);
            add(r);
            continue;
        }
        const glm::vec4 colour = r.material ? r.material->colour : r.colour;
        // Taken out and put in rather than changed in place, because a move may have carried it
        // into another cell.
        if (r.transform()->worldRevision() != r.bakedRevision_ || colour != r.bakedColour_ || r.shape != r.bakedShape_) {
            takeFromScenery(r);
            putInScenery(r);
        }
        ++i;
    }
}

void Camera::onActivate() { Engine::current().system<RenderSystem>().cameras_.push_back(this); }
void Camera::onDeactivate() { std::erase(Engine::current().system<RenderSystem>().cameras_, this); }
void Light::onActivate() { Engine::current().system<RenderSystem>().lights_.push_back(this); }
void Light::onDeactivate() { std::erase(Engine::current().system<RenderSystem>().lights_, this); }

void LineRenderer::onActivate() { Engine::current().system<RenderSystem>().lines_.push_back(this); }
void LineRenderer::onDeactivate() { std::erase(Engine::current().system<RenderSystem>().lines_, this); }

void LineRenderer::setPositionCount(int count) { points_.resize(static_cast<size_t>(std::max(count, 0)), glm::vec3(0.0f)); }

void LineRenderer::setPosition(int index, const glm::vec3& point) {
    if (index >= 0 && index < positionCount()) points_[static_cast<size_t>(index)] = point;
}

glm::vec3 LineRenderer::position(int index) const {
    return index >= 0 && index < positionCount() ? points_[static_cast<size_t>(index)] : glm::vec3(0.0f);
}

namespace {
// A unit box stretched from a to b, `width` across.
DrawItem segment(glm::vec3 a, glm::vec3 b, float width, glm::vec4 colour) {
    DrawItem item;
    const glm::vec3 d = b - a;
    const float length = glm::length(d);
    // The up direction must not run along the segment, or the box's turn is undefined. Within
    // about 8 degrees of vertical the x axis is used: d = (0, 2, 0) gives 2 > 1.98.
    const glm::vec3 up = std::abs(d.y) > 0.99f * length ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    item.model = glm::scale(glm::translate(glm::mat4(1.0f), (a + b) * 0.5f) * glm::mat4_cast(lookRotation(d, up)),
                            {width, width, length});
    item.colour = colour;
    return item;
}
}  // namespace

Camera* Camera::main() {
    for (Camera* c : Engine::current().system<RenderSystem>().cameras_)
        if (c->isMain) return c;
    return nullptr;
}

CameraData Camera::data() const {
    CameraData d;
    d.position = transform()->position();
    d.rotation = transform()->rotation();
    d.fieldOfView = fieldOfView;
    d.nearClip = nearClipPlane;
    d.farClip = farClipPlane;
    return d;
}

std::shared_ptr<Material> SceneSky::skybox() {
    Scene* s = Engine::current().activeScene();
    return s ? s->skybox : nullptr;
}

void SceneSky::setSkybox(std::shared_ptr<Material> material) {
    if (Scene* s = Engine::current().activeScene()) s->skybox = std::move(material);
}

// A body the last physics step moved is drawn at the pose between the two steps that this frame
// stands for, with everything under it: each of its renderers' matrices is moved by the difference
// between the drawn pose and the stepped one. Items are in renderer order, so a renderer's item is
// at its slot.
void RenderSystem::drawBetweenSteps(std::vector<DrawItem>& items) const {
    const SteppedPoses* poses = Engine::current().findSystem<SteppedPoses>();
    if (!poses) return;
    for (const SteppedPoses::Entry& e : poses->entries()) {
        const std::optional<Pose> drawn = poses->drawn(e);
        if (!drawn) continue;
        const glm::mat4 stepped = glm::translate(glm::mat4(1.0f), e.after.position) * glm::mat4_cast(e.after.rotation);
        const glm::mat4 shown = glm::translate(glm::mat4(1.0f), drawn->position) * glm::mat4_cast(drawn->rotation);
        // Undoes the stepped pose, then applies the drawn one. With the body stepped to x = 10 and
        // drawn at 9.5, unturned, this moves by -0.5, so a wheel at x = 12 is drawn at 11.5.
        const glm::mat4 shift = shown * glm::inverse(stepped);
        std::vector<const Transform*> open{&e.object->transform()};
        while (!open.empty()) {
            const Transform* t = open.back();
            open.pop_back();
            // drawSlot_ is stale for a disabled renderer and counts in still_ for one in the
            // scenery, so it is used only when renderers_ holds this renderer there.
            for (const MeshRenderer* r : t->sceneObject()->componentsOf<MeshRenderer>())
                if (r->drawSlot_ < renderers_.size() && renderers_[r->drawSlot_] == r && r->drawSlot_ < items.size())
                    items[r->drawSlot_].model = shift * items[r->drawSlot_].model;
            for (const Transform* c : t->children()) open.push_back(c);
        }
    }
}

RenderFrame RenderSystem::gather() {
    RenderFrame f;
    if (Camera* main = Camera::main()) {
        f.main.camera = main->data();
        f.main.orthographic = main->orthographic;
        f.main.orthographicSize = main->orthographicSize;
    }
    // Sorted as a copy, since Camera::main() relies on cameras_ keeping its enabling order.
    // Cameras of equal depth are drawn in that order.
    std::vector<Camera*> cameras = cameras_;
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cameras) {
        if (c->isMain) continue;
        RenderView v;
        v.camera = c->data();
        v.rect = c->rect;
        v.orthographic = c->orthographic;
        v.orthographicSize = c->orthographicSize;
        f.overlays.push_back(v);
    }
    // The light enabled longest wins; with none, the frame keeps LightData's defaults.
    if (Light* light = lights_.empty() ? nullptr : lights_.front()) {
        f.light.direction = light->transform()->forward();
        f.light.colour = light->colour;
        f.light.intensity = light->intensity;
        f.light.ambient = light->ambient;
    }
    if (auto sky = SceneSky::skybox()) {
        f.sky = sky->sky;
        f.fog = sky->fog;
    }
    updateScenery();
    // Shared, not copied: a later updateScenery() changes the districts a kept frame points to.
    f.scenery = scenery_;
    f.items.reserve(renderers_.size() + debugItems.size());
    for (const MeshRenderer* r : renderers_) f.items.push_back(itemOf(*r));
    // Must run before lines and debug items are added, while an item's index is still its
    // renderer's slot.
    drawBetweenSteps(f.items);
    for (const LineRenderer* line : lines_)
        for (int i = 0; i + 1 < line->positionCount(); ++i) {
            const glm::vec3 a = line->position(i), b = line->position(i + 1);
            // Four points give three segments; one of 0.0001 or shorter is left out, having no
            // dependable direction to turn a box to.
            if (glm::distance(a, b) > 1e-4f) f.items.push_back(segment(a, b, line->width, line->colour));
        }
    f.items.insert(f.items.end(), debugItems.begin(), debugItems.end());
    debugItems.clear();
    return f;
}

}  // namespace mb
