#include "game/play/SettingsPopUp.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/play/Constant.h"
#include "game/play/SavedKeys.h"

namespace mb::game {

MB_METHODS(SettingsPopUp, Component) {
    table.add("SoundBtnClick", &SettingsPopUp::SoundBtnClick);
    table.add("MusicBtnClick", &SettingsPopUp::MusicBtnClick);
    table.add("CloseBtnClick", &SettingsPopUp::CloseBtnClick);
}

void SettingsPopUp::Awake() {
    soundController = Engine::current().FindObjectOfType<SoundController>();
    // Without one the switches still toggle and are stored; only the sounds are missing.
    if (!soundController) Debug::LogWarning("settings panel: no audio controller in the loaded scenes");
}

void SettingsPopUp::Start() {
    refresh();
}

void SettingsPopUp::refresh() {
    if (btnImgList.size() < 4) {
        Debug::LogError("settings panel '{}' needs 4 button images, has {}", name(), btnImgList.size());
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
    Debug::Log("sound == {}", wasOn ? "True" : "False");
    PlayerPrefs::SetInt(keys::IsSoundOn, wasOn ? 1 : 0);
    click();  // after the store, so the click is heard only when sound is now on
    refresh();
}

void SettingsPopUp::MusicBtnClick() {
    click();
    if (Constant::IsMusicOn()) {
        PlayerPrefs::SetInt(keys::IsMusicOn, 1);
        if (soundController) soundController->StopMusicPlay();
    } else {
        PlayerPrefs::SetInt(keys::IsMusicOn, 0);
        if (soundController) soundController->MenuMusicPlay();
    }
    refresh();
}

void SettingsPopUp::CloseBtnClick() {
    click();
    gameObject()->SetActive(false);
}

}  // namespace mb::game
