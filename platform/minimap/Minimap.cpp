#include "platform/minimap/Minimap.h"

#include "engine/core/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>

namespace mb::minimap {

MB_METHODS(MinimapView, Component) {
    table.add("ZoomIn", &MinimapView::ZoomIn);
    table.add("ZoomOut", &MinimapView::ZoomOut);
}
MB_METHODS(MinimapIcon, Component) {}

void MinimapView::Awake() {
    Camera* cam = GetComponent<Camera>();
    if (!cam) cam = gameObject()->AddComponent<Camera>();
    camera_ = cam;
    zoom_ = std::clamp(PlayerPrefs::GetInt(kZoomKey, defaultZoom), minZoom, maxZoom);
    apply();
}

void MinimapView::apply() {
    Camera* cam = camera_.get();
    if (!cam) return;
    cam->orthographic = true;
    cam->orthographicSize = static_cast<float>(zoom_);
    cam->rect = rect;
    cam->depth = std::max(cam->depth, 1);  // over the main view
    cam->nearClipPlane = 0.5f;
    // Deep enough to reach the ground from the camera's height.
    cam->farClipPlane = std::max(cam->farClipPlane, transform()->position().y + 50.0f);
}

void MinimapView::setZoom(int metres) {
    zoom_ = std::clamp(metres, minZoom, maxZoom);
    PlayerPrefs::SetInt(kZoomKey, zoom_);
    apply();
}

void MinimapView::ZoomIn() {
    setZoom(zoom_ - zoomStep);
}
void MinimapView::ZoomOut() {
    setZoom(zoom_ + zoomStep);
}

// The corner and size may be changed by the scene after Awake; keep the camera in line.
void MinimapView::LateUpdate() {
    if (Camera* cam = camera_.get()) {
        cam->rect = rect;
        cam->orthographicSize = static_cast<float>(zoom_);
    }
}

void MinimapView::OnEnable() {
    current_ = this;
}

void MinimapView::OnDisable() {
    if (current_.get() == this) current_.reset();
}

void MinimapIcon::LateUpdate() {
    GameObject* t = target.get();
    if (!t) return;
    MinimapView* view = MinimapView::main();
    Transform& self = *transform();
    const glm::vec3 p = t->transform().position();
    const float y = view ? view->transform()->position().y - view->iconDepth : self.position().y;
    self.setPosition({p.x, y, p.z});
    if (followHeading) self.setRotation(Euler(0.0f, t->transform().eulerAngles().y, 0.0f));
}

GameObject* addIcon(GameObject& target, glm::vec2 size, glm::vec4 colour) {
    GameObject* icon = target.scene()->CreateGameObject(target.name + "Icon");
    icon->AddComponent<MinimapIcon>([&](MinimapIcon& i) { i.target = &target; });
    auto* r = icon->AddComponent<MeshRenderer>();
    r->shape = PrimitiveShape::Box;
    r->localSize = {size.x, 0.2f, size.y};
    r->colour = colour;
    return icon;
}

}  // namespace mb::minimap
