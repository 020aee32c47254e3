/*
 * Turns presses and drags on the screen into input state: a stick writes two axes, a button writes
 * a named button, a key or both. A cell's Button calls the cell by method name; the cell makes
 * itself the stick's holder, and its later drags and release count only while it still is. Every
 * stick movement ends in hold, which limits the value, writes the axes and moves the knob. The
 * builder at the end creates the objects and ties the listeners.
 */
#include "platform/touch/TouchControls.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mb {

// ---------------------------------------------------------------- stick

MB_METHODS(TouchStick, Component) {
    table.add("Release", &TouchStick::release);
}

void TouchStick::hold(glm::vec2 value) {
    // NaN or infinity counts as the centre, so neither reaches the axes or the knob's position.
    if (!std::isfinite(value.x) || !std::isfinite(value.y)) value = {0.0f, 0.0f};
    const float length = glm::length(value);
    // Shortening keeps the direction: (3, 4) has length 5 and becomes (0.6, 0.8), while (0.3, 0.4)
    // stays as it is.
    value_ = length > 1.0f ? value / length : value;
    InputState& input = Input::state();
    input.setAxis(horizontalAxis, value_.x, source);
    input.setAxis(verticalAxis, value_.y, source);
    // Canvas y grows downwards, the stick's upwards.
    if (knob) knob->anchoredPosition = glm::vec2(value_.x, -value_.y) * knobTravel;
}

void TouchStick::drag(glm::vec2 canvasPoint) {
    auto* rt = component<UiRect>();
    // The travel is the divisor below, so zero or less leaves the stick where it was. With a
    // travel of 96, a point 48 right of and 48 above the centre gives (0.5, 0.5).
    if (!rt || knobTravel <= 0.0f) return;
    const glm::vec2 offset = canvasPoint - rt->rect().center();
    hold(glm::vec2(offset.x, -offset.y) / knobTravel);
}

void TouchStick::release() {
    // With the holder cleared, further drags and the release of the cell that held the stick are
    // ignored until a cell is pressed again.
    holder_.reset();
    hold({0.0f, 0.0f});
}

void TouchStick::onDeactivate() {
    if (Engine::exists()) release();
}

MB_METHODS(TouchStickCell, Component) {
    table.add("PointerDown", &TouchStickCell::pointerDown);
    table.add("PointerUp", &TouchStickCell::pointerUp);
}

void TouchStickCell::pointerDown() {
    if (TouchStick* s = stick.get()) {
        // The new holder replaces the old one without a release in between, so the axes go
        // straight from the old value to this cell's push.
        s->setHolder(this);
        s->hold(push);
    }
}

void TouchStickCell::pointerUp() {
    // Another finger may have taken the stick since; only the holder lets it go.
    if (TouchStick* s = stick.get(); s && s->holder() == this) s->release();
}

void TouchStickCell::onPointerDrag(glm::vec2 canvasPoint) {
    if (TouchStick* s = stick.get(); s && s->holder() == this) s->drag(canvasPoint);
}

// ---------------------------------------------------------------- buttons

MB_METHODS(TouchButton, Component) {
    table.add("PointerDown", &TouchButton::pointerDown);
    table.add("PointerUp", &TouchButton::pointerUp);
}

void TouchButton::pointerDown() {
    feed(true);
}
void TouchButton::pointerUp() {
    feed(false);
}

void TouchButton::feed(bool held) {
    // Only changes are written, so a pointer release that arrives after onDeactivate has let go
    // does nothing. The name and key must stay the same while held, because the release goes to
    // whatever they hold at that moment.
    if (held == held_) return;
    held_ = held;
    InputState& input = Input::state();
    if (!buttonName.empty()) input.setButton(buttonName, held, source);
    if (key != Key::None) input.setKey(key, held);
}

void TouchButton::onDeactivate() {
    if (Engine::exists()) feed(false);
}

// ---------------------------------------------------------------- builder

