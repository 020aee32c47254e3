/*
 * Turns a component's sound settings into calls on a replaceable backend, and supplies a silent
 * backend that logs those calls in place of making sound. Each source addresses the backend
 * through a voice number handed out by the audio system, so play, stop and volume calls meet on
 * the same voice. Clips are loaded through the system, which shares one object per name. Once a
 * frame the system passes real time to the backend, which is how the silent one lets a voice run
 * out.
 */
#include "engine/audio/Audio.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace mb {

// ---------------------------------------------------------------- silent backend

AudioClipData RecordingAudioBackend::load(const std::string& name) {
    auto it = lengths_.find(name);
    // Ids count up from 1, so a clip loaded here never carries 0, the mark of a clip that is not
    // loaded.
    return {name, it == lengths_.end() ? 1.0f : it->second, nextId_++};
}

void RecordingAudioBackend::play(int voice, const AudioClipData& clip, float volume, bool loop, bool music) {
    // Playing on a busy voice overwrites its entry, so the time left starts again from the full
    // clip length.
    voices_[voice] = {clip.name, clip.length, loop};
    events_.push_back({AudioEvent::Kind::Play, voice, clip.name, volume, loop, music});
}

void RecordingAudioBackend::stop(int voice) {
    voices_.erase(voice);
    events_.push_back({AudioEvent::Kind::Stop, voice, {}, 0.0f, false, false});
}

void RecordingAudioBackend::setVolume(int voice, float volume) {
    events_.push_back({AudioEvent::Kind::Volume, voice, {}, volume, false, false});
}

bool RecordingAudioBackend::isPlaying(int voice) const { return voices_.count(voice) != 0; }

void RecordingAudioBackend::playOneShot(const AudioClipData& clip, float volume) {
    events_.push_back({AudioEvent::Kind::OneShot, 0, clip.name, volume, false, false});
}

void RecordingAudioBackend::update(float realSeconds) {
    // With updates of 0.5 s, a 1 s clip is dropped on the second one. A looping voice stays until
    // stop, however far its time falls below zero.
    for (auto it = voices_.begin(); it != voices_.end();) {
        it->second.remaining -= realSeconds;
        if (!it->second.loop && it->second.remaining <= 0)
            it = voices_.erase(it);
        else
            ++it;
    }
}

std::vector<std::string> RecordingAudioBackend::played() const {
    std::vector<std::string> out;
    for (const AudioEvent& e : events_)
        if (e.kind == AudioEvent::Kind::Play || e.kind == AudioEvent::Kind::OneShot) out.push_back(e.clip);
    return out;
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem() : backend_(std::make_shared<RecordingAudioBackend>()) {}

void AudioSystem::setBackend(std::shared_ptr<AudioBackend> backend) {
    if (backend) backend_ = std::move(backend);
    // Cached clips hold ids issued by the backend that loaded them, so they must not be handed out
    // for another one.
    clips_.clear();
}

std::shared_ptr<AudioClip> AudioSystem::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    auto c = std::make_shared<AudioClip>();
    c->data = backend_->load(name);
    if (c->data.name.empty()) c->data.name = name;
    // A clip that failed to load is kept too, so the backend is asked for each name once.
    clips_[name] = c;
    return c;
}

// Real frame time ignores the time scale, so clips still run out while game time stands at 0.
void AudioSystem::afterLateUpdate(float) { backend_->update(Engine::current().time().realFrameDuration); }

// ---------------------------------------------------------------- source

MB_METHODS(AudioSource, Component) {
    table.add("Play", &AudioSource::play);
    table.add("Stop", &AudioSource::stop);
}

void AudioSource::onWake() { voice_ = Engine::current().system<AudioSystem>().newVoice(); }

void AudioSource::onActivate() {
    // Runs on every activation, so a source that is disabled and enabled again restarts its clip.
    if (playOnAwake && clip) play();
}

void AudioSource::onDeactivate() {
    if (isPlaying()) stop();
}

void AudioSource::play() {
    if (!clip) {
        log::warn("'{}' was asked to play with no clip", name());
        return;
    }
    // Voice numbers start at 1, so 0 means that none has been assigned yet.
    if (voice_ == 0) voice_ = Engine::current().system<AudioSystem>().newVoice();
    Engine::current().system<AudioSystem>().backend().play(voice_, clip->data, volume, loop, music);
}

void AudioSource::stop() {
    if (voice_ != 0) Engine::current().system<AudioSystem>().backend().stop(voice_);
}

bool AudioSource::isPlaying() const {
    return voice_ != 0 && Engine::exists() && Engine::current().system<AudioSystem>().backend().isPlaying(voice_);
}

void AudioSource::setVolume(float v) {
    // Clamping lets NaN through, so a non-finite value is turned into silence first.
    volume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (voice_ != 0) Engine::current().system<AudioSystem>().backend().setVolume(voice_, volume);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        log::warn("'{}' was asked to play a one-shot with no clip", name());
        return;
    }
    // The source's volume scales the shot, and the product is capped: 0.5 with a scale of 4 gives
    // 2, played at 1.
    const float v = std::clamp(volume * (std::isfinite(volumeScale) ? volumeScale : 0.0f), 0.0f, 1.0f);
    Engine::current().system<AudioSystem>().backend().playOneShot(oneShot->data, v);
}

}  // namespace mb
