#pragma once
// Named input: axes ("Horizontal", "Vertical", "Mouse X", "Mouse Y"), buttons ("Jump", ...) and keys.
// Several devices feed the same names (keyboard, game controller, the on-screen controls), each as a
// source of its own; an axis reads the sum of its sources clamped to -1..1 (mouse axes are not
// clamped), a button is held while any source holds it.
//
// Feeding happens between frames; a press fed before a frame is "down" during that frame only.

#include "engine/core/Engine.h"

#include <glm/glm.hpp>

#include <map>
#include <string>
#include <string_view>

namespace mb {

enum class Key {
    None, Space, C, E, F, R, Q, Escape, Return, LeftShift, Tab, Alpha1, Alpha2, Alpha3, Mouse0, Mouse1, F3,
    ZoomIn,   // the map's zoom: + and = on the keyboard
    ZoomOut,  // - on the keyboard
    G, H, T, LeftControl,
};

class InputState final : public EngineSystem {
public:
    static constexpr SystemPlace kPlace = SystemPlace::Input;
    void setAxis(std::string_view axis, float value, std::string_view source = "default");
    void setButton(std::string_view button, bool held, std::string_view source = "default");
    void setKey(Key key, bool held);
    void setMousePosition(glm::vec2 p);

    float axis(std::string_view name) const;
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    bool key(Key k) const;
    bool keyDown(Key k) const;
    bool keyUp(Key k) const;
    glm::vec2 mousePosition() const { return mouse_; }

    // Drops every source's values (a window losing focus releases everything).
    void releaseAll();

    // While blocked (a full-screen overlay is up) the game's reads through Input see nothing held;
    // the devices keep feeding, so a key still held when the block ends reads as held again.
    void setBlocked(bool blocked) { blocked_ = blocked; }
    bool blocked() const { return blocked_; }

private:
    struct Held {
        std::map<std::string, bool, std::less<>> sources;
        uint64_t downFrame = 0, upFrame = 0;
        bool any() const;
    };
    void feed(Held& h, std::string_view source, bool held);
    uint64_t nextFrame() const;

    std::map<std::string, std::map<std::string, float, std::less<>>, std::less<>> axes_;
    std::map<std::string, Held, std::less<>> buttons_;
    std::map<Key, Held> keys_;
    glm::vec2 mouse_{0.0f};
    bool blocked_ = false;
};

// The static view the game's components read.
struct Input {
    static float getAxis(std::string_view name);
    static float getAxisRaw(std::string_view name) { return getAxis(name); }
    static bool getButton(std::string_view name);
    static bool getButtonDown(std::string_view name);
    static bool getButtonUp(std::string_view name);
    static bool getKey(Key key);
    static bool getKeyDown(Key key);
    static bool getKeyUp(Key key);
    static glm::vec2 mousePosition();
    static InputState& state() { return Engine::current().system<InputState>(); }
};

}  // namespace mb
