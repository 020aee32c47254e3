/*
 * Handles the settings panel's buttons. A press changes a stored value, through Prefs for sound
 * and music or PlaySettings for the rest, and refresh() then rewrites the labels and images from
 * what is stored. The panel keeps no copy of the settings, so a handler that changes one has to
 * end with refresh() or the display goes stale.
 */
#include "game/play/SettingsPopUp.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "game/common/Constant.h"
#include "game/common/PlaySettings.h"
#include "game/common/SavedKeys.h"

namespace mb::game {

// Buttons find these handlers by name, so an entry has to match the string used where the button
// is wired. refresh() and click() are internal and stay out of the table.
MB_METHODS(SettingsPopUp, Component) {
    table.add("SoundBtnClick", &SettingsPopUp::SoundBtnClick);
    table.add("MusicBtnClick", &SettingsPopUp::MusicBtnClick);
    table.add("CloseBtnClick", &SettingsPopUp::CloseBtnClick);
    table.add("CameraSensitivityDown", &SettingsPopUp::CameraSensitivityDown);
    table.add("CameraSensitivityUp", &SettingsPopUp::CameraSensitivityUp);
    table.add("InvertLookClick", &SettingsPopUp::InvertLookClick);
    table.add("ControlSizeDown", &SettingsPopUp::ControlSizeDown);
    table.add("ControlSizeUp", &SettingsPopUp::ControlSizeUp);
    table.add("ControlOpacityDown", &SettingsPopUp::ControlOpacityDown);
    table.add("ControlOpacityUp", &SettingsPopUp::ControlOpacityUp);
    table.add("FullscreenClick", &SettingsPopUp::FullscreenClick);
}

void SettingsPopUp::onWake() {
    soundController = Engine::current().findFirst<SoundController>();
    // Without one the switches still toggle and are stored; only the sounds are missing.
    if (!soundController) log::warn("settings panel: no audio controller in the loaded scenes");
}

void SettingsPopUp::onStart() {
    refresh();
}

void SettingsPopUp::refresh() {
    auto show = [](const Ref<Text>& label, const std::string& value) {
        if (label) label->text = value;
    };
    auto percent = [](int p) { return std::to_string(p) + "%"; };
    show(cameraSensitivityTxt, percent(PlaySettings::cameraSensitivity()));
    show(invertLookTxt, PlaySettings::invertLook() ? "ON" : "OFF");
    show(controlSizeTxt, percent(PlaySettings::controlSize()));
    show(controlOpacityTxt, percent(PlaySettings::controlOpacity()));
    show(fullscreenTxt, PlaySettings::fullscreen() ? "ON" : "OFF");
    // The labels are written before this check, so a short image list costs only the two switch
    // pictures. Four entries are needed because the indices below reach 3.
    if (btnImgList.size() < 4) {
        log::error("settings panel '{}' needs 4 button images, has {}", name(), btnImgList.size());
        return;
    }
    // The images come in on/off pairs, sound first: with sound off and music on, the picks are 1
    // and 2.
    if (soundImg) soundImg->overrideSprite = btnImgList[Constant::IsSoundOn() ? 0 : 1];
    if (musicImg) musicImg->overrideSprite = btnImgList[Constant::IsMusicOn() ? 2 : 3];
}

void SettingsPopUp::click() {
    if (soundController) soundController->ButtonClickPlay();
}

void SettingsPopUp::SoundBtnClick() {
    const bool wasOn = Constant::IsSoundOn();
    log::info("sound == {}", wasOn ? "True" : "False");
    // The stored number is reversed: 1 means off and 0 means on. Writing 1 when sound was on
    // therefore switches it off.
    Prefs::setInt(keys::IsSoundOn, wasOn ? 1 : 0);
    click();  // after the store, so the click is heard only when sound is now on
    refresh();
}

void SettingsPopUp::MusicBtnClick() {
    click();
    if (Constant::IsMusicOn()) {
        // As with sound, 1 stores "off". StopMusicPlay does not look at the switch, so it works
        // after the store.
        Prefs::setInt(keys::IsMusicOn, 1);
        if (soundController) soundController->StopMusicPlay();
    } else {
        // The store has to come first: MenuMusicPlay returns without playing while the switch
        // still reads off.
        Prefs::setInt(keys::IsMusicOn, 0);
        if (soundController) soundController->MenuMusicPlay();
    }
    refresh();
}

void SettingsPopUp::CloseBtnClick() {
    click();
    // The panel is hidden, not destroyed, so it can be switched on again.
    sceneObject()->setActive(false);
}

}  // namespace mb::game

namespace mb::game {

// The play settings: a click, the change, the labels.
void SettingsPopUp::CameraSensitivityDown() {
    click();
    // The new value is one step from the stored one, and no limit is applied here; any range has
    // to come from PlaySettings. The label is then read back, so it shows what was kept rather
    // than what was asked for.
    PlaySettings::setCameraSensitivity(PlaySettings::cameraSensitivity() - PlaySettings::kSensitivityStep);
    refresh();
}
void SettingsPopUp::CameraSensitivityUp() {
    click();
    PlaySettings::setCameraSensitivity(PlaySettings::cameraSensitivity() + PlaySettings::kSensitivityStep);
    refresh();
}
void SettingsPopUp::InvertLookClick() {
    click();
    PlaySettings::setInvertLook(!PlaySettings::invertLook());
    refresh();
}
void SettingsPopUp::ControlSizeDown() {
    click();
    PlaySettings::setControlSize(PlaySettings::controlSize() - PlaySettings::kSizeStep);
    refresh();
}
void SettingsPopUp::ControlSizeUp() {
    click();
    PlaySettings::setControlSize(PlaySettings::controlSize() + PlaySettings::kSizeStep);
    refresh();
}
void SettingsPopUp::ControlOpacityDown() {
    click();
    PlaySettings::setControlOpacity(PlaySettings::controlOpacity() - PlaySettings::kOpacityStep);
    refresh();
}
void SettingsPopUp::ControlOpacityUp() {
    click();
    PlaySettings::setControlOpacity(PlaySettings::controlOpacity() + PlaySettings::kOpacityStep);
    refresh();
}
void SettingsPopUp::FullscreenClick() {
    click();
    // The current state is read back from PlaySettings instead of being remembered here, so the
    // button flips whatever is in force now.
    PlaySettings::setFullscreen(!PlaySettings::fullscreen());
    refresh();
}

}  // namespace mb::game
