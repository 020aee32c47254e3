/*
 * Keeps percentages and on/off switches in the preferences store, clamping percentages both when
 * written and when read, so an edited store cannot hand a caller a number outside its range.
 * Setters share one helper that also advances the counter returned by revision().
 */
#include "game/common/PlaySettings.h"

#include "engine/prefs/Prefs.h"
#include "game/common/SavedKeys.h"

#include <algorithm>

namespace mb::game {

namespace {

int g_revision = 0;

// An absent key reads as 100, which lies inside the ranges used here. A stored control size of 500
// comes back as 150, while the store keeps 500.
int readPercent(std::string_view key, int lo, int hi) {
    return std::clamp(Prefs::getInt(key, 100), lo, hi);
}

// The counter advances even when the value equals the stored one.
void write(std::string_view key, int value) {
    Prefs::setInt(key, value);
    ++g_revision;
}

}  // namespace

int PlaySettings::cameraSensitivity() {
    return readPercent(keys::CameraSensitivity, kSensitivityMin, kSensitivityMax);
}
bool PlaySettings::invertLook() {
    return Prefs::getInt(keys::InvertLook, 0) == 1;
}
int PlaySettings::controlSize() {
    return readPercent(keys::ControlSize, kSizeMin, kSizeMax);
}
int PlaySettings::controlOpacity() {
    return readPercent(keys::ControlOpacity, kOpacityMin, kOpacityMax);
}
bool PlaySettings::fullscreen() {
    return Prefs::getInt(keys::Fullscreen, 0) == 1;
}

void PlaySettings::setCameraSensitivity(int percent) {
    write(keys::CameraSensitivity, std::clamp(percent, kSensitivityMin, kSensitivityMax));
}
void PlaySettings::setInvertLook(bool on) {
    write(keys::InvertLook, on ? 1 : 0);
}
void PlaySettings::setControlSize(int percent) {
    write(keys::ControlSize, std::clamp(percent, kSizeMin, kSizeMax));
}
void PlaySettings::setControlOpacity(int percent) {
    write(keys::ControlOpacity, std::clamp(percent, kOpacityMin, kOpacityMax));
}
void PlaySettings::setFullscreen(bool on) {
    write(keys::Fullscreen, on ? 1 : 0);
}

int PlaySettings::revision() {
    return g_revision;
}

}  // namespace mb::game
