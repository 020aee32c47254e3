/*
 * Keeps the latest value per name and source for axes, buttons and keys, and answers the game's
 * queries from it. Setters report each change to the engine and then store it; buttons and keys go
 * through feed, which stamps the frame in which a press or release is to be seen. Down and up
 * queries compare that stamp with the current frameCount, so nothing has to be cleared at the end
 * of a frame. The static Input functions add the blocked check on top.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

namespace mb {

bool InputState::Held::any() const {
    return std::any_of(sources.begin(), sources.end(), [](const auto& s) { return s.second; });
}

uint64_t InputState::nextFrame() const {
    const TimeState& t = Engine::current().time();
    // Outside a frame the next tick is frameCount + 1; inside one, the press counts from the next.
    return t.frameCount + 1;
}

// Edges belong to the combined state, not to one source: if the keyboard holds "Jump" and a
// controller presses it too, downFrame stays put, and upFrame is set only when the last of them
// lets go. A press and release fed before the same frame stamp both, so that frame sees down and
// up although nothing is held.
void InputState::feed(Held& h, std::string_view source, bool held) {
    const bool was = h.any();
    auto it = h.sources.find(source);
    if (it == h.sources.end())
        h.sources.emplace(std::string(source), held);
    else
        it->second = held;
    const bool now = h.any();
    if (!was && now) h.downFrame = nextFrame();
    if (was && !now) h.upFrame = nextFrame();
}

void InputState::setAxis(std::string_view name, float value, std::string_view source) {
    // A NaN would spoil the sum over all sources for as long as it stayed stored. Replacing it
    // before the report means the engine receives the same value that is kept.
    if (!std::isfinite(value)) value = 0.0f;
    Engine::current().reportInput(
        {.kind = InputEvent::Kind::Axis, .name = std::string(name), .source = std::string(source), .x = value});
    auto& sources = axes_[std::string(name)];
    auto it = sources.find(source);
    if (it == sources.end())
        sources.emplace(std::string(source), value);
    else
        it->second = value;
}

void InputState::setButton(std::string_view name, bool held, std::string_view source) {
    Engine::current().reportInput(
        {.kind = InputEvent::Kind::Button, .name = std::string(name), .source = std::string(source), .held = held});
    feed(buttons_[std::string(name)], source, held);
}

void InputState::setKey(Key k, bool held) {
    Engine::current().reportInput({.kind = InputEvent::Kind::Key, .code = static_cast<int>(k), .held = held});
    feed(keys_[k], "default", held);
}

void InputState::setMousePosition(glm::vec2 p) {
    Engine::current().reportInput({.kind = InputEvent::Kind::MousePosition, .x = p.x, .y = p.y});
    mouse_ = p;
}

float InputState::axis(std::string_view name) const {
    auto it = axes_.find(name);
    if (it == axes_.end()) return 0.0f;
    float sum = 0.0f;
    for (const auto& [source, v] : it->second) sum += v;
    const bool pointer = name == "Mouse X" || name == "Mouse Y";
    // Sources of 0.8 and 0.7 sum to 1.5, which reads as 1 on an ordinary axis and as 1.5 on a
    // mouse axis.
    return pointer ? sum : std::clamp(sum, -1.0f, 1.0f);
}

bool InputState::button(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.any();
}
bool InputState::buttonDown(std::string_view name) const {
    auto it = buttons_.find(name);
    // A press fed while frameCount is 41 is stamped 42, so this holds throughout frame 42 and
    // fails from 43 on.
    return it != buttons_.end() && it->second.downFrame == Engine::current().time().frameCount;
}
bool InputState::buttonUp(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.upFrame == Engine::current().time().frameCount;
}
bool InputState::key(Key k) const {
    auto it = keys_.find(k);
    return it != keys_.end() && it->second.any();
}
bool InputState::keyDown(Key k) const {
    auto it = keys_.find(k);
    return it != keys_.end() && it->second.downFrame == Engine::current().time().frameCount;
}
bool InputState::keyUp(Key k) const {
    auto it = keys_.find(k);
    return it != keys_.end() && it->second.upFrame == Engine::current().time().frameCount;
}

// Buttons and keys are released through feed so that the game still sees their up edge. Feeding
// inside the loops is possible because each source already exists, so feed overwrites its entry
// and inserts nothing into the map being walked.
void InputState::releaseAll() {
    Engine::current().reportInput({.kind = InputEvent::Kind::ReleaseAll});
    for (auto& [name, sources] : axes_)
        for (auto& [s, v] : sources) v = 0.0f;
    for (auto& [name, h] : buttons_)
        for (auto& [s, held] : h.sources)
            if (held) feed(h, s, false);
    for (auto& [k, h] : keys_)
        for (auto& [s, held] : h.sources)
            if (held) feed(h, s, false);
}

float Input::getAxis(std::string_view name) { return state().blocked() ? 0.0f : state().axis(name); }
bool Input::getButton(std::string_view name) { return !state().blocked() && state().button(name); }
bool Input::getButtonDown(std::string_view name) { return !state().blocked() && state().buttonDown(name); }
bool Input::getButtonUp(std::string_view name) { return !state().blocked() && state().buttonUp(name); }
bool Input::getKey(Key key) { return !state().blocked() && state().key(key); }
// An edge that falls in a blocked frame is not replayed: a key pressed then and still held
// afterwards reads as held, but not as newly down.
bool Input::getKeyDown(Key key) { return !state().blocked() && state().keyDown(key); }
bool Input::getKeyUp(Key key) { return !state().blocked() && state().keyUp(key); }
glm::vec2 Input::mousePosition() { return state().mousePosition(); }

}  // namespace mb
