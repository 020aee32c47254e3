/*
 * Lays out the UI trees, turns them into draw items and routes pointer and focus input to buttons.
 * One top-down walk over the canvases feeds both gather() and hitItems(), so hit testing can read
 * the same order backwards to find what is on top. The top panel decides which buttons can take
 * the focus and which one back() presses. Handlers may hide or destroy UI while they run, so state
 * needed after them is held through Ref or settled beforehand.
 */
#include "engine/ui/UI.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace mb {

MB_METHODS(Canvas, Component) {}
MB_METHODS(UiRect, Component) {}
MB_METHODS(Graphic, Component) {}
MB_METHODS(Text, Graphic) {}
MB_METHODS(Image, Graphic) {}
MB_METHODS(Button, Component) {}
MB_METHODS(UiPanel, Component) {}

// ---------------------------------------------------------------- layout

namespace {
glm::vec2 currentCanvasSize() {
    const UISystem* ui = Engine::exists() ? Engine::current().findSystem<UISystem>() : nullptr;
    return ui ? ui->canvasSize() : kReferenceResolution;
}
}  // namespace

Rect UiRect::rect() const {
    const glm::vec2 canvas = currentCanvasSize();
    Rect parentRect{0, 0, canvas.x, canvas.y};
    if (SceneObject* o = sceneObject(); o && !o->component<Canvas>()) {
        // Climbs past parents that have no UiRect. The rect is looked for before the canvas, so a
        // canvas object with a UiRect of its own still counts as the parent; without one the whole
        // canvas is used.
        for (Transform* p = o->transform().parent(); p; p = p->parent()) {
            if (auto* prt = p->sceneObject()->component<UiRect>()) {
                parentRect = prt->rect();
                break;
            }
            if (p->sceneObject()->component<Canvas>()) break;
        }
    }
    return rectWithin(parentRect);
}

// The anchors pick a box inside the parent, sizeDelta is added to that box's size, and the pivot
// is the point of the rect that anchoredPosition moves. In an 800x600 parent with anchors and
// pivot at 0.5, sizeDelta (200, 100) and anchoredPosition (0, 50), the box is the point (400,
// 300), the pivot lands on (400, 350) and the rect is {300, 300, 200, 100}.
Rect UiRect::rectWithin(const Rect& parentRect) const {
    const glm::vec2 pMin{parentRect.x, parentRect.y};
    const glm::vec2 pSize{parentRect.width, parentRect.height};
    const glm::vec2 boxMin = pMin + anchorMin * pSize;
    const glm::vec2 boxMax = pMin + anchorMax * pSize;
    const glm::vec2 size = (boxMax - boxMin) + sizeDelta;
    const glm::vec2 pivotPos = boxMin + (boxMax - boxMin) * pivot + anchoredPosition;
    const glm::vec2 min = pivotPos - pivot * size;
    return {min.x, min.y, size.x, size.y};
}

void UiRect::setAnchored(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivotAt) {
    anchorMin = anchorMax = anchor;
    pivot = pivotAt;
    anchoredPosition = position;
    sizeDelta = size;
}

// Insets of (10, 20) and (30, 40) give sizeDelta (-40, -60) and anchoredPosition (-10, -10); in an
// 800x600 parent rectWithin() then returns {10, 20, 760, 540}. The shift makes up for unequal
// insets, as the pivot is in the middle.
void UiRect::stretch(glm::vec2 insetMin, glm::vec2 insetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    sizeDelta = -(insetMin + insetMax);
    anchoredPosition = (insetMin - insetMax) * 0.5f;
}

// NaN would pass through clamp unchanged, so anything not finite becomes 0, plus infinity
// included.
void Image::setFillAmount(float f) { fillAmount_ = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; }

// ---------------------------------------------------------------- events

void UIEvent::addListener(Component* target, std::string method, MethodArg arg) {
    if (!target) {
        log::error("a button handler '{}' was bound to no object", method);
        return;
    }
    if (!target->methods().find(method)) {
        log::error("a button is bound to '{}.{}', which does not exist", target->typeName(), method);
        return;
    }
    listeners_.push_back({Ref<Component>(target), std::move(method), std::move(arg), {}});
}

