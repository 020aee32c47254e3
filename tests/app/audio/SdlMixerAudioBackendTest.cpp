// The SDL2_mixer backend on the dummy device: SDL mixes in real time into nothing, so voices start,
// run for their length and end as they would on a sound card, and the final mix can be read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "AudioTestSupport.h"
#include "app/audio/SdlMixerAudioBackend.h"

namespace mb {
namespace {

using namespace std::chrono_literals;

class MixerBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend_ = std::make_unique<SdlMixerAudioBackend>(test::generatedSoundDir());
        ASSERT_TRUE(backend_->mixing());
    }
    AudioClipData load(const char* name) {
        AudioClipData clip = backend_->load(name);
        EXPECT_NE(clip.id, 0) << name << " did not load: build target mb_sounds";
        return clip;
    }
    test::LogCapture logs_;
    std::unique_ptr<SdlMixerAudioBackend> backend_;
};

TEST_F(MixerBackendTest, MissingOrBadClipIsIdZeroWithAWarningAndPlaysAsNothing) {
    for (const char* name : {"no_such_clip", "../sounds/menu_music", "sub/menu_music", "no_such_clip.ogg"}) {
        SCOPED_TRACE(name);
        const int before = logs_.count(spdlog::level::warn, name);
        const AudioClipData clip = backend_->load(name);
        EXPECT_EQ(clip.id, 0);
        EXPECT_EQ(clip.length, 0.0f);
        EXPECT_EQ(logs_.count(spdlog::level::warn, name), before + 1);
    }
    const int beforeEmpty = logs_.count(spdlog::level::warn);
    EXPECT_EQ(backend_->load("").id, 0);
    EXPECT_EQ(logs_.count(spdlog::level::warn), beforeEmpty + 1);

    // Playing what failed to load says so, once per clip rather than once per shot.
    const AudioClipData missing = backend_->load("no_such_clip");
    const int beforePlays = logs_.count(spdlog::level::warn, "not loaded");
    backend_->play(1, missing, 1.0f, true, false);
    backend_->playOneShot(missing, 1.0f);
    backend_->playOneShot(missing, 1.0f);
    EXPECT_FALSE(backend_->isPlaying(1));
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(logs_.count(spdlog::level::warn, "not loaded"), beforePlays + 1);
}

TEST_F(MixerBackendTest, LoadingAgainGivesTheSameClip) {
    const AudioClipData horn = load("car_horn");
    const AudioClipData again = load("car_horn");
    const AudioClipData shot = load("pistol_shot");
    EXPECT_EQ(again.id, horn.id);
    EXPECT_EQ(again.length, horn.length);
    EXPECT_NE(shot.id, horn.id);
}

TEST_F(MixerBackendTest, VoicePlaysUntilStoppedAndRestartsOnItsOwnChannel) {
    const AudioClipData horn = load("car_horn");
    backend_->play(1, horn, 1.0f, true, false);
    EXPECT_TRUE(backend_->isPlaying(1));
    EXPECT_FALSE(backend_->isPlaying(2));
    backend_->play(1, horn, 1.0f, true, false);  // again: starts over, does not stack
    EXPECT_EQ(Mix_Playing(-1), 1);
    backend_->stop(1);
    EXPECT_FALSE(backend_->isPlaying(1));
    EXPECT_EQ(Mix_Playing(-1), 0);
    backend_->stop(1);
    backend_->stop(42);  // never played: nothing to stop
    EXPECT_FALSE(backend_->isPlaying(42));
}

TEST_F(MixerBackendTest, NonLoopingVoiceEndsByItselfAndItsReusedChannelIsNotItsOwn) {
    const AudioClipData click = load("button_click");
    const AudioClipData shot = load("pistol_shot");
    backend_->play(3, click, 1.0f, false, false);
    ASSERT_TRUE(backend_->isPlaying(3));
    const auto ended = test::waitUntil([&] { return !backend_->isPlaying(3); }, 3s);
    ASSERT_TRUE(ended) << "an 80 ms click still playing after 3 s";
    EXPECT_GE(ended->count(), 40) << "the click ended long before its length";

    // Every channel fills with shots, so one of them reuses the click's channel.
    for (int i = 0; i < 2 * SdlMixerAudioBackend::kChannels; ++i) backend_->playOneShot(shot, 1.0f);
    EXPECT_FALSE(Mix_PlayingMusic()) << "a one-shot took the music stream";
    EXPECT_EQ(Mix_Playing(-1), SdlMixerAudioBackend::kChannels);
    EXPECT_FALSE(backend_->isPlaying(3));
    backend_->stop(3);  // must not cut the shot now on that channel
    EXPECT_EQ(Mix_Playing(-1), SdlMixerAudioBackend::kChannels);
}

