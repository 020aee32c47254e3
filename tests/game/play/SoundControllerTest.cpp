// The audio controller: which switch guards which sound, the music source's track changes, the
// surviving singleton; and the settings panel's toggles, images and clicks.

#include "game/support/GameTestSupport.h"
#include "game/play/SettingsPopUp.h"
#include "game/play/SoundController.h"
#include "game/scenes/GameScenes.h"

using mb::AudioEvent;
using mb::Prefs;
using mb::game::SettingsPopUp;
using mb::game::SoundController;
using Clips = std::vector<std::string>;

namespace {

// The base for both halves of these tests. Two scenes each build a controller, so a test can load
// the second while the first one's controller is alive, and start-up noise is cleared so the tests
// read only events they caused.
class Sound : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        engine.addScene("WithAudio", [](mb::Scene&) { mb::game::buildSoundController(); });
        engine.addScene("AlsoWithAudio", [](mb::Scene&) { mb::game::buildSoundController(); });
        ASSERT_TRUE(engine.loadSceneNow("WithAudio"));
        // The controller is looked up only after a frame has run. The ASSERT below keeps sc() from
        // dereferencing a null instance in the tests.
        engine.step();
        ASSERT_TRUE(SoundController::instance_);
        audio().clearEvents();
    }
    SoundController& sc() { return *SoundController::current(); }

    // The stored switches are inverted: 0 means on and 1 means off. setSwitches(true, false)
    // therefore writes IsSoundOn = 0 and IsMusicOn = 1.
    void setSwitches(bool soundOn, bool musicOn) {
        Prefs::setInt("IsSoundOn", soundOn ? 0 : 1);
        Prefs::setInt("IsMusicOn", musicOn ? 0 : 1);
    }
    // Events on the music source only.
    std::vector<AudioEvent> musicEvents() {
        // Play, Stop and Volume events pass the filter in the order they were recorded, so the
        // tests can check a sequence by index.
        std::vector<AudioEvent> out;
        for (const AudioEvent& e : audio().events())
            if (e.kind != AudioEvent::Kind::OneShot) out.push_back(e);
        return out;
    }
};

struct SwitchCase {
    bool soundOn, musicOn;
    Clips heard;
    // GoogleTest finds this through the argument's type and prints the readable text instead of
    // raw bytes when a case fails.
    friend void PrintTo(const SwitchCase& c, std::ostream* os) {
        *os << "sound " << (c.soundOn ? "on" : "off") << ", music " << (c.musicOn ? "on" : "off");
    }
};
class EffectSwitches : public Sound, public ::testing::WithParamInterface<SwitchCase> {};

// Every effect operation once, in the table's order; the case lists what is heard.
TEST_P(EffectSwitches, EachEffectFollowsItsOwnSwitch) {
    const SwitchCase c = GetParam();
    setSwitches(c.soundOn, c.musicOn);
    // The methods are called by name, so a name the controller doesn't know fails here with that
    // name. The order matters: the first four follow the sound switch and the last five the music
    // switch, which lets both() be a plain concatenation.
    for (const char* op : {"ButtonClickPlay", "HornPlay", "ShootPlay", "ReloadPlay", "CheckPointSound",
                           "DoorOpenPlay", "DoorClosePlay", "GameOverSound", "GameComplete"})
        ASSERT_TRUE(sc().callByName(op)) << op;
    EXPECT_EQ(oneShots(), c.heard);
    // One-shots play at full volume, unlike the menu music, which is turned down to half.
    for (const AudioEvent& e : audio().events()) EXPECT_FLOAT_EQ(e.volume, 1.0f) << e.clip;
    EXPECT_TRUE(musicEvents().empty()) << "effects never touch the music source";
}

