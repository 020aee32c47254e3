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

void RenderSystem::add(MeshRenderer& r) {
    r.drawSlot_ = renderers_.size();
    renderers_.push_back(&r);
}

void RenderSystem::remove(MeshRenderer& r) {
    if (r.drawSlot_ >= renderers_.size() || renderers_[r.drawSlot_] != &r) return;
    MeshRenderer* last = renderers_.back();
    renderers_[r.drawSlot_] = last;
    last->drawSlot_ = r.drawSlot_;
    renderers_.pop_back();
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
        const glm::mat4 shift = shown * glm::inverse(stepped);
        std::vector<const Transform*> open{&e.object->transform()};
        while (!open.empty()) {
            const Transform* t = open.back();
            open.pop_back();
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
    f.items.reserve(renderers_.size() + debugItems.size());
    for (const MeshRenderer* r : renderers_) {
        DrawItem item;
        item.shape = r->shape;
        item.model = glm::scale(glm::translate(r->transform()->localToWorldMatrix(), r->localOffset), r->localSize);
        item.colour = r->material ? r->material->colour : r->colour;
        f.items.push_back(item);
    }
    drawBetweenSteps(f.items);
    for (const LineRenderer* line : lines_)
        for (int i = 0; i + 1 < line->positionCount(); ++i) {
            const glm::vec3 a = line->position(i), b = line->position(i + 1);
            if (glm::distance(a, b) > 1e-4f) f.items.push_back(segment(a, b, line->width, line->colour));
        }
    f.items.insert(f.items.end(), debugItems.begin(), debugItems.end());
    debugItems.clear();
    return f;
}

}  // namespace mb
