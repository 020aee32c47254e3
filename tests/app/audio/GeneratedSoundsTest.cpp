// The clips mb_soundgen writes at build time: the game's full set, each loadable through SDL2_mixer
// with the length the manifest promises, clean waveforms, and music loops without a seam.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "AudioTestSupport.h"
#include "app/audio/SdlMixerAudioBackend.h"

namespace mb {
namespace {

// Tests the generated clips from two sides: the manifest against the name tables below, and the
// WAV data itself. The tables also supply the suites' parameters, so each clip becomes a test case
// of its own. GeneratedClip looks its clip up in the manifest first, then compares that entry with
// what the mixer backend loads and what SDL decodes. GeneratedMusic needs no manifest, only the
// samples at both ends of a loop.
struct ManifestClip {
    double seconds = 0.0;
    bool loop = false;
};

// A manifest that cannot be opened gives an empty map, which callers turn into a test failure;
// malformed JSON or an absent key throws instead. A name listed twice keeps its last entry.
std::map<std::string, ManifestClip> readManifest() {
    std::ifstream in(test::generatedSoundDir() / "manifest.json");
    if (!in) return {};
    const auto json = nlohmann::json::parse(in);
    std::map<std::string, ManifestClip> clips;
    for (const auto& clip : json.at("clips"))
        clips[clip.at("name").get<std::string>()] = {clip.at("seconds").get<double>(),
                                                     clip.at("loop").get<bool>()};
    return clips;
}

// The manifest must hold exactly these two tables, 2 + 9 = 11 clips, so a new clip has to be added
// here as well. The names double as file names and test names.
const char* const kMusic[] = {"menu_music", "ingame_music"};
const char* const kEffects[] = {"button_click", "pistol_shot", "reload",    "car_horn",      "door_open",
                                "door_close",   "checkpoint",  "game_over", "level_complete"};

// Searching for a std::string compares the text, not the table's pointers.
bool isMusic(const std::string& name) {
    return std::find(std::begin(kMusic), std::end(kMusic), name) != std::end(kMusic);
}

// Dividing by 32768 keeps the result within -1 up to just under 1: -32768 gives -1.0 and 16384
// gives 0.5.
double fullScale(std::int16_t s) {
    return s / 32768.0;
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique
// within its suite.
std::string clipName(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

TEST(GeneratedSounds, ManifestListsEveryClipTheGameUses) {
    const auto manifest = readManifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << test::generatedSoundDir()
                                   << ": build target mb_sounds";
    // Together with the lookups below, an equal count also rules out extra clips.
    EXPECT_EQ(manifest.size(), std::size(kMusic) + std::size(kEffects));
    for (const char* name : kMusic) {
        ASSERT_TRUE(manifest.count(name)) << name;
        EXPECT_TRUE(manifest.at(name).loop) << name;
        EXPECT_GE(manifest.at(name).seconds, 12.0) << name;
        EXPECT_LE(manifest.at(name).seconds, 20.0) << name;
    }
    for (const char* name : kEffects) {
        ASSERT_TRUE(manifest.count(name)) << name;
        EXPECT_FALSE(manifest.at(name).loop) << name;
        EXPECT_GT(manifest.at(name).seconds, 0.0) << name;
        EXPECT_LE(manifest.at(name).seconds, 3.0) << name;
    }
}

class GeneratedClip : public ::testing::TestWithParam<const char*> {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so expected_ is filled in whenever
    // a body runs.
    void SetUp() override {
        const auto manifest = readManifest();
        const auto found = manifest.find(GetParam());
        ASSERT_NE(found, manifest.end()) << GetParam() << " is not in the manifest";
        expected_ = found->second;
    }
    ManifestClip expected_;
};

TEST_P(GeneratedClip, LoadsThroughTheMixerWithItsLength) {
    test::LogCapture logs;
    SdlMixerAudioBackend backend(test::generatedSoundDir());
    ASSERT_TRUE(backend.mixing());
    const AudioClipData clip = backend.load(GetParam());
    ASSERT_NE(clip.id, 0);
    EXPECT_EQ(clip.name, GetParam());
    EXPECT_NEAR(clip.length, expected_.seconds, 0.003);
    EXPECT_EQ(logs.count(spdlog::level::warn, GetParam()), 0);
}

TEST_P(GeneratedClip, WaveformIsInRangeWithoutClippingOrOffset) {
    const auto wav = test::readWav(test::generatedSoundDir() / (std::string(GetParam()) + ".wav"));
    ASSERT_TRUE(wav) << SDL_GetError();
    EXPECT_EQ(wav->format.freq, 44100);
    EXPECT_EQ(wav->format.channels, 1);
    EXPECT_EQ(wav->format.format, AUDIO_S16LSB);
    const auto& s = wav->samples;
    ASSERT_FALSE(s.empty());
    // Dividing the sample count by the rate gives seconds only for mono; the tolerance is one
    // sample.
    EXPECT_NEAR(static_cast<double>(s.size()) / 44100.0, expected_.seconds, 1.0 / 44100.0);

    double peak = 0.0;
    double sum = 0.0;
    int clipped = 0;
    for (std::int16_t v : s) {
        peak = std::max(peak, std::abs(fullScale(v)));
        sum += fullScale(v);
        if (v >= 32767 || v <= -32767) ++clipped;
    }
    EXPECT_GE(peak, 0.3) << "too quiet";
    EXPECT_LE(peak, 0.95) << "no headroom";
    EXPECT_EQ(clipped, 0);
    EXPECT_LT(std::abs(sum / static_cast<double>(s.size())), 0.002) << "DC offset";
    // Loops may begin and end away from zero, since GeneratedMusic compares their two ends with
    // each other.
    if (!expected_.loop) {
        // A one-shot that starts or stops on a non-zero sample clicks.
        EXPECT_LT(std::abs(fullScale(s.front())), 0.002);
        EXPECT_LT(std::abs(fullScale(s.back())), 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P(Music, GeneratedClip, ::testing::ValuesIn(kMusic), clipName);
INSTANTIATE_TEST_SUITE_P(Effects, GeneratedClip, ::testing::ValuesIn(kEffects), clipName);

class GeneratedMusic : public ::testing::TestWithParam<const char*> {};

// Played in a loop, the last sample is followed by the first: that step must look like any other step
// of the music around it, or the loop clicks.
TEST_P(GeneratedMusic, LoopPointIsAsSmoothAsTheMusicAroundIt) {
    ASSERT_TRUE(isMusic(GetParam()));
    const auto wav = test::readWav(test::generatedSoundDir() / (std::string(GetParam()) + ".wav"));
    ASSERT_TRUE(wav) << SDL_GetError();
    const auto& s = wav->samples;
    constexpr std::size_t kAround = 22;  // half a millisecond each side
    // Keeps the indices below in range and the two windows apart.
    ASSERT_GT(s.size(), 4 * kAround);
    double local = 0.0;
    // Finds the largest of the 22 steps at each end of the clip.
    for (std::size_t i = 0; i < kAround; ++i) {
        local = std::max(local, std::abs(fullScale(s[i + 1]) - fullScale(s[i])));
        local = std::max(local, std::abs(fullScale(s[s.size() - 1 - i]) - fullScale(s[s.size() - 2 - i])));
    }
    const double seam = std::abs(fullScale(s.front()) - fullScale(s.back()));
    // Both limits must hold: with a local step of 0.01 the seam may reach 0.015, but with 0.02 the
    // fixed limit stops it below 0.02, not at 0.03.
    EXPECT_LT(seam, 0.02);
    EXPECT_LE(seam, 1.5 * local)
        << "the loop point is a larger step than any within half a millisecond of it";
}

INSTANTIATE_TEST_SUITE_P(Loops, GeneratedMusic, ::testing::ValuesIn(kMusic), clipName);

}  // namespace
}  // namespace mb