// Clip names in the order of the operations above. Adding an operation means adding its clip at
// the same place in the list of the switch that guards it.
const Clips kSoundEffects{"button_click", "car_horn", "pistol_shot", "reload"};
const Clips kMusicEffects{"checkpoint", "door_open", "door_close", "game_over", "level_complete"};
Clips both() {
    Clips all = kSoundEffects;
    all.insert(all.end(), kMusicEffects.begin(), kMusicEffects.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Switches, EffectSwitches,
                         ::testing::Values(SwitchCase{true, true, both()},
                                           // music off, sound on: shots, reloads, horn and clicks only
                                           SwitchCase{true, false, kSoundEffects},
                                           SwitchCase{false, true, kMusicEffects},
                                           SwitchCase{false, false, {}}));

TEST_F(Sound, MenuMusicPlaysAtHalfVolumeOnlyWithMusicOn) {
    // With music off the call leaves no event at all, not even a Stop. InGamePlay differs here, as
    // the next test shows.
    setSwitches(true, false);
    sc().MenuMusicPlay();
    EXPECT_TRUE(audio().events().empty());

    setSwitches(true, true);
    sc().MenuMusicPlay();
    auto events = musicEvents();
    // Exactly two events: the looping track starts, then the source's volume is set to 0.5.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::Play);
    EXPECT_EQ(events[0].clip, "menu_music");
    EXPECT_TRUE(events[0].loop && events[0].music);
    EXPECT_EQ(events[1].kind, AudioEvent::Kind::Volume);
    EXPECT_FLOAT_EQ(events[1].volume, 0.5f);
    EXPECT_TRUE(sc().audioLoop->isPlaying());
}

TEST_F(Sound, InGameMusicAlwaysStopsTheSourceAndKeepsItsVolume) {
    setSwitches(true, true);
    // Played first to leave the source at 0.5. InGamePlay sends no Volume event of its own, so its
    // Play event carries whatever the last track left.
    sc().MenuMusicPlay();
    audio().clearEvents();
    sc().InGamePlay();
    auto events = musicEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(events[1].kind, AudioEvent::Kind::Play);
    EXPECT_EQ(events[1].clip, "ingame_music");
    EXPECT_FLOAT_EQ(events[1].volume, 0.5f) << "the menu music left the source at half volume";

    // With music off the stop still happens and nothing replaces the track.
    setSwitches(true, false);
    audio().clearEvents();
    sc().InGamePlay();
    events = musicEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, AudioEvent::Kind::Stop);
    EXPECT_FALSE(sc().audioLoop->isPlaying());
}

TEST_F(Sound, ASecondControllerRemovesItselfAndTheFirstKeepsPlaying) {
    // Taken before the scene change, to prove afterwards that the instance is the same object and
    // not a replacement.
    SoundController* first = &sc();
    sc().InGamePlay();
    engine.loadSceneNow("AlsoWithAudio");
    // Two frames pass before the controllers are counted, so the duplicate has time to remove
    // itself.
    engine.step(1.0 / 60, 2);
    EXPECT_EQ(SoundController::instance_.get(), first);
    EXPECT_EQ(engine.findAll<SoundController>().size(), 1u);
    EXPECT_EQ(first->sceneObject()->scene(), &engine.persistentScene());
    EXPECT_TRUE(first->audioLoop->isPlaying()) << "the scene change must not stop the surviving music";
}

// ---------------------------------------------------------------- settings panel

class Settings : public Sound {
  protected:
    void SetUp() override {
        Sound::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        engine.addScene("Settings", [this](mb::Scene&) { buildPanel(); });
    }
    // Loads a freshly built panel while the controller from the first scene lives on. Switches
    // must be set before this call, because the panel reads them when it starts.
    void openPanel() {
        ASSERT_TRUE(engine.loadSceneNow("Settings"));
        engine.step();
        audio().clearEvents();
    }
    void buildPanel() {
        mb::SceneObject* canvas = mb::SceneObject::create("Canvas");
        canvas->add<mb::Canvas>();
        mb::SceneObject* panel = mb::SceneObject::create("SettingsPanel", &canvas->transform());
        auto* popUp = panel->add<SettingsPopUp>([&](SettingsPopUp& p) {
            // Only the position tells these sprites apart: 0 and 1 are the sound pair, 2 and 3 the
            // music pair, on before off.
            for (const char* n : {"sound on", "sound off", "music on", "music off"})
                p.btnImgList.push_back(std::make_shared<mb::Sprite>(mb::Sprite{n}));
        });
        auto addButton = [&](const char* name, const char* method) {
            mb::SceneObject* o = mb::SceneObject::create(name, &panel->transform());
            o->add<mb::UiRect>();
            auto* img = o->add<mb::Image>();
            // The listener is bound by method name, so renaming a SettingsPopUp handler means
            // changing the strings below too.
            o->add<mb::Button>()->onClick.addListener(popUp, method);
            return img;
        };
        popUp->soundImg = addButton("SoundBtn", "SoundBtnClick");
        popUp->musicImg = addButton("MusicBtn", "MusicBtnClick");
        addButton("CloseBtn", "CloseBtnClick");
    }
    std::string shown(const char* button) {
        const mb::Sprite* s = object(button)->component<mb::Image>()->activeSprite();
        // A missing sprite becomes a readable mismatch instead of a null dereference.
        return s ? s->name : "<none>";
    }
};

