/*
 * Plays clips through AudioSource and checks the outcome on the source and in the events that a
 * recording backend keeps. A test sets a clip's length on the backend, fetches the clip by name
 * from the audio system, plays it and moves time on with engine.step.
 */
#include "engine/audio/Audio.h"

#include <gtest/gtest.h>

namespace mb {
namespace {

// The order of the members matters: audio is taken from engine and rec from audio.
struct AudioFixture : ::testing::Test {
    Engine engine;
    AudioSystem& audio = engine.system<AudioSystem>();
    RecordingAudioBackend& rec = *audio.recorder();
};

TEST_F(AudioFixture, ClipsAreLoadedOnceAndShared) {
    EXPECT_EQ(audio.clip("button_click"), audio.clip("button_click"));
}

TEST_F(AudioFixture, NonLoopingClipEndsAfterItsLengthInRealTime) {
    rec.setClipLength("door_open", 0.5f);
    auto* src = SceneObject::create("Door")->add<AudioSource>();
    src->clip = audio.clip("door_open");
    src->play();
    EXPECT_TRUE(src->isPlaying());
    Time::setTimeScale(0.0f);  // real time still passes
    // After 0.3 s the 0.5 s clip still plays; the next three steps bring it to 0.6 s.
    engine.step(0.1, 3);
    EXPECT_TRUE(src->isPlaying());
    engine.step(0.1, 3);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioFixture, LoopingMusicPlaysUntilStoppedOrDisabled) {
    rec.setClipLength("menu_music", 0.2f);
    auto* src = SceneObject::create("Music")->add<AudioSource>();
    src->clip = audio.clip("menu_music");
    src->loop = true;
    src->music = true;
    src->play();
    engine.step(0.1, 10);
    EXPECT_TRUE(src->isPlaying());
    src->sceneObject()->setActive(false);
    EXPECT_FALSE(src->isPlaying());
    ASSERT_GE(rec.events().size(), 2u);
    EXPECT_TRUE(rec.events()[0].music);
    EXPECT_TRUE(rec.events()[0].loop);
    EXPECT_EQ(rec.events().back().kind, AudioEvent::Kind::Stop);
}

TEST_F(AudioFixture, OneShotsOverlapAndScaleTheSourceVolume) {
    auto* src = SceneObject::create("Fx")->add<AudioSource>();
    src->volume = 0.5f;
    // Source volume times shot volume: 0.5 * 0.5 gives 0.25, and 0.5 * 4 gives 2, which is held at
    // 1.
    src->playOneShot(audio.clip("pistol_shot"), 0.5f);
    src->playOneShot(audio.clip("reload"), 4.0f);
    src->playOneShot(nullptr);  // logged, not played
    EXPECT_EQ(rec.played(), (std::vector<std::string>{"pistol_shot", "reload"}));
    EXPECT_FLOAT_EQ(rec.events()[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(rec.events()[1].volume, 1.0f) << "volume never goes past 1";
}

}  // namespace
}  // namespace mb