// Runs the handlers at once, in the order they were added. A function wins over a named method,
// and a listener whose target is gone is skipped.
void UIEvent::callLater() const {
    const auto listeners = listeners_;  // a handler may rebind or destroy this button
    for (const Listener& l : listeners) {
        if (l.fn) {
            l.fn();
        } else if (Component* t = l.target.get()) {
            t->callByName(l.method, l.arg);
        }
    }
}

void Button::pointerDown() {
    if (!interactable || !isLive()) return;
    // Set before the handlers run, so that if one hides the button, onDeactivate() releases it.
    pressed_ = true;
    onPointerDown.callLater();
}

void Button::pointerUp(bool overButton) {
    if (!pressed_) return;
    pressed_ = false;
    // The release handler may destroy this button, so self is tested before any member is read
    // again. It may also hide or disable it, which cancels the click.
    Ref<Button> self(this);
    onPointerUp.callLater();
    if (self && overButton && interactable && isLive()) onClick.callLater();
}

void Button::onDeactivate() {
    // A button hidden while held lets go, so its release handler still runs once.
    if (pressed_) {
        // Cleared first, so a pointerUp() that comes later does nothing. No click is sent.
        pressed_ = false;
        onPointerUp.callLater();
    }
}

// ---------------------------------------------------------------- drawing and routing

namespace {

// The parts of one UI object, found in one pass over its components (each the first of its type,
// as component<T>() finds it).
struct UiParts {
    const UiRect* rect = nullptr;
    bool canvas = false;
    const Button* button = nullptr;
    const UiPanel* panel = nullptr;
    const Image* image = nullptr;
    const Text* text = nullptr;
};

template <class T>
void keepFirst(const T*& slot, const Component& c) {
    if (!slot) slot = componentAs<T>(&c);
}

void note(UiParts& p, const Component& c) {
    keepFirst(p.rect, c);
    if (!p.canvas) p.canvas = componentAs<Canvas>(&c) != nullptr;
    keepFirst(p.button, c);
    keepFirst(p.panel, c);
    keepFirst(p.image, c);
    keepFirst(p.text, c);
}

UiParts partsOf(const SceneObject& o) {
    UiParts p;
    o.forEachComponent([&](const Component& c) { note(p, c); });
    return p;
}

// Walks a canvas top-down, laying each rect out in its parent's once (UiRect::rect() asks every
// rect above it again) and handing the button and panel above down instead of looking up for them.
struct UiWalk {
    Rect canvas;
    template <class F>
    void visit(const SceneObject& o, const Rect& inherited, const Button* button, const UiPanel* panel,
               F& shown, const SceneObject* root) const {
        if (!o.isActiveInTree()) return;
        const UiParts p = partsOf(o);
        if (p.canvas && &o != root) return;  // a canvas inside a canvas is walked as a canvas of its own
        // The nearest button or panel wins for this object and those below it, which is how a
        // label inside a button presses that button.
        if (p.button) button = p.button;
        if (p.panel) panel = p.panel;
        const Rect& base = p.canvas ? canvas : inherited;
        Rect below = base;
        if (p.rect) {
            below = p.rect->rectWithin(base);
            // Before the children, so they come later in the list and lie over their parent.
            shown(p, below, button, panel);
        }
        for (const Transform* child : o.transform().children())
            visit(*child->sceneObject(), below, button, panel, shown, root);
    }
};

}  // namespace

template <class F>
void UISystem::walk(F&& shown) const {
    // A sorted copy; canvases with equal sortingOrder keep the order in which they were activated.
    std::vector<Canvas*> canvases = canvases_;
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    const glm::vec2 size = currentCanvasSize();
    const UiWalk w{{0, 0, size.x, size.y}};
    for (Canvas* c : canvases) {
        const SceneObject& root = *c->sceneObject();
        // A nested canvas is skipped by the outer one's walk, so the button and panel above it are
        // looked up here instead of being handed down.
        w.visit(root, w.canvas, root.componentInParent<Button>(), root.componentInParent<UiPanel>(), shown, &root);
    }
}

void Canvas::onActivate() { Engine::current().system<UISystem>().canvases_.push_back(this); }
void Canvas::onDeactivate() { std::erase(Engine::current().system<UISystem>().canvases_, this); }