namespace {

constexpr glm::vec4 kStickBase{0.10f, 0.12f, 0.17f, 0.45f};
constexpr glm::vec4 kStickKnob{0.92f, 0.94f, 1.0f, 0.75f};
constexpr glm::vec4 kJumpColour{0.22f, 0.66f, 0.32f, 0.80f};
constexpr glm::vec4 kCrouchColour{0.27f, 0.33f, 0.45f, 0.80f};

UiRect* place(SceneObject* o, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    auto* rt = o->add<UiRect>();
    rt->setAnchored(anchor, position, size);
    return rt;
}

Image* picture(const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 position,
               glm::vec2 size, glm::vec4 colour, bool hit) {
    SceneObject* o = SceneObject::create(name, &parent);
    place(o, anchor, position, size);
    auto* img = o->add<Image>();
    img->color = colour;
    img->raycastTarget = hit;
    return img;
}

TouchButton* holdButton(const std::string& name, Transform& parent, const std::string& caption,
                        glm::vec2 centre, float size, glm::vec4 colour) {
    Image* img = picture(name, parent, {1, 1}, centre, {size, size}, colour, true);
    SceneObject* o = img->sceneObject();
    auto* button = o->add<Button>();
    auto* hold = o->add<TouchButton>();
    // The strings must match the names TouchButton registers in MB_METHODS, as the listener is
    // bound by name.
    button->onPointerDown.addListener(hold, "PointerDown");
    button->onPointerUp.addListener(hold, "PointerUp");
    SceneObject* label = SceneObject::create(name + "Caption", &o->transform());
    label->add<UiRect>()->stretch();
    auto* text = label->add<Text>();
    text->text = caption;
    text->fontSize = std::min(26.0f, size * 0.2f);  // the caption fits its button
    text->bold = true;
    return hold;
}

TouchStick* buildStick(Transform& root, const TouchLayout& layout) {
    const float size = layout.stickSize;
    Image* base = picture("MoveStick", root, {0, 1}, layout.stickCentre, {size, size}, kStickBase, false);
    auto* stick = base->sceneObject()->add<TouchStick>();
    int n = layout.stickCells;
    if (n < 3 || n % 2 == 0) {
        log::warn("touch stick: {} cells per side leave no centre cell to rest on; using 5", n);
        n = 5;
    }
    const float cell = size / static_cast<float>(n);
    // For a size of 240 and 5 cells, a cell is 48 and the travel 120 - 24 = 96, the distance from
    // the middle to an outer cell's centre.
    stick->knobTravel = size * 0.5f - cell * 0.5f;

    // The cells are invisible press areas; the stick reads as its base and its knob.
    const int half = n / 2;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const glm::vec2 offset{static_cast<float>(col - half), static_cast<float>(row - half)};
            Image* area = picture(fmt::format("MoveStickCell_{}_{}", col, row), *base->transform(),
                                  {0.5f, 0.5f}, offset * cell, {cell, cell}, glm::vec4(0.0f), true);
            auto* button = area->sceneObject()->add<Button>();
            auto* part = area->sceneObject()->add<TouchStickCell>();
            part->stick = stick;
            // Outer ring a full push, each ring inward a step less; up the screen is up the stick. The
            // travel ends at the outer cells' centres, so a cell's push is what a drag to its centre
            // gives: the first move after a press shifts the stick by half a cell at most.
            part->push = glm::vec2(offset.x, -offset.y) / static_cast<float>(half);
            // With 5 cells, half is 2: the cell right of the centre pushes (0.5, 0), while a
            // corner gives (1, 1), length 1.41, and is shortened to about (0.71, 0.71).
            if (glm::length(part->push) > 1.0f) part->push = glm::normalize(part->push);
            button->onPointerDown.addListener(part, "PointerDown");
            button->onPointerUp.addListener(part, "PointerUp");
        }
    }
    // The knob takes no hits, or it would cover the cells beneath it and swallow presses near the
    // centre.
    Image* knob = picture("MoveStickKnob", *base->transform(), {0.5f, 0.5f}, {0, 0},
                          {cell * 1.6f, cell * 1.6f}, kStickKnob, false);
    stick->knob = knob->sceneObject()->component<UiRect>();
    return stick;
}

}  // namespace

// The button name and key are set after holdButton returns, which is soon enough since feed reads
// them at each press.
TouchControlsParts buildTouchControls(Transform& canvas, const TouchLayout& layout) {
    TouchControlsParts parts;
    parts.root = SceneObject::create("TouchControls", &canvas);
    parts.root->add<UiRect>()->stretch();
    Transform& root = parts.root->transform();
    parts.stick = buildStick(root, layout);
    parts.jump = holdButton("JumpButton", root, "JUMP", layout.jumpCentre, layout.buttonSize, kJumpColour);
    parts.jump->buttonName = "Jump";
    parts.crouch = holdButton("CrouchButton", root, "CROUCH", layout.crouchCentre, layout.buttonSize * 0.8f,
                              kCrouchColour);
    parts.crouch->key = Key::C;
    return parts;
}

}  // namespace mb
