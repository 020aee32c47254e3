#pragma once
// The game's one audio controller. It survives scene loads; callers reach it through `instance_` and
// skip the sound when there is none. Music plays on one looping source, every effect as a one-shot
// on a second source, each guarded by one of the two saved switches.

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"

#include <memory>

namespace mb::game {

class SoundController : public Component {
    MB_COMPONENT(SoundController)
  public:
    std::shared_ptr<AudioClip> menuMusic, ingameMusic, btnClickSound, gameOverMusic, gameComplete,
        checkPointSound, DoorOpen, DoorClose, VehicleHorn, shoot, reload;
    Ref<AudioSource> audioLoop;          // music
    Ref<AudioSource> audioPlayOneShoot;  // effects

    // The surviving controller; empty until the first one wakes.
    inline static Ref<SoundController> instance_;

    // Music source.
    void MenuMusicPlay();
    void InGamePlay();
    void StopMusicPlay();
    // Effects under the sound switch.
    void ButtonClickPlay();
    void HornPlay();
    void ShootPlay();
    void ReloadPlay();
    // Effects under the music switch (so with music off these stay silent too).
    void CheckPointSound();
    void DoorOpenPlay();
    void DoorClosePlay();
    void GameOverSound();
    void GameComplete();

  protected:
    void onWake() override;

  private:
    void effect(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace mb::game