TEST_F(Settings, ImagesShowTheStoredSwitchesWhenThePanelStarts) {
    struct Case {
        bool soundOn, musicOn;
        const char *sound, *music;
    };
    for (Case c :
         {Case{true, true, "sound on", "music on"}, Case{false, true, "sound off", "music on"},
          Case{true, false, "sound on", "music off"}, Case{false, false, "sound off", "music off"}}) {
        setSwitches(c.soundOn, c.musicOn);
        openPanel();
        EXPECT_EQ(shown("SoundBtn"), c.sound);
        EXPECT_EQ(shown("MusicBtn"), c.music);
    }
}

TEST_F(Settings, SoundToggleClicksOnlyWhenSoundIsNowOn) {
    openPanel();
    {
        mbtest::LogCapture log;
        ASSERT_TRUE(click("SoundBtn"));
        // The log gives the state before the toggle: the first click logs True and stores 1 (off),
        // the second logs False and stores 0 (on).
        EXPECT_EQ(log.count(spdlog::level::info, "sound == True"), 1);
    }
    EXPECT_EQ(Prefs::getInt("IsSoundOn"), 1);
    EXPECT_EQ(shown("SoundBtn"), "sound off");
    EXPECT_TRUE(oneShots().empty()) << "switching sound off is silent";

    {
        mbtest::LogCapture log;
        ASSERT_TRUE(click("SoundBtn"));
        EXPECT_EQ(log.count(spdlog::level::info, "sound == False"), 1);
    }
    // The default of -1 separates a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::getInt("IsSoundOn", -1), 0);
    EXPECT_EQ(shown("SoundBtn"), "sound on");
    // The click is heard because the new state is already in force when the effect is asked for.
    EXPECT_EQ(oneShots(), Clips{"button_click"});
}

TEST_F(Settings, MusicToggleStopsTheTrackThenStartsTheMenuMusicWhateverPlayedBefore) {
    openPanel();
    // Starts the in-game track so that the second toggle can show it isn't resumed: menu_music
    // starts instead.
    sc().InGamePlay();
    audio().clearEvents();

    ASSERT_TRUE(click("MusicBtn"));
    EXPECT_EQ(Prefs::getInt("IsMusicOn"), 1);
    EXPECT_EQ(shown("MusicBtn"), "music off");
    // Music is now off, yet the click sounds, since it follows the sound switch alone.
    EXPECT_EQ(oneShots(), Clips{"button_click"});
    EXPECT_FALSE(sc().audioLoop->isPlaying());

    audio().clearEvents();
    ASSERT_TRUE(click("MusicBtn"));
    EXPECT_EQ(Prefs::getInt("IsMusicOn", -1), 0);
    EXPECT_EQ(shown("MusicBtn"), "music on");
    auto events = musicEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].clip, "menu_music");
    EXPECT_FLOAT_EQ(events[1].volume, 0.5f);
}

TEST_F(Settings, MusicToggleClickIsUnderTheSoundSwitch) {
    setSwitches(false, true);
    openPanel();
    ASSERT_TRUE(click("MusicBtn"));
    EXPECT_TRUE(oneShots().empty());
    EXPECT_EQ(Prefs::getInt("IsMusicOn"), 1);
}

TEST_F(Settings, CloseClicksAndHidesThePanel) {
    openPanel();
    ASSERT_TRUE(click("CloseBtn"));
    EXPECT_EQ(oneShots(), Clips{"button_click"});
    EXPECT_FALSE(active("SettingsPanel"));
}

// Runs without the fixture, so no controller exists. The panel has no images or sprites either,
// and the handlers must cope with that as well.
TEST(SettingsWithoutAudio, TogglesStillStoreAndAWarningSaysWhyItIsSilent) {
    mb::Engine engine;
    auto store = std::make_shared<mb::MemoryPrefs>();
    Prefs::setBackend(store);
    mbtest::LogCapture log;
    engine.addScene("Bare",
                    [](mb::Scene&) { mb::SceneObject::create("Panel")->add<SettingsPopUp>(); });
    ASSERT_TRUE(engine.loadSceneNow("Bare"));
    engine.step();
    auto* popUp = engine.findFirst<SettingsPopUp>();
    popUp->SoundBtnClick();
    popUp->MusicBtnClick();
    // Read from the store itself; at() throws if a toggle never wrote its key.
    EXPECT_EQ(store->values().at("IsSoundOn"), 1);
    EXPECT_EQ(store->values().at("IsMusicOn"), 1);
    // Two clicks, but a single warning.
    EXPECT_EQ(log.count(spdlog::level::warn, "no audio controller"), 1);
    // The backend is global, so it is detached before later tests run.
    Prefs::setBackend(nullptr);
}

}  // namespace