TEST_F(MixerBackendTest, MusicVoicesShareTheOneMusicStream) {
    const AudioClipData menu = load("menu_music");
    const AudioClipData ingame = load("ingame_music");
    backend_->play(1, menu, 0.5f, true, true);
    EXPECT_TRUE(backend_->isPlaying(1));
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(Mix_Playing(-1), 0) << "music took a channel";
    backend_->play(2, ingame, 1.0f, true, true);
    EXPECT_FALSE(backend_->isPlaying(1));
    EXPECT_TRUE(backend_->isPlaying(2));
    backend_->stop(1);  // no longer on the stream: leaves the new track alone
    EXPECT_TRUE(backend_->isPlaying(2));
    backend_->stop(2);
    EXPECT_FALSE(Mix_PlayingMusic());
}

// Long clips stream from their files and short ones are decoded; either plays either way, with the
// length its file holds, and a clip that is not looped ends by itself on the music stream too.
TEST_F(MixerBackendTest, LongClipsStreamShortOnesAreDecodedAndEitherPlaysEitherWay) {
    struct Case {
        const char* name;
        bool decoded;
        float length;
    };
    for (const Case& c : {Case{"menu_music", false, 16.0f}, Case{"button_click", true, 0.08f}}) {
        SCOPED_TRACE(c.name);
        const AudioClipData clip = load(c.name);
        EXPECT_EQ(backend_->decoded(clip), c.decoded);
        EXPECT_NEAR(clip.length, c.length, 0.003);

        backend_->play(1, clip, 1.0f, true, true);
        EXPECT_TRUE(backend_->isPlaying(1));
        EXPECT_TRUE(Mix_PlayingMusic());
        EXPECT_EQ(Mix_Playing(-1), 0);
        backend_->play(1, clip, 1.0f, true, false);  // the same voice, now on a channel
        EXPECT_TRUE(backend_->isPlaying(1));
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_EQ(Mix_Playing(-1), 1);
        backend_->playOneShot(clip, 1.0f);
        EXPECT_EQ(Mix_Playing(-1), 2);
        backend_->stop(1);
        Mix_HaltChannel(-1);
    }
    const AudioClipData click = load("button_click");
    backend_->play(4, click, 1.0f, false, true);
    ASSERT_TRUE(backend_->isPlaying(4));
    EXPECT_TRUE(test::waitUntil([&] { return !backend_->isPlaying(4); }, 3s)) << "an 80 ms click as music still plays";
    EXPECT_EQ(logs_.count(spdlog::level::warn), 0);
}

TEST_F(MixerBackendTest, OneShotsOverlapAndNeverCutTheMusicOrAVoice) {
    const AudioClipData menu = load("menu_music");
    const AudioClipData horn = load("car_horn");
    const AudioClipData shot = load("pistol_shot");
    backend_->play(1, menu, 0.5f, true, true);
    backend_->play(2, horn, 1.0f, true, false);
    for (int i = 0; i < 5; ++i) backend_->playOneShot(shot, 1.0f);
    EXPECT_EQ(Mix_Playing(-1), 6);
    EXPECT_TRUE(Mix_PlayingMusic());

    // Far more shots than channels: the oldest shots give way, the music and the voice do not.
    for (int i = 0; i < 3 * SdlMixerAudioBackend::kChannels; ++i) backend_->playOneShot(shot, 1.0f);
    EXPECT_EQ(Mix_Playing(-1), SdlMixerAudioBackend::kChannels);
    EXPECT_TRUE(backend_->isPlaying(1));
    EXPECT_TRUE(backend_->isPlaying(2));
    EXPECT_EQ(logs_.count(spdlog::level::warn, "dropped"), 0);
}

// Clips written by the test, read back from the mixer's final output.
class MixerOutputTest : public ::testing::Test {
  protected:
    static constexpr double kAmplitude = 0.5;
    static constexpr int kSamplesPerCycle = 100;  // 441 Hz
    void SetUp() override {
        // 44 whole cycles: about a tenth of a second, so a capture spans several loop points.
        test::writeWav(dir_.path() / "tone.wav", test::sineCycles(kSamplesPerCycle, 44, kAmplitude));
        backend_ = std::make_unique<SdlMixerAudioBackend>(dir_.path());
        ASSERT_TRUE(backend_->mixing());
        int rate = 0;
        int channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&rate, &format, &channels);
        ASSERT_EQ(rate, 44100) << "the checks below assume no resampling";
        ASSERT_EQ(format, AUDIO_S16SYS);
        capture_ = std::make_unique<test::MixCapture>(channels);
    }
    void TearDown() override { capture_.reset(); }
    static double peak(const std::vector<std::int16_t>& s) {
        double top = 0.0;
        for (std::int16_t v : s) top = std::max(top, std::abs(v / 32768.0));
        return top;
    }
    test::TempDir dir_;
    test::LogCapture logs_;
    std::unique_ptr<SdlMixerAudioBackend> backend_;
    std::unique_ptr<test::MixCapture> capture_;
};

