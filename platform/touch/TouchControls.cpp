#include "platform/touch/TouchControls.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mb {

// ---------------------------------------------------------------- stick

MB_METHODS(TouchStick, Component) {
    table.add("Release", &TouchStick::Release);
}

void TouchStick::Hold(glm::vec2 value) {
    if (!std::isfinite(value.x) || !std::isfinite(value.y)) value = {0.0f, 0.0f};
    const float length = glm::length(value);
    value_ = length > 1.0f ? value / length : value;
    InputState& input = Input::state();
    input.setAxis(horizontalAxis, value_.x, source);
    input.setAxis(verticalAxis, value_.y, source);
    // Canvas y grows downwards, the stick's upwards.
    if (knob) knob->anchoredPosition = glm::vec2(value_.x, -value_.y) * knobTravel;
}

void TouchStick::Drag(glm::vec2 canvasPoint) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || knobTravel <= 0.0f) return;
    const glm::vec2 offset = canvasPoint - rt->rect().center();
    Hold(glm::vec2(offset.x, -offset.y) / knobTravel);
}

void TouchStick::Release() {
    holder_.reset();
    Hold({0.0f, 0.0f});
}

void TouchStick::OnDisable() {
    if (Engine::exists()) Release();
}

MB_METHODS(TouchStickCell, Component) {
    table.add("PointerDown", &TouchStickCell::PointerDown);
    table.add("PointerUp", &TouchStickCell::PointerUp);
}

void TouchStickCell::PointerDown() {
    if (TouchStick* s = stick.get()) {
        s->setHolder(this);
        s->Hold(push);
    }
}

void TouchStickCell::PointerUp() {
    // Another finger may have taken the stick since; only the holder lets it go.
    if (TouchStick* s = stick.get(); s && s->holder() == this) s->Release();
}

void TouchStickCell::OnPointerDrag(glm::vec2 canvasPoint) {
    if (TouchStick* s = stick.get(); s && s->holder() == this) s->Drag(canvasPoint);
}

// ---------------------------------------------------------------- buttons

MB_METHODS(TouchButton, Component) {
    table.add("PointerDown", &TouchButton::PointerDown);
    table.add("PointerUp", &TouchButton::PointerUp);
}

void TouchButton::PointerDown() {
    feed(true);
}
void TouchButton::PointerUp() {
    feed(false);
}

void TouchButton::feed(bool held) {
    if (held == held_) return;
    held_ = held;
    InputState& input = Input::state();
    if (!buttonName.empty()) input.setButton(buttonName, held, source);
    if (key != KeyCode::None) input.setKey(key, held);
}

void TouchButton::OnDisable() {
    if (Engine::exists()) feed(false);
}

// ---------------------------------------------------------------- builder

namespace {

constexpr glm::vec4 kStickBase{0.10f, 0.12f, 0.17f, 0.45f};
constexpr glm::vec4 kStickKnob{0.92f, 0.94f, 1.0f, 0.75f};
constexpr glm::vec4 kJumpColour{0.22f, 0.66f, 0.32f, 0.80f};
constexpr glm::vec4 kCrouchColour{0.27f, 0.33f, 0.45f, 0.80f};

RectTransform* place(GameObject* o, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->setAnchored(anchor, position, size);
    return rt;
}

Image* picture(const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 position,
               glm::vec2 size, glm::vec4 colour, bool hit) {
    GameObject* o = GameObject::Create(name, &parent);
    place(o, anchor, position, size);
    auto* img = o->AddComponent<Image>();
    img->color = colour;
    img->raycastTarget = hit;
    return img;
}

TouchButton* holdButton(const std::string& name, Transform& parent, const std::string& caption,
                        glm::vec2 centre, float size, glm::vec4 colour) {
    Image* img = picture(name, parent, {1, 1}, centre, {size, size}, colour, true);
    GameObject* o = img->gameObject();
    auto* button = o->AddComponent<Button>();
    auto* hold = o->AddComponent<TouchButton>();
    button->onPointerDown.AddListener(hold, "PointerDown");
    button->onPointerUp.AddListener(hold, "PointerUp");
    GameObject* label = GameObject::Create(name + "Caption", &o->transform());
    label->AddComponent<RectTransform>()->stretch();
    auto* text = label->AddComponent<Text>();
    text->text = caption;
    text->fontSize = std::min(26.0f, size * 0.2f);  // the caption fits its button
    text->bold = true;
    return hold;
}

TouchStick* buildStick(Transform& root, const TouchLayout& layout) {
    const float size = layout.stickSize;
    Image* base = picture("MoveStick", root, {0, 1}, layout.stickCentre, {size, size}, kStickBase, false);
    auto* stick = base->gameObject()->AddComponent<TouchStick>();
    int n = layout.stickCells;
    if (n < 3 || n % 2 == 0) {
        Debug::LogWarning("touch stick: {} cells per side leave no centre cell to rest on; using 5", n);
        n = 5;
    }
    const float cell = size / static_cast<float>(n);
    stick->knobTravel = size * 0.5f - cell * 0.5f;

    // The cells are invisible press areas; the stick reads as its base and its knob.
    const int half = n / 2;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const glm::vec2 offset{static_cast<float>(col - half), static_cast<float>(row - half)};
            Image* area = picture(fmt::format("MoveStickCell_{}_{}", col, row), *base->transform(),
                                  {0.5f, 0.5f}, offset * cell, {cell, cell}, glm::vec4(0.0f), true);
            auto* button = area->gameObject()->AddComponent<Button>();
            auto* part = area->gameObject()->AddComponent<TouchStickCell>();
            part->stick = stick;
            // Outer ring a full push, each ring inward a step less; up the screen is up the stick. The
            // travel ends at the outer cells' centres, so a cell's push is what a drag to its centre
            // gives: the first move after a press shifts the stick by half a cell at most.
            part->push = glm::vec2(offset.x, -offset.y) / static_cast<float>(half);
            if (glm::length(part->push) > 1.0f) part->push = glm::normalize(part->push);
            button->onPointerDown.AddListener(part, "PointerDown");
            button->onPointerUp.AddListener(part, "PointerUp");
        }
    }
    Image* knob = picture("MoveStickKnob", *base->transform(), {0.5f, 0.5f}, {0, 0},
                          {cell * 1.6f, cell * 1.6f}, kStickKnob, false);
    stick->knob = knob->gameObject()->GetComponent<RectTransform>();
    return stick;
}

}  // namespace

TouchControlsParts buildTouchControls(Transform& canvas, const TouchLayout& layout) {
    TouchControlsParts parts;
    parts.root = GameObject::Create("TouchControls", &canvas);
    parts.root->AddComponent<RectTransform>()->stretch();
    Transform& root = parts.root->transform();
    parts.stick = buildStick(root, layout);
    parts.jump = holdButton("JumpButton", root, "JUMP", layout.jumpCentre, layout.buttonSize, kJumpColour);
    parts.jump->buttonName = "Jump";
    parts.crouch = holdButton("CrouchButton", root, "CROUCH", layout.crouchCentre, layout.buttonSize * 0.8f,
                              kCrouchColour);
    parts.crouch->key = KeyCode::C;
    return parts;
}

}  // namespace mb
