#include "platform/minimap/Minimap.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Prefs.h"

#include <algorithm>

namespace mb::minimap {

MB_METHODS(MinimapView, Component) {
    table.add("ZoomIn", &MinimapView::zoomIn);
    table.add("ZoomOut", &MinimapView::zoomOut);
}
MB_METHODS(MinimapIcon, Component) {}

void MinimapView::onWake() {
    Camera* cam = component<Camera>();
    if (!cam) cam = sceneObject()->add<Camera>();
    camera_ = cam;
    zoom_ = std::clamp(Prefs::getInt(kZoomKey, defaultZoom), minZoom, maxZoom);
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
    Prefs::setInt(kZoomKey, zoom_);
    apply();
}

void MinimapView::zoomIn() {
    setZoom(zoom_ - zoomStep);
}
void MinimapView::zoomOut() {
    setZoom(zoom_ + zoomStep);
}

// The corner and size may be changed by the scene after onWake; keep the camera in line.
void MinimapView::onLateFrame() {
    if (Camera* cam = camera_.get()) {
        cam->rect = rect;
        cam->orthographicSize = static_cast<float>(zoom_);
    }
}

void MinimapView::onActivate() {
    current_ = this;
}

void MinimapView::onDeactivate() {
    if (current_.get() == this) current_.reset();
}

void MinimapIcon::onLateFrame() {
    SceneObject* t = target.get();
    if (!t) return;
    MinimapView* view = MinimapView::main();
    Transform& self = *transform();
    const glm::vec3 p = t->transform().position();
    const float y = view ? view->transform()->position().y - view->iconDepth : self.position().y;
    self.setPosition({p.x, y, p.z});
    if (followHeading) self.setRotation(euler(0.0f, t->transform().eulerAngles().y, 0.0f));
}

SceneObject* addIcon(SceneObject& target, glm::vec2 size, glm::vec4 colour) {
    SceneObject* icon = target.scene()->createObject(target.name + "Icon");
    icon->add<MinimapIcon>([&](MinimapIcon& i) { i.target = &target; });
    auto* r = icon->add<MeshRenderer>();
    r->shape = PrimitiveShape::Box;
    r->localSize = {size.x, 0.2f, size.y};
    r->colour = colour;
    return icon;
}

}  // namespace mb::minimap
