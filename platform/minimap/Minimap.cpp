#include "platform/minimap/Minimap.h"

#include "engine/core/Engine.h"
#include "engine/core/SameBits.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"

#include <algorithm>
#include <cmath>

namespace mb::minimap {

MB_METHODS(MinimapView, Component) {
    table.add("ZoomIn", &MinimapView::zoomIn);
    table.add("ZoomOut", &MinimapView::zoomOut);
}
MB_METHODS(MinimapIcon, Component) {}
MB_METHODS(MinimapMarker, MinimapIcon) {}

namespace {
constexpr glm::vec2 kLabelSize{140.0f, 22.0f};  // reference pixels
constexpr float kLabelFont = 16.0f;
constexpr float kLabelGap = 8.0f;  // between the marker and its name
constexpr float kInkPerChar = 0.65f;  // a bold character's width at most, in font sizes
}  // namespace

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

void MinimapView::onFrame() {
    if (Input::getKeyDown(Key::ZoomIn)) zoomIn();
    if (Input::getKeyDown(Key::ZoomOut)) zoomOut();
}

// The corner and size may be changed by the scene after onWake; keep the camera in line.
void MinimapView::onLateFrame() {
    followFrame();
    if (Camera* cam = camera_.get()) {
        cam->rect = rect;
        cam->orthographicSize = static_cast<float>(zoom_);
    }
    placeLabels();
}

void MinimapView::followFrame() {
    const UiRect* f = frame.get();
    if (!f || !f->sceneObject()->isActiveInTree()) return;
    const glm::vec2 canvas = Engine::current().system<UISystem>().canvasSize();
    const Rect r = f->rect();
    // Canvas y grows downwards, the view's from the bottom.
    rect = {r.x / canvas.x, 1.0f - (r.y + r.height) / canvas.y, r.width / canvas.x, r.height / canvas.y};
}

std::optional<glm::vec2> MinimapView::canvasPoint(const glm::vec3& world) const {
    const UiRect* f = frame.get();
    if (!f) return std::nullopt;
    const Rect r = f->rect();
    if (r.width <= 0.0f || r.height <= 0.0f) return std::nullopt;
    // The map camera looks straight down: its right and up axes are the map's.
    const Transform& t = *transform();
    const glm::vec3 d = world - t.position();
    const float halfHeight = static_cast<float>(zoom_);
    const float halfWidth = halfHeight * r.width / r.height;
    const glm::vec2 onMap{glm::dot(d, t.right()) / halfWidth, glm::dot(d, t.up()) / halfHeight};
    if (std::abs(onMap.x) > 1.0f || std::abs(onMap.y) > 1.0f) return std::nullopt;
    return r.center() + glm::vec2(onMap.x * r.width, -onMap.y * r.height) * 0.5f;
}

void MinimapView::placeLabels() {
    UiRect* f = frame.get();
    if (!f) return;
    const Rect r = f->rect();
    std::vector<WantedLabel>& wanted = wanted_;
    wanted.clear();
    bool made = false;  // a new label, not laid out yet
    for (MinimapMarker* m : MinimapMarker::all_) {
        if (m->style.name.empty()) continue;
        SceneObject* target = m->target.get();
        if (!m->label_) {
            SceneObject* o = SceneObject::create(m->style.name + "MapLabel", f->transform());
            auto* rt = o->add<UiRect>();
            rt->setAnchored({0, 0}, {0, 0}, kLabelSize, {0.0f, 0.5f});
            auto* text = o->add<Text>();
            text->text = m->style.name;
            text->fontSize = kLabelFont;
            text->alignment = TextAlign::MiddleLeft;
            text->bold = true;
            text->color = glm::vec4(glm::vec3(m->style.colour), 1.0f);
            m->label_ = text;
            made = true;
        }
        const std::optional<glm::vec2> at = target ? canvasPoint(target->transform().position()) : std::nullopt;
        if (!at) {
            m->label_->sceneObject()->setActive(false);
            continue;
        }
        // Beside the marker on the side towards the map's centre, so names stay on the map.
        const float markerRadius = m->style.size * 0.5f / static_cast<float>(zoom_) * r.height * 0.5f;
        const bool left = at->x > r.center().x;
        const float side = (markerRadius + kLabelGap) * (left ? -1.0f : 1.0f);
        glm::vec2 p = *at - glm::vec2(r.x, r.y) + glm::vec2(side, 0);
        // A long name near the middle would still run off the map's far side: keep it inside.
        const float w = std::min(kLabelSize.x, r.width);
        p.x = left ? std::clamp(p.x, w, r.width) : std::clamp(p.x, 0.0f, r.width - w);
        // The name's own width (the text starts at the marker's side of its rect).
        const float inkWidth = std::min(w, kInkPerChar * kLabelFont * static_cast<float>(m->style.name.size()));
        const Rect ink{left ? p.x - inkWidth : p.x, p.y - kLabelSize.y * 0.5f, inkWidth, kLabelSize.y};
        wanted.push_back({m, p, ink, left});
    }
    if (!made && wanted == laidOut_) return;
    laidOut_ = wanted;
    // Names nearest the middle of the map (where the player is) are placed first. One that would
    // cover a name already placed moves up or down, just clear of it, by two lines at most; where
    // there is no room it is left out, and its marker shows alone.
    const glm::vec2 middle{r.width * 0.5f, r.height * 0.5f};
    std::stable_sort(wanted.begin(), wanted.end(), [&](const WantedLabel& a, const WantedLabel& b) {
        return glm::distance(a.at, middle) < glm::distance(b.at, middle);
    });
    auto overlaps = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    std::vector<Rect>& placed = placed_;
    placed.clear();
    for (const WantedLabel& w : wanted) {
        std::vector<float>& tops = tops_;
        tops.assign(1, w.ink.y);
        for (const Rect& o : placed) {
            tops.push_back(o.y - w.ink.height);
            tops.push_back(o.y + o.height);
        }
        std::stable_sort(tops.begin(), tops.end(),
                         [&](float a, float b) { return std::abs(a - w.ink.y) < std::abs(b - w.ink.y); });
        bool shown = false;
        for (float top : tops) {
            if (std::abs(top - w.ink.y) > 2.0f * kLabelSize.y + 1e-3f) break;
            Rect ink = w.ink;
            ink.y = top;
            if (ink.y < 0.0f || ink.y + ink.height > r.height) continue;
            if (std::any_of(placed.begin(), placed.end(), [&](const Rect& o) { return overlaps(ink, o); })) continue;
            placed.push_back(ink);
            Text* label = w.marker->label_.get();
            UiRect* rt = label->component<UiRect>();
            rt->pivot = {w.left ? 1.0f : 0.0f, 0.5f};
            label->alignment = w.left ? TextAlign::MiddleRight : TextAlign::MiddleLeft;
            rt->anchoredPosition = {w.at.x, ink.y + ink.height * 0.5f};
            shown = true;
            break;
        }
        w.marker->label_->sceneObject()->setActive(shown);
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
    if (!whileTagged.empty()) {
        const bool shown = t->hasTag(whileTagged);
        if (shown != shown_) {
            shown_ = shown;
            for (MeshRenderer* r : sceneObject()->componentsInChildren<MeshRenderer>(true)) r->setEnabled(shown);
        }
        if (!shown) return;
    }
    MinimapView* view = MinimapView::main();
    Transform& self = *transform();
    const Transform& to = t->transform();
    const glm::vec3 p = to.position();
    const float y = view ? view->transform()->position().y - view->iconDepth : self.position().y;
    const glm::vec3 at{p.x, y, p.z};
    const Transform* parent = self.parent();
    const ObjectId parentId = parent ? parent->sceneObject()->id() : ObjectId{};
    const uint64_t parentRevision = parent ? parent->worldRevision() : 0;
    const bool untouched = placed_.parent == parentId &&
                           placed_.parentRevision == parentRevision &&
                           sameBits(self.localPosition(), placed_.ownPosition) &&
                           sameBits(self.localRotation(), placed_.ownRotation);
    if (!untouched || !sameBits(at, placed_.at)) self.setPosition(at);
    bool turned = false;
    glm::quat heading{1.0f, 0.0f, 0.0f, 0.0f};
    if (followHeading) {
        heading = to.rotation();
        turned = true;
        if (!untouched || !placed_.turned || !sameBits(heading, placed_.heading))
            self.setRotation(euler(0.0f, to.eulerAngles().y, 0.0f));
    }
    placed_ = {at, turned, heading, parentId, parentRevision, self.localPosition(), self.localRotation()};
}

void MinimapMarker::onActivate() {
    all_.push_back(this);
    if (label_) label_->sceneObject()->setActive(true);
}

void MinimapMarker::onDeactivate() {
    std::erase(all_, this);
    if (label_) label_->sceneObject()->setActive(false);
}

void MinimapMarker::onDestroy() {
    if (label_) Object::destroy(label_->sceneObject());
}

namespace {

void piece(SceneObject& marker, const char* name, glm::vec3 offset, glm::vec2 size, float turn, glm::vec4 colour) {
    SceneObject* o = marker.scene()->createObject(marker.name + name, &marker.transform());
    o->transform().setLocalPosition(offset);
    o->transform().setLocalRotation(euler(0.0f, turn, 0.0f));
    auto* r = o->add<MeshRenderer>();
    r->shape = PrimitiveShape::Box;
    r->localSize = {size.x, 0.2f, size.y};
    r->colour = colour;
}

}  // namespace

SceneObject* addMarker(SceneObject& target, const MarkerStyle& style) {
    // Under its target, so it shows, hides and goes with it (a level's group, an enemy).
    SceneObject* marker = target.scene()->createObject(target.name + "Marker", &target.transform());
    const float s = style.size;
    switch (style.shape) {
        case MarkerShape::Square:
            piece(*marker, "Square", {0, 0, 0}, {s, s}, 0.0f, style.colour);
            break;
        case MarkerShape::Diamond:
            piece(*marker, "Diamond", {0, 0, 0}, {s * 0.72f, s * 0.72f}, 45.0f, style.colour);
            break;
        case MarkerShape::Arrow:
            // A square on its corner for the head and a shaft behind it: it reads as pointing ahead.
            piece(*marker, "Head", {0, 0, s * 0.12f}, {s * 0.6f, s * 0.6f}, 45.0f, style.colour);
            piece(*marker, "Shaft", {0, 0, -s * 0.25f}, {s * 0.3f, s * 0.5f}, 0.0f, style.colour);
            break;
    }
    marker->add<MinimapMarker>([&](MinimapMarker& m) {
        m.target = &target;
        m.style = style;
        m.followHeading = style.shape == MarkerShape::Arrow;
    });
    return marker;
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