std::vector<UIDrawItem> UISystem::gather() const {
    std::vector<UIDrawItem> out;
    const Button* focus = focus_.get();
    walk([&](const UiParts& p, const Rect& r, const Button* button, const UiPanel*) {
        // The image goes before the text of the same object, so the text lies over it; hitItems()
        // must keep the same order.
        if (const Image* img = p.image; img && img->enabled()) {
            UIDrawItem item;
            item.kind = UIDrawItem::Kind::Image;
            item.rect = r;
            const Sprite* s = img->activeSprite();
            item.colour = img->color * (s ? s->colour : glm::vec4(1.0f));
            item.fill = img->type == Image::Type::Filled ? img->fillAmount() : 1.0f;
            if (s) item.text = s->glyph;
            // The size for the sprite's glyph: a 100x40 rect gives 24.
            item.fontSize = std::min(r.height, r.width) * 0.6f;
            item.button = button;
            item.pressed = button && button->pressed();
            item.focused = button && button == focus;
            item.graphic = img;
            out.push_back(std::move(item));
        }
        if (const Text* txt = p.text; txt && txt->enabled()) {
            UIDrawItem item;
            item.kind = UIDrawItem::Kind::Text;
            item.rect = r;
            item.colour = txt->color;
            item.text = txt->text;
            item.fontSize = txt->fontSize;
            item.alignment = txt->alignment;
            item.button = button;
            item.pressed = button && button->pressed();
            item.graphic = txt;
            out.push_back(std::move(item));
        }
    });
    gatherOverlay(out);
    return out;
}

// The graphics of gather() without the texts copied: the overlay has no graphic, so it never
// takes the pointer and is left out.
std::vector<UISystem::HitItem> UISystem::hitItems() const {
    std::vector<HitItem> out;
    walk([&](const UiParts& p, const Rect& r, const Button* button, const UiPanel* panel) {
        if (p.image && p.image->enabled()) out.push_back({r, p.image, button, panel});
        if (p.text && p.text->enabled()) out.push_back({r, p.text, button, panel});
    });
    return out;
}

namespace {
constexpr float kNoticeHeight = 44.0f, kNoticeGap = 8.0f, kNoticeBottom = 24.0f, kNoticeFont = 24.0f;
constexpr glm::vec4 kNoticeBack{0.05f, 0.06f, 0.09f, 0.88f};
double realNow() { return Engine::exists() ? Engine::current().time().realTime : 0.0; }
}  // namespace

// A negative time counts as 0, and such a notice is gone at the next look, since notices() removes
// those with until <= now.
void UISystem::notify(std::string text, float seconds) {
    log::info("notice: {}", text);
    notices_.push_back({std::move(text), realNow() + std::max(seconds, 0.0f)});
}

std::vector<std::string> UISystem::notices() const {
    const double now = realNow();
    std::erase_if(notices_, [&](const Notice& n) { return n.until <= now; });
    std::vector<std::string> out;
    for (const Notice& n : notices_) out.push_back(n.text);
    return out;
}

// Notices and the status line: no graphic, so they never take the pointer.
void UISystem::gatherOverlay(std::vector<UIDrawItem>& out) const {
    const std::vector<std::string> shown = notices();
    // Works upwards from the newest notice. On a canvas 1080 high the newest has y = 1012 (1080 -
    // 24 - 44) and the one before it 960, as the rows are 52 apart.
    float bottom = canvasSize_.y - kNoticeBottom;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        // Estimated from the text's length in bytes: 20 give a width of 300. Long texts stop 20
        // short of either side of the canvas.
        const float width = std::min(canvasSize_.x - 40.0f, 40.0f + 13.0f * static_cast<float>(it->size()));
        const Rect r{(canvasSize_.x - width) * 0.5f, bottom - kNoticeHeight, width, kNoticeHeight};
        UIDrawItem back;
        back.kind = UIDrawItem::Kind::Image;
        back.rect = r;
        back.colour = kNoticeBack;
        back.fontSize = 0.0f;
        out.push_back(back);
        UIDrawItem text;
        text.kind = UIDrawItem::Kind::Text;
        text.rect = r;
        text.text = *it;
        text.fontSize = kNoticeFont;
        out.push_back(text);
        bottom -= kNoticeHeight + kNoticeGap;
    }
    if (!statusLine.empty()) {
        UIDrawItem line;
        line.kind = UIDrawItem::Kind::Text;
        line.rect = {4.0f, 0.0f, 600.0f, 20.0f};
        line.text = statusLine;
        line.fontSize = 16.0f;
        line.alignment = TextAlign::UpperLeft;
        line.colour = {1.0f, 1.0f, 0.4f, 1.0f};
        out.push_back(line);
    }
}

