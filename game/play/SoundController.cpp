/*
 * Plays the game's music and effects through two audio sources. The first controller to wake
 * becomes the shared instance and outlives scene loads; later ones remove themselves. Requests
 * check the saved sound or music switch at the moment of the call, so a changed switch affects the
 * next request, while music already playing has to be stopped explicitly.
 */
#include "game/play/SoundController.h"

#include "engine/core/SceneObject.h"
#include "game/common/Constant.h"

namespace mb::game {

MB_METHODS(SoundController, Component) {
    table.add("MenuMusicPlay", &SoundController::MenuMusicPlay);
    table.add("InGamePlay", &SoundController::InGamePlay);
    table.add("StopMusicPlay", &SoundController::StopMusicPlay);
    table.add("ButtonClickPlay", &SoundController::ButtonClickPlay);
    table.add("HornPlay", &SoundController::HornPlay);
    table.add("ShootPlay", &SoundController::ShootPlay);
    table.add("ReloadPlay", &SoundController::ReloadPlay);
    table.add("CheckPointSound", &SoundController::CheckPointSound);
    table.add("DoorOpenPlay", &SoundController::DoorOpenPlay);
    table.add("DoorClosePlay", &SoundController::DoorClosePlay);
    table.add("GameOverSound", &SoundController::GameOverSound);
    table.add("GameComplete", &SoundController::GameComplete);
}

void SoundController::onWake() {
    if (!instance_) {
        // The object is kept across loads before it is published, since callers in later scenes
        // rely on `instance_` still being there.
        SceneObject::keepAcrossLoads(sceneObject());
        instance_ = this;
    } else if (instance_.get() != this) {
        // A later scene brought its own: the first one keeps playing.
        Object::destroy(sceneObject());
    }
}

void SoundController::MenuMusicPlay() {
    if (!Constant::IsMusicOn() || !audioLoop) return;
    audioLoop->clip = menuMusic;
    audioLoop->play();
    audioLoop->setVolume(0.5f);
}

void SoundController::InGamePlay() {
    if (!audioLoop) return;
    // Stopping comes before the switch check, so menu music left running ends even when music is
    // now off.
    audioLoop->stop();
    if (!Constant::IsMusicOn()) return;
    audioLoop->clip = ingameMusic;
    audioLoop->play();
}

void SoundController::StopMusicPlay() {
    // No switch check here: the settings panel calls this after it has already stored "off".
    if (audioLoop) audioLoop->stop();
}

// The callers test their switch first; this only guards against a missing source. One-shots leave
// the looping music source untouched.
void SoundController::effect(const std::shared_ptr<AudioClip>& clip) {
    if (audioPlayOneShoot) audioPlayOneShoot->playOneShot(clip, 1.0f);
}

void SoundController::ButtonClickPlay() {
    if (Constant::IsSoundOn()) effect(btnClickSound);
}
void SoundController::HornPlay() {
    if (Constant::IsSoundOn()) effect(VehicleHorn);
}
void SoundController::ShootPlay() {
    if (Constant::IsSoundOn()) effect(shoot);
}
void SoundController::ReloadPlay() {
    if (Constant::IsSoundOn()) effect(reload);
}
void SoundController::CheckPointSound() {
    if (Constant::IsMusicOn()) effect(checkPointSound);
}
void SoundController::DoorOpenPlay() {
    if (Constant::IsMusicOn()) effect(DoorOpen);
}
void SoundController::DoorClosePlay() {
    if (Constant::IsMusicOn()) effect(DoorClose);
}
void SoundController::GameOverSound() {
    if (Constant::IsMusicOn()) effect(gameOverMusic);
}
void SoundController::GameComplete() {
    if (Constant::IsMusicOn()) effect(gameComplete);
}

}  // namespace mb::game