TEST_F(MixerOutputTest, LoopingMusicRunsOnWithoutAGapOrStep) {
    const AudioClipData tone = backend_->load("tone");
    ASSERT_NE(tone.id, 0);
    backend_->play(1, tone, 1.0f, true, true);
    const auto mixed = capture_->next(44100 / 2);  // half a second: five loop points
    ASSERT_FALSE(mixed.empty()) << "the mixer produced no output";

    // A seamless loop of a pure tone is that tone: no sample step beyond the sine's steepest, and
    // no run of near-silence longer than a zero crossing.
    const double steepest = 2.0 * std::numbers::pi / kSamplesPerCycle * kAmplitude;
    double largestStep = 0.0;
    int quietRun = 0;
    int longestQuietRun = 0;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        if (i > 0) largestStep = std::max(largestStep, std::abs(mixed[i] - mixed[i - 1]) / 32768.0);
        quietRun = std::abs(mixed[i] / 32768.0) < 0.02 * kAmplitude ? quietRun + 1 : 0;
        longestQuietRun = std::max(longestQuietRun, quietRun);
    }
    EXPECT_NEAR(peak(mixed), kAmplitude, 0.01);
    EXPECT_LE(largestStep, steepest * 1.05);
    EXPECT_LE(longestQuietRun, 2);
}

TEST_F(MixerOutputTest, VolumesScaleEachSoundInTheMix) {
    const AudioClipData tone = backend_->load("tone");
    ASSERT_NE(tone.id, 0);
    struct Case {
        float played;
        float setTo;
        bool music;
    };
    for (const Case& c : {Case{1.0f, 0.25f, false}, Case{0.5f, 1.0f, true}, Case{1.0f, 0.0f, true},
                          Case{0.75f, 2.0f, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "played at " << c.played << ", set to " << c.setTo << (c.music ? " (music)" : ""));
        backend_->play(7, tone, c.played, true, c.music);
        EXPECT_NEAR(peak(capture_->next(4096)), kAmplitude * c.played, 0.01);
        backend_->setVolume(7, c.setTo);
        EXPECT_NEAR(peak(capture_->next(4096)), kAmplitude * std::clamp(c.setTo, 0.0f, 1.0f), 0.01);
        backend_->stop(7);
    }
}

TEST(MixerBackendFallback, NoDeviceMeansSilentDriverAndOneWarning) {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
    test::LogCapture logs;
    SdlMixerAudioBackend backend(test::generatedSoundDir());
    EXPECT_EQ(logs.count(spdlog::level::warn), 1);
    EXPECT_EQ(logs.count(spdlog::level::warn, "no sound device"), 1);
    ASSERT_TRUE(backend.mixing());
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

    // Silent, but the game's view is unchanged: lengths, playing and stopping.
    const AudioClipData click = backend.load("button_click");
    ASSERT_NE(click.id, 0);
    EXPECT_NEAR(click.length, 0.08, 0.003);
    backend.play(1, click, 1.0f, true, false);
    backend.playOneShot(click, 1.0f);
    EXPECT_TRUE(backend.isPlaying(1));
    backend.stop(1);
    EXPECT_FALSE(backend.isPlaying(1));
    EXPECT_EQ(logs.count(spdlog::level::warn), 1);
}

TEST(MixerBackendLifetime, OnlyOneBackendAtATime) {
    auto first = std::make_unique<SdlMixerAudioBackend>(test::generatedSoundDir());
    EXPECT_THROW(SdlMixerAudioBackend second(test::generatedSoundDir()), std::logic_error);
    EXPECT_TRUE(first->mixing());  // the failed second one did not close the shared device
    EXPECT_NE(first->load("button_click").id, 0);
    first.reset();
    SdlMixerAudioBackend third(test::generatedSoundDir());
    EXPECT_TRUE(third.mixing());
}

TEST(MixerBackendFolder, MissingSoundFolderIsReportedAtOnce) {
    test::LogCapture logs;
    SdlMixerAudioBackend backend("/nonexistent/metro-brawl-sounds");
    EXPECT_EQ(logs.count(spdlog::level::warn, "/nonexistent/metro-brawl-sounds"), 1);
    EXPECT_EQ(backend.load("menu_music").id, 0);
}

}  // namespace
}  // namespace mb