// Returns null both when nothing is hit and when the graphic hit belongs to no button or to a
// disabled one; such a graphic still blocks what is under it. Graphics with raycastTarget off are
// looked through.
Button* UISystem::hitTest(const std::vector<HitItem>& items, glm::vec2 point) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->graphic->raycastTarget || !it->rect.contains(point)) continue;
        // The topmost graphic takes the pointer: a panel over a button blocks it.
        Button* b = const_cast<Button*>(it->button);
        return b && b->interactable ? b : nullptr;
    }
    return nullptr;
}

Button* UISystem::hitTest(glm::vec2 point) const { return hitTest(hitItems(), point); }

// A button with an image and a label appears in items more than once but is listed once, at its
// first place in drawing order.
std::vector<Button*> UISystem::buttons(const std::vector<HitItem>& items) {
    std::vector<Button*> out;
    for (const HitItem& item : items)
        if (item.button && item.button->interactable &&
            std::find(out.begin(), out.end(), item.button) == out.end())
            out.push_back(const_cast<Button*>(item.button));
    return out;
}

std::vector<Button*> UISystem::buttons() const { return buttons(hitItems()); }

namespace {
void report(InputEvent e) { Engine::current().reportInput(std::move(e)); }
}  // namespace

void UISystem::pointerDown(int pointer, glm::vec2 point) {
    report({.kind = InputEvent::Kind::PointerDown, .code = pointer, .x = point.x, .y = point.y});
    std::erase_if(presses_, [&](const Press& p) { return p.pointer == pointer; });
    if (Button* b = hitTest(point)) {
        presses_.push_back({pointer, Ref<Button>(b)});
        b->pointerDown();
    }
}

void UISystem::pointerUp(int pointer, glm::vec2 point) {
    report({.kind = InputEvent::Kind::PointerUp, .code = pointer, .x = point.x, .y = point.y});
    auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.pointer == pointer; });
    if (it == presses_.end()) return;
    // Copied and erased before the handlers run, since they may cause changes to presses_ that
    // leave the iterator dangling.
    Ref<Button> b = it->button;
    presses_.erase(it);
    if (!b) return;
    // Tests the button's own rect and not what lies on top, so something that came to cover it
    // while held does not stop the click. A button without a UiRect gets no click this way.
    const bool over = b->sceneObject()->component<UiRect>() &&
                      b->sceneObject()->component<UiRect>()->rect().contains(point);
    b->pointerUp(over);
}

void UISystem::pointerMove(int pointer, glm::vec2 point) {
    report({.kind = InputEvent::Kind::PointerMove, .code = pointer, .x = point.x, .y = point.y});
    auto it =
        std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.pointer == pointer; });
    // Drags go to the button this pointer pressed, even when the point has left its rect.
    if (it == presses_.end()) return;
    // A button let go of meanwhile (hidden, or released by another pointer) is no longer held by this one.
    Button* b = it->button.get();
    if (!b || !b->pressed() || !b->isLive()) return;
    std::vector<Ref<Component>> handlers;
    for (Component* c : b->sceneObject()->componentsOf<Component>())
        if (dynamic_cast<PointerDragHandler*>(c)) handlers.emplace_back(c);
    // A handler may hide or destroy its neighbours, so each is checked again just before its turn.
    for (const Ref<Component>& r : handlers)
        if (Component* c = r.get(); c && c->isLive())
            dynamic_cast<PointerDragHandler*>(c)->onPointerDrag(point);
}

// Found through graphics, so a panel with none enabled is passed over. Graphics outside any panel
// do not hide the panels below them.
UiPanel* UISystem::topPanel(const std::vector<HitItem>& items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->panel && it->panel->enabled()) return const_cast<UiPanel*>(it->panel);
    return nullptr;
}

UiPanel* UISystem::topPanel() const { return topPanel(hitItems()); }

namespace {
bool isUnder(const SceneObject& o, const SceneObject& root) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (t->sceneObject() == &root) return true;
    return false;
}
}  // namespace

