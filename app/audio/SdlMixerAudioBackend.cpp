/*
 * Plays the engine's sounds through SDL_mixer and keeps track of which voice owns which mixer
 * channel. load checks a name, measures the file and hands out an id; play and playOneShot turn
 * that id back into a Clip, decode it if needed, pick a channel and start it there, while music
 * goes to the single stream. Channels end by themselves without telling this class, so ownership
 * is recorded both per channel and per voice, and a voice counts as owner only while the two
 * records agree. Without an open device, clips can still be loaded and measured.
 */
#include "app/audio/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace mb {

namespace {

// Claimed in the constructor and given back as the destructor's last step.
std::atomic<bool> backendAlive{false};

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kChunkFrames = 1024;  // about 23 ms of latency

// NaN and negatives are silence; the mixer has no gain above 1.
int mixerVolume(float volume) {
    if (!(volume > 0.0f)) return 0;
    // With MIX_MAX_VOLUME at 128, a volume of 0.5 gives 64 and 1.7 is capped at 128.
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

// A clip is a file inside the sound folder, never a path out of it.
bool validClipName(const std::string& name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

}  // namespace

void SdlMixerAudioBackend::ChunkFree::operator()(Mix_Chunk* chunk) const {
    Mix_FreeChunk(chunk);
}

void SdlMixerAudioBackend::MusicFree::operator()(Mix_Music* music) const {
    Mix_FreeMusic(music);
}

SdlMixerAudioBackend::SdlMixerAudioBackend(std::filesystem::path soundDir) : soundDir_(std::move(soundDir)) {
    bool expected = false;
    // Test and claim are one atomic step, so two threads cannot both win. The loser throws before
    // touching SDL, and since its destructor then never runs, the winner's claim stays in place.
    if (!backendAlive.compare_exchange_strong(expected, true))
        throw std::logic_error(
            "SdlMixerAudioBackend: another one is alive; SDL_mixer's channels and music are process-wide, "
            "so share that one");

    std::error_code ec;
    if (!std::filesystem::is_directory(soundDir_, ec))
        log::get().warn("audio: sound folder {} does not exist: every clip will be missing",
                        soundDir_.string());

    std::string why;
    // A failed openDevice leaves the audio subsystem shut down again, so the second attempt below
    // initialises it afresh and picks up the driver hint.
    if (openDevice(why)) return;
    // No card (or no permission): SDL's dummy driver mixes in real time into nothing, so clips still
    // start, run for their length and end as they would when heard.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::string whyDummy;
    const bool dummy = openDevice(whyDummy);
    // The hint is needed only while the driver is chosen; left set, it would force the dummy
    // driver on later audio initialisation too.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (dummy)
        log::get().warn("audio: no sound device could be opened ({}); the game plays silently", why);
    else
        log::get().warn(
            "audio: no sound device could be opened ({}; silent driver: {}); sounds will not play", why,
            whyDummy);
}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    // The order matters: playback halts before the chunks and streams it reads are freed, they are
    // freed while the mixer is still open, and the flag is released last so that a new backend
    // cannot open the device during the shutdown.
    if (mixing_) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    clips_.clear();
    if (mixing_) Mix_CloseAudio();
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    backendAlive = false;
}

bool SdlMixerAudioBackend::openDevice(std::string& whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(kOutputRate, AUDIO_S16SYS, kOutputChannels, kChunkFrames) != 0) {
        whyNot = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    subsystemUp_ = true;
    mixing_ = true;
    // Must match the size of channels_, which is indexed by mixer channel number.
    Mix_AllocateChannels(kChannels);
    Uint16 format = 0;
    // The device may have opened with another rate or channel count than requested, so the real
    // values are read back; decoding and length sums depend on them.
    Mix_QuerySpec(&deviceRate_, &format, &deviceChannels_);
    deviceFormat_ = format;
    // Stereo at 16 bits gives 2 * 2 = 4 bytes per frame.
    deviceBytesPerFrame_ = deviceChannels_ * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    log::get().info("audio: {} Hz, {} channels, {} mixer channels on the \"{}\" driver", deviceRate_,
                    deviceChannels_, kChannels, SDL_GetCurrentAudioDriver());
    return true;
}

AudioClipData SdlMixerAudioBackend::load(const std::string& name) {
    if (!validClipName(name)) {
        log::get().warn("audio: bad clip name \"{}\": a clip is a file name inside {}", name,
                        soundDir_.string());
        return {name, 0.0f, 0};
    }
    // Ids start at 1, so the first clip has id 1 and index 0, and 0 is left to mean a failed load.
    // Failures are not remembered: asking for the same name again tries the file again.
    if (auto found = idsByName_.find(name); found != idsByName_.end())
        return {name, clips_[static_cast<std::size_t>(found->second - 1)].length, found->second};

    std::filesystem::path file = soundDir_ / name;
    if (!file.has_extension()) file += ".wav";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        log::get().warn("audio: clip \"{}\" not found: there is no {}", name, file.string());
        return {name, 0.0f, 0};
    }

