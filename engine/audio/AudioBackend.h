#pragma once
// The seam between the engine's audio sources and a sound device. The desktop program plugs in
// SDL2_mixer; tests and headless runs use the silent RecordingAudioBackend and read what played.

#include <memory>
#include <string>
#include <vector>

namespace mb {

// A loaded sound. `length` is in seconds; `id` is the backend's own handle (0 = not loaded).
struct AudioClipData {
    std::string name;
    float length = 0.0f;
    int id = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Loads a clip by name from the backend's sound folder; returns id 0 (and logs a warning) when
    // the clip cannot be found or decoded, so a missing sound never goes unnoticed.
    virtual AudioClipData load(const std::string& name) = 0;
    // A voice is one audio source's playing sound. `music` voices share the one music stream.
    virtual void play(int voice, const AudioClipData& clip, float volume, bool loop, bool music) = 0;
    virtual void stop(int voice) = 0;
    virtual void setVolume(int voice, float volume) = 0;
    virtual bool isPlaying(int voice) const = 0;
    // Fire-and-forget: overlaps other sounds on a channel of its own.
    virtual void playOneShot(const AudioClipData& clip, float volume) = 0;
    // Called once a frame with the real time that passed (a silent backend ends clips by it).
    virtual void update(float /*realSeconds*/) {}
};

// One thing the silent backend heard, in order.
struct AudioEvent {
    enum class Kind { Play, Stop, OneShot, Volume } kind;
    int voice = 0;  // 0 for one-shots
    std::string clip;
    float volume = 1.0f;
    bool loop = false;
    bool music = false;
};

}  // namespace mb