// With a panel on top, only buttons under it qualify. The hit test at the centre limits the focus
// to buttons a pointer could press there; the result is in drawing order, which stepFocus()
// follows.
std::vector<Button*> UISystem::focusable() const {
    const std::vector<HitItem> items = hitItems();  // once: nothing changes while we look
    const UiPanel* panel = topPanel(items);
    std::vector<Button*> out;
    for (Button* b : buttons(items)) {
        if (panel && !isUnder(*b->sceneObject(), *panel->sceneObject())) continue;
        const UiRect* rt = b->component<UiRect>();
        if (!rt || hitTest(items, rt->rect().center()) != b) continue;  // covered, or drawn off its own rect
        out.push_back(b);
    }
    return out;
}

void UISystem::followPanel() const {
    UiPanel* panel = topPanel();
    // Leaves the focus alone while the top panel is the same, so a focus the player has moved
    // stays put. panelSeen_ tells the first call apart from having seen no panel, as focusPanel_
    // is null in both cases.
    if (panelSeen_ && panel == focusPanel_.get()) return;
    panelSeen_ = true;
    focusPanel_ = panel;
    Button* main = panel ? panel->mainButton.get() : nullptr;
    if (main && main->isLive() && main->interactable)
        focus_ = main;
    else
        focus_.reset();
}

Button* UISystem::focused() const {
    followPanel();
    Button* f = focus_.get();
    return f && f->isLive() ? f : nullptr;
}

void UISystem::moveFocus(int step) {
    report({.kind = InputEvent::Kind::FocusMove, .code = step});
    // submitDown() calls stepFocus() directly, so a submit is not also reported as a FocusMove.
    stepFocus(step);
}

void UISystem::stepFocus(int step) {
    followPanel();
    std::vector<Button*> all = focusable();
    if (all.empty()) {
        focus_.reset();
        return;
    }
    auto it = std::find(all.begin(), all.end(), focus_.get());
    // With no focus, a step of 1 goes from -1 to 0, the first button, and a step of -1 goes from 0
    // to -1, which wraps to the last.
    int index = it == all.end() ? (step >= 0 ? -1 : 0) : static_cast<int>(it - all.begin());
    const int n = static_cast<int>(all.size());
    // In C++ % keeps the sign, hence the second one: with n = 3, -1 gives (-1 + 3) % 3 = 2, and 3
    // gives 0.
    index = ((index + step) % n + n) % n;
    focus_ = all[static_cast<size_t>(index)];
}

void UISystem::submitDown() {
    report({.kind = InputEvent::Kind::SubmitDown});
    // With nothing focused, the first focusable button takes the focus and is pressed by the same
    // submit.
    if (!focused()) stepFocus(1);
    // submitHeld_ keeps a repeated submitDown() from pressing again before submitUp().
    if (Button* f = focused(); f && !submitHeld_) {
        submitHeld_ = true;
        f->pointerDown();
    }
}

void UISystem::submitUp() {
    report({.kind = InputEvent::Kind::SubmitUp});
    if (!submitHeld_) return;
    submitHeld_ = false;
    // There is no pointer that could have slid off, so the release counts as over the button.
    if (focus_) focus_->pointerUp(true);
}

bool UISystem::back() {
    report({.kind = InputEvent::Kind::Back});
    UiPanel* panel = topPanel();
    Button* b = panel ? panel->backButton.get() : nullptr;
    // False tells the caller that nothing was pressed. Only the top panel is asked; one below it
    // gets no turn.
    if (!b || !b->isLive() || !b->interactable) return false;
    b->click();
    return true;
}

Button* UISystem::findButton(std::string_view objectName) const {
    for (Button* b : Engine::current().findAll<Button>())
        if (b->name() == objectName) return b;
    return nullptr;
}

void UISystem::setCanvasSize(glm::vec2 size) {
    // An unusable size leaves the old one in place and is not reported.
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || size.x <= 0 || size.y <= 0) return;
    if (size == canvasSize_) return;  // the program sets it every frame; only a change is news
    report({.kind = InputEvent::Kind::CanvasSize, .x = size.x, .y = size.y});
    canvasSize_ = size;
}

CanvasScale CanvasScale::forWindow(glm::vec2 windowSize) {
    CanvasScale s;
    if (windowSize.x <= 0 || windowSize.y <= 0) return s;
    // The smaller ratio wins, so the canvas is at least the reference size on both axes. A window
    // twice as wide as the reference and equally high gets scale 1 and a canvas twice as wide.
    s.scale = std::min(windowSize.x / kReferenceResolution.x, windowSize.y / kReferenceResolution.y);
    s.canvasSize = windowSize / s.scale;
    return s;
}

}  // namespace mb
