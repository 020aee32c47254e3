#pragma once
// The settings panel: toggles the sound and music switches and shows their state on the two buttons;
// below them the play settings (camera sensitivity, inverted look, on-screen control size and opacity,
// fullscreen), each stepped by its buttons and shown on its label.

#include "engine/core/Component.h"
#include "engine/ui/UI.h"
#include "game/play/SoundController.h"

#include <memory>
#include <vector>

namespace mb::game {

class SettingsPopUp : public Component {
    MB_COMPONENT(SettingsPopUp)
  public:
    // 0 = sound on, 1 = sound off, 2 = music on, 3 = music off.
    std::vector<std::shared_ptr<Sprite>> btnImgList;
    Ref<Image> soundImg, musicImg;
    Ref<SoundController> soundController;  // found when the panel wakes

    void SoundBtnClick();
    void MusicBtnClick();
    void CloseBtnClick();

    Ref<Text> cameraSensitivityTxt, invertLookTxt, controlSizeTxt, controlOpacityTxt, fullscreenTxt;
    void CameraSensitivityDown();
    void CameraSensitivityUp();
    void InvertLookClick();
    void ControlSizeDown();
    void ControlSizeUp();
    void ControlOpacityDown();
    void ControlOpacityUp();
    void FullscreenClick();

  protected:
    void onWake() override;
    void onStart() override;

  private:
    void refresh();
    void click();
};

}  // namespace mb::game