    Clip clip{name, file, 0.0f, {}, nullptr, nullptr};
    if (mixing_) {
        // Opening the stream reads only the file's header, which gives the length.
        if (!ensureStream(clip)) return {name, 0.0f, 0};
        clip.length = static_cast<float>(Mix_MusicDuration(clip.stream.get()));
        // A clip of exactly 8 seconds is still decoded. So is one whose duration the mixer cannot
        // tell, reported as a negative number; its length then comes from the decoded size.
        if (clip.length <= kStreamLongerThan) {
            clip.stream.reset();
            if (!ensureChunk(clip)) return {name, 0.0f, 0};
            // The chunk is already converted to the device format, so its size is its exact length.
            clip.length = static_cast<float>(static_cast<double>(clip.chunk->alen) /
                                             (static_cast<double>(deviceRate_) * deviceBytesPerFrame_));
        }
    } else {
        SDL_AudioSpec wavFormat{};
        Uint8* buffer = nullptr;
        Uint32 bytes = 0;
        if (!SDL_LoadWAV(file.string().c_str(), &wavFormat, &buffer, &bytes)) {
            log::get().warn("audio: clip \"{}\" could not be decoded from {}: {}", name, file.string(),
                            SDL_GetError());
            return {name, 0.0f, 0};
        }
        // No device format exists here, so the length comes from the file's own: 44100 bytes of
        // 16-bit mono at 22050 Hz last 1 second.
        const double bytesPerFrame = wavFormat.channels * (SDL_AUDIO_BITSIZE(wavFormat.format) / 8.0);
        clip.length = static_cast<float>(bytes / (static_cast<double>(wavFormat.freq) * bytesPerFrame));
        SDL_FreeWAV(buffer);
    }
    // Moving the clip moves its sample vector without relocating the bytes, so a chunk that points
    // into them stays valid, also when clips_ grows later.
    clips_.push_back(std::move(clip));
    const int id = static_cast<int>(clips_.size());
    idsByName_.emplace(name, id);
    return {name, clips_.back().length, id};
}

// Decoded here rather than by Mix_LoadWAV, which keeps a buffer of the worst-case converted size:
// twice what a mono clip needs once it is stereo.
bool SdlMixerAudioBackend::decodeWav(Clip& clip) {
    SDL_AudioSpec source{};  // the file's own format
    Uint8* wav = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(clip.file.string().c_str(), &source, &wav, &bytes)) return false;
    SDL_AudioCVT cvt{};
    if (SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq, deviceFormat_,
                          static_cast<Uint8>(deviceChannels_), deviceRate_) < 0) {
        SDL_FreeWAV(wav);
        return false;
    }
    // SDL converts in place, so the buffer must hold the largest intermediate result: the input
    // size times len_mult.
    std::vector<std::uint8_t> work(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(cvt.len_mult));
    std::copy(wav, wav + bytes, work.begin());
    SDL_FreeWAV(wav);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(bytes);
    // SDL_ConvertAudio sets the output length, but it is skipped when the formats already match;
    // then the output is as long as the input.
    cvt.len_cvt = cvt.len;
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return false;
    clip.samples.assign(work.begin(), work.begin() + cvt.len_cvt);
    // The chunk only borrows this memory, so samples must stay unchanged for as long as the chunk
    // exists.
    clip.chunk.reset(Mix_QuickLoad_RAW(clip.samples.data(), static_cast<Uint32>(clip.samples.size())));
    return clip.chunk != nullptr;
}

