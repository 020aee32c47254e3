#pragma once
// What every part of the game may ask of the audio controller, without including it. The controller
// (play/SoundController) is the one implementation; `instance_` is its surviving instance, empty until
// one wakes, so a caller tests it and skips the sound when there is none.

#include "engine/core/Component.h"

namespace mb::game {

class SoundPlayer : public Component {
  public:
    inline static Ref<SoundPlayer> instance_;

    // Music source.
    virtual void MenuMusicPlay() = 0;
    virtual void InGamePlay() = 0;
    virtual void StopMusicPlay() = 0;
    // Effects under the sound switch.
    virtual void ButtonClickPlay() = 0;
    virtual void HornPlay() = 0;
    virtual void ShootPlay() = 0;
    virtual void ReloadPlay() = 0;
    // Effects under the music switch (so with music off these stay silent too).
    virtual void CheckPointSound() = 0;
    virtual void DoorOpenPlay() = 0;
    virtual void DoorClosePlay() = 0;
    virtual void GameOverSound() = 0;
    virtual void GameComplete() = 0;
};

}  // namespace mb::game
