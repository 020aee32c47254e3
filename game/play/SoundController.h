#pragma once
// The game's one audio controller. It survives scene loads; callers reach it through `instance_` and
// skip the sound when there is none. Music plays on one looping source, every effect as a one-shot
// on a second source, each guarded by one of the two saved switches.

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "game/common/SoundPlayer.h"

#include <memory>

namespace mb::game {

class SoundController : public SoundPlayer {
    MB_COMPONENT(SoundController)
  public:
    std::shared_ptr<AudioClip> menuMusic, ingameMusic, btnClickSound, gameOverMusic, gameComplete,
        checkPointSound, DoorOpen, DoorClose, VehicleHorn, shoot, reload;
    Ref<AudioSource> audioLoop;          // music
    Ref<AudioSource> audioPlayOneShoot;  // effects

    // The surviving controller is SoundPlayer::instance_, reached as SoundController::instance_.
    // Its controller's own fields, for the scene builders and tests.
    static SoundController* current() { return static_cast<SoundController*>(instance_.get()); }

    // Music source.
    void MenuMusicPlay() override;
    void InGamePlay() override;
    void StopMusicPlay() override;
    // Effects under the sound switch.
    void ButtonClickPlay() override;
    void HornPlay() override;
    void ShootPlay() override;
    void ReloadPlay() override;
    // Effects under the music switch (so with music off these stay silent too).
    void CheckPointSound() override;
    void DoorOpenPlay() override;
    void DoorClosePlay() override;
    void GameOverSound() override;
    void GameComplete() override;

  protected:
    void onWake() override;

  private:
    void effect(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace mb::game