bool SdlMixerAudioBackend::ensureChunk(Clip& clip) {
    if (clip.chunk) return true;
    if (decodeWav(clip)) return true;
    // A chunk from Mix_LoadWAV owns its own buffer, so whatever a failed decodeWav left behind is
    // dropped.
    clip.samples.clear();
    clip.chunk.reset(Mix_LoadWAV(clip.file.string().c_str()));  // not a WAV file: the mixer may know it
    if (!clip.chunk)
        log::get().warn("audio: clip \"{}\" could not be decoded from {}: {}", clip.name, clip.file.string(),
                        Mix_GetError());
    return clip.chunk != nullptr;
}

bool SdlMixerAudioBackend::ensureStream(Clip& clip) {
    if (clip.stream) return true;
    clip.stream.reset(Mix_LoadMUS(clip.file.string().c_str()));
    if (!clip.stream)
        log::get().warn("audio: clip \"{}\" could not be decoded from {}: {}", clip.name, clip.file.string(),
                        Mix_GetError());
    return clip.stream != nullptr;
}

bool SdlMixerAudioBackend::decoded(const AudioClipData& clip) const {
    // Also turns true for a long clip once it has been decoded for playing on a channel.
    return clip.id > 0 && static_cast<std::size_t>(clip.id) <= clips_.size() &&
           clips_[static_cast<std::size_t>(clip.id - 1)].chunk != nullptr;
}

SdlMixerAudioBackend::Clip* SdlMixerAudioBackend::playable(const AudioClipData& clip) {
    // The name is compared too, so an id that does not belong to this clip is rejected instead of
    // playing another sound.
    const bool known = clip.id > 0 && static_cast<std::size_t>(clip.id) <= clips_.size() &&
                       clips_[static_cast<std::size_t>(clip.id - 1)].name == clip.name;
    if (!known) {
        // The failed load said why; this says that a sound is missing where the game wanted one.
        if (warnedUnplayable_.insert(clip.name).second)
            log::get().warn("audio: clip \"{}\" is not loaded: it plays as silence", clip.name);
        return nullptr;
    }
    if (!mixing_) return nullptr;  // reported once, when the device failed
    return &clips_[static_cast<std::size_t>(clip.id - 1)];
}

int SdlMixerAudioBackend::freeChannel() {
    // The mixer is asked, not channels_, because a voice that has finished still stands there as
    // owner.
    for (int ch = 0; ch < kChannels; ++ch)
        if (!Mix_Playing(ch)) return ch;
    int oldest = -1;
    for (int ch = 0; ch < kChannels; ++ch) {
        // Only one-shots compete here: with starts 5, 9 and 7 the one numbered 5 is halted. If
        // voices hold all channels, oldest stays -1 and the caller drops the new sound.
        if (channels_[static_cast<std::size_t>(ch)].voiceOwned) continue;
        if (oldest < 0 || channels_[static_cast<std::size_t>(ch)].startedAt <
                              channels_[static_cast<std::size_t>(oldest)].startedAt)
            oldest = ch;
    }
    if (oldest >= 0) Mix_HaltChannel(oldest);
    return oldest;
}

