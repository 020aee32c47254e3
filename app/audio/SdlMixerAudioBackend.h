#pragma once
// The desktop program's sound device: the engine's audio sources played through SDL2_mixer.
//
// Music plays on the mixer's one music stream: a `music` voice replaces whatever music was playing,
// and a looping clip loops inside the mixer, so the loop point has no gap. Every other sound (one-shots
// and non-music voices) takes a free channel of its own, so sounds overlap. When every channel is busy
// the oldest one-shot is cut; voices are never cut to make room.
//
// Short clips are decoded into memory when loaded, so an effect starts at once. Long clips (music
// loops, several megabytes once decoded) stay in their files and stream from there; one is decoded
// only if it is ever played on a channel. A short clip played as music opens its stream then.
//
// When no sound device opens (machines without a sound card), the backend falls back to SDL's silent
// "dummy" driver, so clips still load and play for their full length without being heard; that is
// reported once. Should even that fail, clips still load (for their lengths) but nothing plays.
//
// SDL_mixer's channels and music are process-wide, so only one backend may exist at a time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace mb {

class SdlMixerAudioBackend final : public AudioBackend {
  public:
    static constexpr int kChannels = 32;
    // Clips longer than this stream from their files instead of being decoded whole.
    static constexpr float kStreamLongerThan = 8.0f;

    // Opens the sound device. `soundDir` is the folder clips are loaded from: a clip "name" is the
    // file "name.wav" there (a name with an extension is used as it is).
    // Throws std::logic_error when another SdlMixerAudioBackend is alive.
    explicit SdlMixerAudioBackend(std::filesystem::path soundDir);
    ~SdlMixerAudioBackend() override;
    SdlMixerAudioBackend(const SdlMixerAudioBackend&) = delete;
    SdlMixerAudioBackend& operator=(const SdlMixerAudioBackend&) = delete;

    AudioClipData load(const std::string& name) override;
    void play(int voice, const AudioClipData& clip, float volume, bool loop, bool music) override;
    void stop(int voice) override;
    void setVolume(int voice, float volume) override;
    bool isPlaying(int voice) const override;
    void playOneShot(const AudioClipData& clip, float volume) override;

    // Whether a loaded clip is decoded in memory (else it streams from its file when it plays).
    bool decoded(const AudioClipData& clip) const;

    // True when a real or the silent dummy device is open and sounds are mixed.
    bool mixing() const { return mixing_; }
    // The device's output format; zeros when nothing is mixing.
    int deviceRate() const { return deviceRate_; }
    int deviceChannels() const { return deviceChannels_; }
    const std::filesystem::path& soundDir() const { return soundDir_; }

  private:
    struct ChunkFree {
        void operator()(Mix_Chunk* chunk) const;
    };
    struct MusicFree {
        void operator()(_Mix_Music* music) const;
    };
    struct Clip {
        std::string name;
        std::filesystem::path file;
        float length = 0.0f;
        std::vector<std::uint8_t> samples;              // decoded, in the device's format
        std::unique_ptr<Mix_Chunk, ChunkFree> chunk;    // plays `samples` on channels
        std::unique_ptr<_Mix_Music, MusicFree> stream;  // the file opened for the music stream
    };
    // Who started the sound on a channel: the voice that owns it, or a one-shot.
    struct Channel {
        bool voiceOwned = false;
        int voice = 0;
        std::uint64_t startedAt = 0;  // order of starts, to find the oldest one-shot
    };

    bool openDevice(std::string& whyNot);
    Clip* playable(const AudioClipData& clip);
    // Decodes or opens on first use what a clip loaded the other way needs; false (logged) on failure.
    bool ensureChunk(Clip& clip);
    bool decodeWav(Clip& clip);
    bool ensureStream(Clip& clip);
    void playMusic(int voice, Clip& clip, float volume, bool loop);
    int freeChannel();
    void start(int channel, const Clip& clip, float volume, int loops, std::optional<int> voice);
    // The channel `voice` still owns, if any (a finished voice's channel may have been reused).
    std::optional<int> channelOf(int voice) const;

    std::filesystem::path soundDir_;
    bool subsystemUp_ = false;
    bool mixing_ = false;
    int deviceRate_ = 0;
    int deviceChannels_ = 0;
    int deviceBytesPerFrame_ = 0;
    std::uint16_t deviceFormat_ = 0;
    std::vector<Clip> clips_;  // id = index + 1
    std::unordered_map<std::string, int> idsByName_;
    std::array<Channel, kChannels> channels_{};
    std::unordered_map<int, int> channelOfVoice_;
    std::optional<int> musicVoice_;  // the voice the music stream plays for
    std::uint64_t starts_ = 0;
    std::set<std::string> warnedUnplayable_;
};

}  // namespace mb
