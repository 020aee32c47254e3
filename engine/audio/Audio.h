#pragma once
// Clips and audio sources. A source plays one clip at a time (music loops on it) and any number of
// overlapping one-shots. Sound goes to the engine's audio backend: SDL2_mixer in the desktop
// program, the silent RecordingAudioBackend in tests and headless runs.

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mb {

struct AudioClip {
    AudioClipData data;
    const std::string& name() const { return data.name; }
    float length() const { return data.length; }
};

// Hears everything and plays nothing. A clip it has not been told the length of lasts 1 s.
class RecordingAudioBackend final : public AudioBackend {
public:
    AudioClipData load(const std::string& name) override;
    void play(int voice, const AudioClipData& clip, float volume, bool loop, bool music) override;
    void stop(int voice) override;
    void setVolume(int voice, float volume) override;
    bool isPlaying(int voice) const override;
    void playOneShot(const AudioClipData& clip, float volume) override;
    void update(float realSeconds) override;

    void setClipLength(const std::string& name, float seconds) { lengths_[name] = seconds; }
    const std::vector<AudioEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    // Names of the clips started (play or one-shot), in order.
    std::vector<std::string> played() const;

private:
    struct Voice {
        std::string clip;
        float remaining = 0;
        bool loop = false;
    };
    std::map<std::string, float> lengths_;
    std::map<int, Voice> voices_;
    std::vector<AudioEvent> events_;
    int nextId_ = 1;
};

class AudioSystem final : public EngineSystem {
public:
    static constexpr SystemPlace kPlace = SystemPlace::Audio;
    AudioSystem();
    void setBackend(std::shared_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }
    // The recording backend when that is what runs (tests), else nullptr.
    RecordingAudioBackend* recorder() { return dynamic_cast<RecordingAudioBackend*>(backend_.get()); }

    // Loads (once) and shares a clip by name; a clip that cannot be loaded is still returned, silent,
    // and the backend has logged a warning.
    std::shared_ptr<AudioClip> clip(const std::string& name);
    int newVoice() { return nextVoice_++; }

    void afterLateUpdate(float dt) override;

private:
    std::shared_ptr<AudioBackend> backend_;
    std::map<std::string, std::shared_ptr<AudioClip>> clips_;
    int nextVoice_ = 1;
};

class AudioSource : public Component {
    MB_COMPONENT(AudioSource)
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    bool music = false;  // plays on the backend's one music stream

    void play();
    void stop();
    void playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const;
    void setVolume(float v);

protected:
    void onWake() override;
    void onActivate() override;
    void onDeactivate() override;

private:
    int voice_ = 0;
};

}  // namespace mb