void SdlMixerAudioBackend::start(int channel, const Clip& clip, float volume, int loops,
                                 std::optional<int> voice) {
    Channel& slot = channels_[static_cast<std::size_t>(channel)];
    // Whatever voice held this channel before has lost it.
    if (slot.voiceOwned && slot.voice != voice) {
        auto held = channelOfVoice_.find(slot.voice);
        if (held != channelOfVoice_.end() && held->second == channel) channelOfVoice_.erase(held);
    }
    // Cleared before the start, so that a failure leaves the channel without an owner.
    slot = Channel{};
    // A channel keeps the volume of its last sound, so the new one is set before playback begins.
    Mix_Volume(channel, mixerVolume(volume));
    if (Mix_PlayChannel(channel, clip.chunk.get(), loops) < 0) {
        log::get().warn("audio: clip \"{}\" could not start: {}", clip.name, Mix_GetError());
        return;
    }
    slot.voiceOwned = voice.has_value();
    slot.voice = voice.value_or(0);
    slot.startedAt = ++starts_;
    if (voice) channelOfVoice_[*voice] = channel;
}

std::optional<int> SdlMixerAudioBackend::channelOf(int voice) const {
    const auto found = channelOfVoice_.find(voice);
    if (found == channelOfVoice_.end()) return std::nullopt;
    const Channel& slot = channels_[static_cast<std::size_t>(found->second)];
    // Guards against a map entry that outlived its channel: the slot must name the same voice.
    if (!slot.voiceOwned || slot.voice != voice) return std::nullopt;
    return found->second;
}

void SdlMixerAudioBackend::play(int voice, const AudioClipData& clip, float volume, bool loop, bool music) {
    // Runs before the clip is checked, so the voice's old sound ends even when the new clip cannot
    // play.
    stop(voice);  // a source that plays again starts over
    Clip* playing = playable(clip);
    if (!playing) return;
    if (music) {
        playMusic(voice, *playing, volume, loop);
        return;
    }
    if (!ensureChunk(*playing)) return;
    const int channel = freeChannel();
    if (channel < 0) {
        log::get().warn("audio: all {} channels hold playing voices; clip \"{}\" was dropped", kChannels,
                        clip.name);
        return;
    }
    // This count is of repeats, so 0 plays once; Mix_PlayMusic below counts plays, so there 1
    // plays once. In both, -1 loops forever.
    start(channel, *playing, volume, loop ? -1 : 0, voice);
}

void SdlMixerAudioBackend::playMusic(int voice, Clip& clip, float volume, bool loop) {
    if (!ensureStream(clip)) return;
    musicVoice_.reset();  // whatever voice had the stream loses it
    Mix_VolumeMusic(mixerVolume(volume));
    if (Mix_PlayMusic(clip.stream.get(), loop ? -1 : 1) < 0) {
        log::get().warn("audio: music \"{}\" could not start: {}", clip.name, Mix_GetError());
        return;
    }
    musicVoice_ = voice;
}

void SdlMixerAudioBackend::stop(int voice) {
    if (musicVoice_ == voice) {
        Mix_HaltMusic();
        musicVoice_.reset();
    }
    if (const auto channel = channelOf(voice)) {
        Mix_HaltChannel(*channel);
        channels_[static_cast<std::size_t>(*channel)] = Channel{};
    }
    // Erased even when channelOf found nothing, which clears a stale entry.
    channelOfVoice_.erase(voice);
}

void SdlMixerAudioBackend::setVolume(int voice, float volume) {
    if (musicVoice_ == voice) Mix_VolumeMusic(mixerVolume(volume));
    if (const auto channel = channelOf(voice)) Mix_Volume(*channel, mixerVolume(volume));
}

bool SdlMixerAudioBackend::isPlaying(int voice) const {
    // musicVoice_ stays set after the music runs out, so the mixer has the last word.
    if (musicVoice_ == voice && Mix_PlayingMusic()) return true;
    const auto channel = channelOf(voice);
    return channel && Mix_Playing(*channel) != 0;
}

void SdlMixerAudioBackend::playOneShot(const AudioClipData& clip, float volume) {
    Clip* playing = playable(clip);
    if (!playing || !ensureChunk(*playing)) return;
    const int channel = freeChannel();
    if (channel < 0) {
        log::get().warn("audio: every channel holds a voice; one-shot \"{}\" was dropped", clip.name);
        return;
    }
    // Without a voice, the sound cannot be stopped or have its volume changed through this class
    // once started.
    start(channel, *playing, volume, 0, std::nullopt);
}

}  // namespace mb
