#pragma once
// The settings beyond sound, each under a key of its own: how fast the camera turns, whether looking
// up and down is inverted, how large and how opaque the on-screen controls are, and fullscreen. The
// settings panel writes them through set(); the level's camera and controls and the desktop window
// apply them when revision() moves on, and read them again at every start.

#include <string_view>

namespace mb::game {

struct PlaySettings {
    PlaySettings() = delete;

    // Percent of the camera rig's own turn speed, in steps of 25.
    static constexpr int kSensitivityMin = 25, kSensitivityMax = 200, kSensitivityStep = 25;
    // Percent of the controls' built size, in steps of 10.
    static constexpr int kSizeMin = 60, kSizeMax = 150, kSizeStep = 10;
    // Percent of the controls' built opacity, in steps of 10; never invisible.
    static constexpr int kOpacityMin = 20, kOpacityMax = 100, kOpacityStep = 10;

    // Each reads its key (absent: 100, off) and keeps a stored value inside its range.
    static int cameraSensitivity();
    static bool invertLook();
    static int controlSize();
    static int controlOpacity();
    static bool fullscreen();

    // Stores one setting (kept inside its range) and moves the revision on.
    static void setCameraSensitivity(int percent);
    static void setInvertLook(bool on);
    static void setControlSize(int percent);
    static void setControlOpacity(int percent);
    static void setFullscreen(bool on);

    // Counts the changes made in this run, so appliers notice one without reading the store.
    static int revision();
};

}  // namespace mb::game
