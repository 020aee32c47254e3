#include "game/play/SettingsPopUp.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "game/common/Constant.h"
#include "game/common/SavedKeys.h"

namespace mb::game {

MB_METHODS(SettingsPopUp, Component) {
    table.add("SoundBtnClick", &SettingsPopUp::SoundBtnClick);
    table.add("MusicBtnClick", &SettingsPopUp::MusicBtnClick);
    table.add("CloseBtnClick", &SettingsPopUp::CloseBtnClick);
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
    if (btnImgList.size() < 4) {
        log::error("settings panel '{}' needs 4 button images, has {}", name(), btnImgList.size());
        return;
    }
    if (soundImg) soundImg->overrideSprite = btnImgList[Constant::IsSoundOn() ? 0 : 1];
    if (musicImg) musicImg->overrideSprite = btnImgList[Constant::IsMusicOn() ? 2 : 3];
}

void SettingsPopUp::click() {
    if (soundController) soundController->ButtonClickPlay();
}

void SettingsPopUp::SoundBtnClick() {
    const bool wasOn = Constant::IsSoundOn();
    log::info("sound == {}", wasOn ? "True" : "False");
    Prefs::setInt(keys::IsSoundOn, wasOn ? 1 : 0);
    click();  // after the store, so the click is heard only when sound is now on
    refresh();
}

void SettingsPopUp::MusicBtnClick() {
    click();
    if (Constant::IsMusicOn()) {
        Prefs::setInt(keys::IsMusicOn, 1);
        if (soundController) soundController->StopMusicPlay();
    } else {
        Prefs::setInt(keys::IsMusicOn, 0);
        if (soundController) soundController->MenuMusicPlay();
    }
    refresh();
}

void SettingsPopUp::CloseBtnClick() {
    click();
    sceneObject()->setActive(false);
}

}  // namespace mb::game
