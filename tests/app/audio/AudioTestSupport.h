#pragma once
// Helpers for the sound tests: what the logger said, the samples of a WAV file, tiny clips written on
// the fly, and the mixer's own output captured after it has mixed every channel.

#include <SDL.h>
#include <SDL_mixer.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mb::test {

inline std::filesystem::path generatedSoundDir() {
    return std::filesystem::path(MB_GENERATED_DIR) / "sounds";
}

using mbtest::LogCapture;
using mbtest::TempDir;

// A WAV file decoded by SDL itself, not by our generator's writer.
struct WavFile {
    SDL_AudioSpec format{};
    std::vector<std::int16_t> samples;  // interleaved when format.channels > 1
};

inline std::optional<WavFile> readWav(const std::filesystem::path& path) {
    WavFile wav;
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(path.string().c_str(), &wav.format, &buffer, &bytes)) return std::nullopt;
    wav.samples.resize(bytes / sizeof(std::int16_t));
    SDL_memcpy(wav.samples.data(), buffer, wav.samples.size() * sizeof(std::int16_t));
    SDL_FreeWAV(buffer);
    return wav;
}

// Writes a 44.1 kHz 16-bit mono clip (little-endian, as the format requires).
inline void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    const auto put = [](std::ofstream& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, 44100, 4);
    put(out, 44100 * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    for (std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
}

// `cycles` whole periods of a sine with `samplesPerCycle` samples each: loops without a seam.
inline std::vector<std::int16_t> sineCycles(int samplesPerCycle, int cycles, double amplitude) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(samplesPerCycle * cycles));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 *
                        std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / samplesPerCycle)));
    return s;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous_)
            setenv(name_.c_str(), previous_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The final mix, as the device would receive it (16-bit interleaved), collected on the audio thread.
class MixCapture {
  public:
    explicit MixCapture(int channels) : channels_(channels) { Mix_SetPostMix(&MixCapture::collect, this); }
    ~MixCapture() { Mix_SetPostMix(nullptr, nullptr); }  // returns only once no callback runs
    MixCapture(const MixCapture&) = delete;
    MixCapture& operator=(const MixCapture&) = delete;

    // Drops what was mixed so far, then waits for `frames` new frames of the first channel.
    std::vector<std::int16_t> next(std::size_t frames,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        {
            std::lock_guard lock(mutex_);
            mixed_.clear();
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (mixed_.size() >= frames * static_cast<std::size_t>(channels_)) {
                    std::vector<std::int16_t> left;
                    for (std::size_t i = 0; i < frames; ++i)
                        left.push_back(mixed_[i * static_cast<std::size_t>(channels_)]);
                    return left;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }

  private:
    static void collect(void* self, Uint8* stream, int len) {
        auto* capture = static_cast<MixCapture*>(self);
        const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
        std::lock_guard lock(capture->mutex_);
        capture->mixed_.insert(capture->mixed_.end(), samples, samples + len / 2);
    }

    int channels_;
    std::mutex mutex_;
    std::vector<std::int16_t> mixed_;
};

// Polls `done` until it holds or `timeout` passes; returns how long that took, or nullopt.
template <class Done>
std::optional<std::chrono::milliseconds> waitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < timeout) {
        if (done())
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                         start);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

}  // namespace mb::test
