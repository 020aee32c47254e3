/*
 * Records the built values of the camera rig and the controls once at start, then writes each live
 * value as the built value times a setting. Each frame compares the settings' revision with the
 * one last applied and rewrites everything when they differ.
 */
#include "game/play/ApplyPlaySettings.h"

#include "game/common/PlaySettings.h"

namespace mb::game {

MB_METHODS(ApplyPlaySettings, Component) {}

void ApplyPlaySettings::onStart() {
    if (rig) turnSpeed_ = rig->turnSpeed;
    if (controls) {
        // The controls' root is stretched over the canvas and keeps its own rect.
        for (UiRect* r : controls->componentsInChildren<UiRect>(true))
            if (r->sceneObject() != controls.get()) rects_.push_back({r, r->anchoredPosition, r->sizeDelta});
        for (Text* t : controls->componentsInChildren<Text>(true)) texts_.push_back({t, t->fontSize});
        for (Graphic* g : controls->componentsInChildren<Graphic>(true)) graphics_.push_back({g, g->color.a});
        for (TouchStick* s : controls->componentsInChildren<TouchStick>(true)) sticks_.push_back({s, s->knobTravel});
    }
    // Must follow the recording above, because apply() overwrites the very fields that were
    // recorded.
    apply();
}

void ApplyPlaySettings::onFrame() {
    if (applied_ != PlaySettings::revision()) apply();
}

void ApplyPlaySettings::apply() {
    applied_ = PlaySettings::revision();
    if (rig) {
        // The setting is a percentage: at 150 a built speed of 2 becomes 3.
        rig->turnSpeed = turnSpeed_ * static_cast<float>(PlaySettings::cameraSensitivity()) / 100.0f;
        rig->invertTilt = PlaySettings::invertLook();
    }
    // Each control keeps its corner: its offset from it and its size grow together.
    const float scale = static_cast<float>(PlaySettings::controlSize()) / 100.0f;
    for (const RectAsBuilt& r : rects_)
        if (r.rect) {
            // At size 150 a control built 100 units from its anchor and 80 wide sits at 150 and is
            // 120 wide.
            r.rect->anchoredPosition = r.position * scale;
            r.rect->sizeDelta = r.size * scale;
        }
    for (const StickAsBuilt& s : sticks_)
        if (s.stick) s.stick->knobTravel = s.travel * scale;
    // A larger rect does not enlarge its letters, so the font size is scaled separately.
    for (const TextAsBuilt& t : texts_)
        if (t.text) t.text->fontSize = t.fontSize * scale;
    const float opacity = static_cast<float>(PlaySettings::controlOpacity()) / 100.0f;
    // Multiplying keeps the graphics' relative transparency: at opacity 50 an alpha built as 0.6
    // becomes 0.3.
    for (const GraphicAsBuilt& g : graphics_)
        if (g.graphic) g.graphic->color.a = g.alpha * opacity;
}

}  // namespace mb::game
