// The level flow through the real "GamePlay" scene: set-up from the saved choices, the briefing, the
// countdown, kills and pickups, the win and its rewards, health and failure, and every panel button.

#include "game/support/GameTestSupport.h"
#include "game/play/SoundController.h"
#include "game/scenes/GameScenes.h"
#include "engine/device/Device.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

using mb::Prefs;
using mb::game::GamePlayController;
using mb::game::Placeholders;

namespace {

// Builds a small level world, loads its "GamePlay" scene and plays it by calling the controller,
// setting its static counters or clicking panel buttons. Kills and pickups travel through static
// counters and a flag, which the controller picks up on a following frame; a win reached that way
// comes two seconds of game time later, while LevelWin and LevelFailed act at once. The saved
// level and mode must be stored before the scene loads, because the level is built from them. A
// restart replaces the controller, so it is looked up at each use, whereas the static counters and
// the preferences live on across scenes. Sounds and interstitials are counted from the last
// clearing.
class Level : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        const mb::game::GameWorld world = mbtest::smallLevelWorld();
        // Kept as a copy, so the tests compare with the same definitions the scenes are built
        // from.
        levels = *world.levels;
        mb::game::registerGameScenes(engine, world);
    }
    // Loads "GamePlay" and runs its first frame (the controller's scene start).
    void start(int levelIndex = 0, int mode = 0) {
        // Both choices are stored before the load; written later, they would come too late for the
        // scene's start.
        Prefs::setInt("Level", levelIndex);
        Prefs::setInt("Mode", mode);
        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step();
        ASSERT_NE(gc(), nullptr);
        // Drops what the scene's start itself played and asked for, so a test counts only what it
        // causes.
        audio().clearEvents();
        interstitials.clear();
    }
    GamePlayController* gc() { return engine.findFirst<GamePlayController>(); }
    std::string activeScene() { return mb::Scenes::active().name; }

    // What an enemy does when it dies, and a pickup when it is taken.
    void kill(int n = 1) {
        // The counter alone does nothing: the flag is what asks the controller for a task check on
        // its next frame, and the controller clears it again.
        GamePlayController::KillCounter += n;
        GamePlayController::checkTask = true;
    }
    void pickCoin() {
        ++GamePlayController::collectCoins;
        GamePlayController::checkTask = true;
    }
    void win() {
        // Wins directly, without the delay that follows a reached kill target, and then drops the
        // sounds the win made.
        gc()->LevelWin();
        audio().clearEvents();
    }

    mb::game::LevelSet levels;
};

// ---------------------------------------------------------------- scene start

struct StartCase {
    const char* name;
    std::optional<int> level, mode, night;  // nothing stored when empty
    // The level expected to be built, which differs from the stored one when that lies outside 0
    // to 10.
    int playedLevel;
    bool easy;
    bool nightSky;
    // GoogleTest finds this function by the argument's type and prints the name instead of the raw
    // bytes.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};
class SceneStart : public Level, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SceneStart, BuildsTheLevelFromTheSavedChoices) {
    const StartCase c = GetParam();
    // Only given values are stored, so the first-run case starts with these keys absent.
    if (c.level) Prefs::setInt("Level", *c.level);
    if (c.mode) Prefs::setInt("Mode", *c.mode);
    if (c.night) Prefs::setInt("night", *c.night);
    mb::Time::setTimeScale(0.0f);  // left over from a paused level before
    ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
    engine.step();

    const int L = c.playedLevel;
    const mb::game::LevelDef& def = levels.levels[static_cast<size_t>(L)];
    EXPECT_EQ(gc()->levelIndex(), L);
    // Eleven groups, 0 to 10; exactly the played one may be on, and its task group only in easy
    // mode.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(active("Level_" + std::to_string(i)), i == L) << "content group " << i;
        EXPECT_EQ(active("EasyTask_" + std::to_string(i)), c.easy && i == L) << "task group " << i;
    }
    EXPECT_EQ(active("AllEnemies"), !c.easy);
    EXPECT_TRUE(active("ObjectivePanel"));
    EXPECT_EQ(text("ObjectiveTxt"), c.easy ? def.easyObjective : def.objective);
    const glm::vec3 at = object("PlayerModel")->transform().position();
    EXPECT_FLOAT_EQ(at.x, def.playerStart.x);
    EXPECT_FLOAT_EQ(at.z, def.playerStart.z);
    EXPECT_EQ(mb::SceneSky::skybox()->name, c.nightSky ? "NightSky" : "DaySky");
    EXPECT_FLOAT_EQ(mb::Time::timeScale(), 1.0f);

    EXPECT_EQ(text("totalEnimiesTxt"), std::to_string(def.killTarget));
    for (const char* zero : {"killEnimiesTxt", "totalCarsTxt", "pickCarsTxt", "totalDiamondsTxt",
                             "CollectDiamondsTxt", "totalCoinsTxt"})
        EXPECT_EQ(text(zero), "0") << zero;
    EXPECT_EQ(text("remainingBulletTxt"), "12");
    EXPECT_EQ(text("totalBulletsTxt"), "24");
    EXPECT_EQ(text("minutesTxt"), "--") << "the countdown labels wait for the countdown";
    EXPECT_FLOAT_EQ(object("healthImg")->component<mb::Image>()->fillAmount(), 1.0f);

    // The music: the source stopped, then the in-game track.
    const auto& events = audio().events();
    // The size is unsigned, so with fewer than two events the index size() - 2 would wrap round;
    // the test has to stop here in that case.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, mb::AudioEvent::Kind::Stop);
    EXPECT_EQ(events.back().clip, "ingame_music");
}

// Mode 0 or a missing mode is easy, while 1 and 2 are both normal. Only a night value of 1 brings
// the night sky, so 2 gives day. Stored levels are limited to the tables: 42 plays level 10 and -5
// plays level 0.
INSTANTIATE_TEST_SUITE_P(Choices, SceneStart,
                         ::testing::Values(StartCase{"FirstRunEasyDayLevel0", {}, {}, {}, 0, true, false},
                                           StartCase{"NormalNight", 3, 1, 1, 3, false, true},
                                           StartCase{"TwoMeansNormalAndDay", 6, 2, 2, 6, false, false},
                                           StartCase{"LastLevel", 10, 0, 0, 10, true, false},
                                           StartCase{"EditedLevelBeyondTheTables", 42, 1, 0, 10, false,
                                                     false},
                                           StartCase{"EditedNegativeLevel", -5, 0, 0, 0, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- briefing and countdown

TEST_F(Level, BriefingHoldsTheCountdownWhileKillsAlreadyCountAndWin) {
    start(0);
    const float full = levels.levels[0].timer;
    // Five seconds with the objective still open must not take anything off the timer.
    run(5);
    EXPECT_FLOAT_EQ(gc()->remainingTime(), full);
    EXPECT_FALSE(gc()->countdownRunning());

    mbtest::LogCapture log;
    // Level 0 has a target of 2, so this reaches it in one go, and the log line names the same
    // number.
    kill(levels.levels[0].killTarget);
    engine.step();
    EXPECT_EQ(log.count(spdlog::level::info, "Enimies kill = 2"), 1);
    EXPECT_FALSE(GamePlayController::checkTask);
    // Just past the two seconds between reaching the target and the win.
    run(2.1);
    EXPECT_TRUE(active("WinPanel")) << "a kill in the briefing can win the level";
    EXPECT_FLOAT_EQ(gc()->remainingTime(), full);

    // Closing the objective now does not start a countdown for a level already won.
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    run(1);
    EXPECT_FALSE(gc()->countdownRunning());
}

TEST_F(Level, CountdownLabelsShowWholeMinutesAndSeconds) {
    start(0);  // 180 s
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    struct Point {
        double at;  // seconds since the objective closed
        const char *minutes, *seconds;
    };
    // run takes a duration, not a moment, so the time already played is subtracted for each point.
    double now = 0;
    // The time left is 180 minus the point, cut to whole seconds. At 54.5 s there are 125.5 s
    // left, shown as 2 and 5 without a leading zero; at 60.5 s there are 119.5 s left, shown as 1
    // and 59.
    for (Point p : {Point{0.25, "2", "59"}, Point{54.5, "2", "5"}, Point{60.5, "1", "59"},
                    Point{120.75, "0", "59"}, Point{175.5, "0", "4"}}) {
        run(p.at - now);
        now = p.at;
        EXPECT_EQ(text("minutesTxt"), p.minutes) << "at " << p.at;
        EXPECT_EQ(text("secondTxt"), p.seconds) << "at " << p.at;
    }
    EXPECT_FALSE(active("FailedPanel"));
    // Half a second past the full 180 s, so the timer has run out whatever the exact frame.
    run(180.5 - now);
    EXPECT_TRUE(active("FailedPanel")) << "time is up";
    EXPECT_FALSE(gc()->countdownRunning());
    EXPECT_EQ(heard("game_over"), 1);
    EXPECT_EQ(requested(Placeholders::UseLevelFail), 1);
    // The last frame takes the timer below zero; the labels behind the fail panel stop at 0 and 0,
    // and the panel says why.
    EXPECT_LT(gc()->remainingTime(), 0.0f);
    EXPECT_EQ(text("minutesTxt"), "0");
    EXPECT_EQ(text("secondTxt"), "0");
    EXPECT_EQ(text("FailTxt"), mb::game::kTimeUpReason);
}

TEST_F(Level, AFailOnHealthKeepsThePanelsOwnWords) {
    start(0);
    // Read before the hit, since the panel's own text is what must still be there afterwards.
    const std::string words = text("FailTxt");
    // Twice a full bar, so a single hit ends the level.
    gc()->PlayerHealth(2.0f);
    EXPECT_TRUE(active("FailedPanel"));
    EXPECT_EQ(text("FailTxt"), words);
    EXPECT_NE(words, mb::game::kTimeUpReason);
}

// ---------------------------------------------------------------- winning

TEST_F(Level, KillTargetWinsTwoSecondsLaterAndPaysOnce) {
    start(2);  // kill target 4
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    audio().clearEvents();
    kill(3);
    // Longer than the win's delay, so a win wrongly started by three kills would have shown by
    // now.
    run(3);
    EXPECT_FALSE(active("WinPanel")) << "one short of the target";

    kill();
    // 1.9 s and then 2.1 s after the last kill bracket the two-second delay.
    run(1.9);
    EXPECT_FALSE(active("WinPanel"));
    run(0.2);
    EXPECT_TRUE(active("WinPanel"));
    EXPECT_FALSE(gc()->countdownRunning());
    // Level 2 was played with nothing unlocked in the store, and the count goes from 0 to 1, not
    // to 3.
    EXPECT_EQ(Prefs::getInt("TotalLevels"), 1) << "one more level opens, not the one after this";
    EXPECT_EQ(Prefs::getInt("TotalCash"), 1000);
    EXPECT_EQ(Prefs::getInt("TotalCoins"), 11335);
    EXPECT_EQ(heard("level_complete"), 1);
    EXPECT_EQ(requested(Placeholders::UseLevelComplete), 1);

    // Kills and pickups after the target ask again; the level stays won and paid once.
    kill();
    // The late kill and the late coin each request a task check of their own, and neither may
    // start a second win.
    run(0.5);
    pickCoin();
    run(5);
    EXPECT_EQ(Prefs::getInt("TotalCash"), 1000);
    EXPECT_EQ(Prefs::getInt("TotalCoins"), 11335);
    EXPECT_EQ(heard("level_complete"), 1);
    EXPECT_EQ(requested(Placeholders::UseLevelComplete), 1);
    // The coin is still counted after the win, although it pays nothing.
    EXPECT_EQ(text("collectCoinsTxt"), "1");
}

TEST_F(Level, KillTargetOfZeroWinsAfterTheFirstPickup) {
    // A level file may set a target of 0: the first task check wins.
    mb::game::GamePlayController* c = nullptr;
    start(0);
    c = gc();
    // Changed once the level has started, so the target has to be read at the task check and not
    // kept from the start.
    c->NoOfEnemies[0] = 0;
    run(3);
    EXPECT_FALSE(active("WinPanel")) << "no task check has run yet";
    // A pickup leaves the kill count at 0, which already meets a target of 0; what was lacking was
    // the check that a pickup asks for.
    pickCoin();
    run(2.1);
    EXPECT_TRUE(active("WinPanel"));
}

struct UnlockCase {
    // The two unlocked values are the stored "TotalLevels" before and after the win.
    int level, unlockedBefore, unlockedAfter;
    friend void PrintTo(const UnlockCase& c, std::ostream* os) {
        *os << "level " << c.level << " with " << c.unlockedBefore << " unlocked";
    }
};
class Unlocking : public Level, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(Unlocking, OnlyAtOrAboveTheUnlockedLevelAndNeverPastTen) {
    const UnlockCase c = GetParam();
    Prefs::setInt("TotalLevels", c.unlockedBefore);
    Prefs::setInt("TotalCash", 500);
    start(c.level);
    // Called directly, since the rewards are written within the call and no delay has to be waited
    // for.
    gc()->LevelWin();
    EXPECT_EQ(Prefs::getInt("TotalLevels"), c.unlockedAfter);
    EXPECT_EQ(Prefs::getInt("TotalCash"), 1500) << "every win pays";
}

// The count goes up by one when the played level is at or above it: 5 with 5 gives 6, and 5 with 2
// gives 3, not 6. Level 3 with 5 unlocked changes nothing, and a count of 10 is the limit.
INSTANTIATE_TEST_SUITE_P(Levels, Unlocking,
                         ::testing::Values(UnlockCase{0, 0, 1}, UnlockCase{5, 5, 6}, UnlockCase{5, 2, 3},
                                           UnlockCase{9, 9, 10}, UnlockCase{3, 5, 5}, UnlockCase{10, 10, 10},
                                           UnlockCase{10, 4, 4}));

struct NextCase {
    int level, storedAfter;
    friend void PrintTo(const NextCase& c, std::ostream* os) { *os << "from level " << c.level; }
};
class NextLevel : public Level, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextLevel, StoresTheFollowingLevelSetsSpiderAndOpensLevelSelection) {
    const NextCase c = GetParam();
    start(c.level);
    // The level is won first, because the next button belongs to the win panel.
    win();
    ASSERT_TRUE(click("NextBtn"));
    // The level and the spider flag are checked before the step, so both are in place when the
    // next scene loads.
    EXPECT_EQ(Prefs::getInt("Level"), c.storedAfter);
    EXPECT_EQ(GamePlayController::spider, 1);
    engine.step();
    EXPECT_EQ(activeScene(), "levelselection");
}

// From the last level, 10, the next one is 0 again.
INSTANTIATE_TEST_SUITE_P(Levels, NextLevel,
                         ::testing::Values(NextCase{0, 1}, NextCase{9, 10}, NextCase{10, 0}));

// ---------------------------------------------------------------- health and failure

TEST_F(Level, HealthHitsShowBloodAndFailTheLevelOnce) {
    start(0);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    audio().clearEvents();
    mb::Image* bar = object("healthImg")->component<mb::Image>();

    // The fill goes from 1 to 0.6, then to 0.2, and the third hit would take it to -0.2 but for
    // the stop at empty.
    gc()->PlayerHealth(0.4f);
    EXPECT_TRUE(active("bloodImg"));
    // 0.45 s and then 0.55 s bracket the moment when the blood disappears.
    run(0.45);
    EXPECT_TRUE(active("bloodImg"));
    run(0.1);
    EXPECT_FALSE(active("bloodImg"));
    gc()->PlayerHealth(0.4f);
    EXPECT_NEAR(bar->fillAmount(), 0.2f, 1e-6);
    EXPECT_FALSE(active("FailedPanel"));

    gc()->PlayerHealth(0.4f);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f) << "the bar stops at empty";
    EXPECT_TRUE(active("FailedPanel"));
    EXPECT_FALSE(gc()->countdownRunning());
    for (int i = 0; i < 5; ++i) gc()->PlayerHealth(0.01f);  // the enemies keep punching
    run(1);
    // The hits on an already empty bar must not fail the level again, which would repeat the sound
    // and the interstitial.
    EXPECT_EQ(heard("game_over"), 1);
    EXPECT_EQ(requested(Placeholders::UseLevelFail), 1);
}

TEST_F(Level, AWonLevelIsNotFailedAndAFailedLevelIsNotWon) {
    start(0);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    win();
    // A hit worth the full bar, which would fail a level still being played.
    gc()->PlayerHealth(1.0f);
    run(1);
    EXPECT_FALSE(active("FailedPanel")) << "an empty bar after a win";
    EXPECT_EQ(heard("game_over"), 0);

    // A second level in the same test: the scene and its controller are new, while the preferences
    // keep the first win's cash.
    start(1);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    kill(levels.levels[1].killTarget);
    // Inside the two-second delay, so the win is still pending when the last punch lands.
    run(0.5);
    gc()->PlayerHealth(1.0f);  // the last punch lands before the delayed win
    // Well past the moment when the pending win would have come.
    run(3);
    EXPECT_TRUE(active("FailedPanel"));
    EXPECT_FALSE(active("WinPanel"));
    EXPECT_EQ(Prefs::getInt("TotalCash"), 1000) << "only the first level paid";
}

// ---------------------------------------------------------------- restart

TEST_F(Level, RestartResetsTheLevelButNotTheCoinCount) {
    start(0);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    kill();
    pickCoin();
    pickCoin();
    // Lets the countdown run visibly down, so the full timer after the restart is a real reset.
    run(10);
    ASSERT_EQ(text("killEnimiesTxt"), "0") << "enemies write this label themselves";
    // An exact number, so the static coin counter has to be zero when the test begins.
    ASSERT_EQ(text("collectCoinsTxt"), "2");
    object("remainingBulletTxt")->component<mb::Text>()->text = "7";  // as shots would
    object("healthImg")->component<mb::Image>()->setFillAmount(0.5f);

    ASSERT_TRUE(click("PauseBtn"));
    ASSERT_TRUE(click("PauseRestartBtn"));
    engine.step();  // the load
    engine.step();  // the new scene's start
    EXPECT_EQ(activeScene(), "GamePlay");
    // The kill counter is static and would survive the load by itself, so the restart has to reset
    // it, unlike the coin counter.
    EXPECT_EQ(GamePlayController::KillCounter, 0);
    EXPECT_FLOAT_EQ(gc()->remainingTime(), levels.levels[0].timer);
    EXPECT_FALSE(gc()->countdownRunning()) << "a restart begins with the briefing";
    EXPECT_TRUE(active("ObjectivePanel"));
    EXPECT_EQ(text("remainingBulletTxt"), "12");
    EXPECT_EQ(text("totalBulletsTxt"), "24");
    EXPECT_FLOAT_EQ(object("healthImg")->component<mb::Image>()->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(mb::Time::timeScale(), 1.0f);

    // The two coins from before the restart and this one make 3.
    pickCoin();
    engine.step();
    EXPECT_EQ(text("collectCoinsTxt"), "3") << "coins count since the program started";
}

// ---------------------------------------------------------------- pause

TEST_F(Level, PauseStopsTheCountdownAndAPendingWinUntilResume) {
    start(0);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    run(10);
    kill(levels.levels[0].killTarget);
    // One frame for the task check, so that the win's delay is already running when the pause
    // begins.
    engine.step();
    const float left = gc()->remainingTime();
    ASSERT_TRUE(click("PauseBtn"));
    // Far longer than the delay, so a win timed in real time would come during the pause.
    run(30);
    EXPECT_FLOAT_EQ(gc()->remainingTime(), left);
    EXPECT_FALSE(active("WinPanel")) << "the delayed win waits while paused";

    ASSERT_TRUE(click("ResumeBtn"));
    // Long enough for the rest of the delay, which goes on from where the pause stopped it.
    run(2.1);
    EXPECT_TRUE(active("WinPanel"));
    EXPECT_LT(gc()->remainingTime(), left);
}

// ---------------------------------------------------------------- the panel buttons

enum class Opened { Nothing, Pause, Win, Fail };
struct ButtonCase {
    const char* button;
    // The state to bring about before the click, because most of the buttons sit on a panel that
    // has to be open.
    Opened before;
    const char* sceneAfter;  // nullptr: the scene stays
    // Further checks made right after the click and before the next frame; when empty, only the
    // shared checks apply.
    std::function<void(Level&)> check;
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.button; }
};

class PanelButton : public Level, public ::testing::WithParamInterface<ButtonCase> {
  public:
    // The fixture's helpers are protected and the checks are lambdas outside the class, so these
    // public methods pass the calls on.
    bool isActive(const char* name) { return active(name); }
    GamePlayController* controller() { return gc(); }
    int asked(Placeholders p) { return requested(p); }
};

TEST_P(PanelButton, ClicksThenDoesItsChoice) {
    const ButtonCase& c = GetParam();
    start(4);
    switch (c.before) {
        case Opened::Nothing:
            break;
        case Opened::Pause:
            ASSERT_TRUE(click("PauseBtn"));
            break;
        case Opened::Win:
            gc()->LevelWin();
            break;
        case Opened::Fail:
            gc()->LevelFailed();
            break;
    }
    // Opening a panel may itself click and ask for an interstitial; clearing here leaves only what
    // the tested button does.
    audio().clearEvents();
    interstitials.clear();
    // Turns false once its object is destroyed. A restart loads a scene of the same name, so the
    // name alone would not show that the level was replaced.
    mb::Ref<mb::SceneObject> oldController(gc()->sceneObject());

    ASSERT_TRUE(click(c.button));
    EXPECT_EQ(heard("button_click"), 1);
    if (c.check) c.check(*this);
    // Scene changes take effect with the next frame.
    engine.step();
    if (c.sceneAfter) {
        EXPECT_EQ(activeScene(), c.sceneAfter);
        EXPECT_FLOAT_EQ(mb::Time::timeScale(), 1.0f) << "leaving the level ends a pause";
        EXPECT_FALSE(oldController) << "the level's scene was replaced";
    } else {
        EXPECT_EQ(activeScene(), "GamePlay");
    }
}

// Each check receives the fixture as a Level and casts it down, which holds because the test
// passes itself and is a PanelButton. The restart and home buttons need no check of their own,
// since the scene, the time scale and the replaced controller are tested for them anyway.
INSTANTIATE_TEST_SUITE_P(Choices, PanelButton,
                         ::testing::Values(ButtonCase{"ObjectiveCloseBtn", Opened::Nothing, nullptr,
                                                      [](Level& l) {
                                                          auto& p = static_cast<PanelButton&>(l);
                                                          EXPECT_FALSE(p.isActive("ObjectivePanel"));
                                                          EXPECT_TRUE(p.controller()->countdownRunning());
                                                      }},
                                           ButtonCase{"PauseBtn", Opened::Nothing, nullptr,
                                                      [](Level& l) {
                                                          auto& p = static_cast<PanelButton&>(l);
                                                          EXPECT_TRUE(p.isActive("PausePanel"));
                                                          EXPECT_FLOAT_EQ(mb::Time::timeScale(), 0.0f);
                                                          EXPECT_EQ(p.asked(Placeholders::UseGamePause), 1);
                                                      }},
                                           ButtonCase{"ResumeBtn", Opened::Pause, nullptr,
                                                      [](Level& l) {
                                                          EXPECT_FALSE(static_cast<PanelButton&>(l).isActive(
                                                              "PausePanel"));
                                                          EXPECT_FLOAT_EQ(mb::Time::timeScale(), 1.0f);
                                                      }},
                                           ButtonCase{"PauseRestartBtn", Opened::Pause, "GamePlay", {}},
                                           ButtonCase{"PauseHomeBtn", Opened::Pause, "MainMenu", {}},
                                           ButtonCase{"NextBtn", Opened::Win, "levelselection", {}},
                                           ButtonCase{"WinRestartBtn", Opened::Win, "GamePlay", {}},
                                           ButtonCase{"WinHomeBtn", Opened::Win, "MainMenu", {}},
                                           ButtonCase{"FailRestartBtn", Opened::Fail, "GamePlay", {}},
                                           ButtonCase{"FailHomeBtn", Opened::Fail, "MainMenu", {}}),
                         [](const auto& p) { return std::string(p.param.button); });

// The keys a player reaches for: Escape or Start (the topmost panel's back) opens and closes the
// pause panel; focus starts on each panel's main button and keeps to the panel over the HUD; the
// pause panel's quit asks once before the game ends.
TEST_F(Level, BackPausesAndResumesAndFocusKeepsToThePanelOverTheHud) {
    start(0);
    mb::UISystem& ui = engine.system<mb::UISystem>();
    ASSERT_NE(ui.focused(), nullptr);
    EXPECT_EQ(ui.focused()->name(), "ObjectiveCloseBtn") << "PLAY has the focus in the briefing";
    // Press and release together make one activation of the focused button, here the one that
    // closes the objective.
    ui.submitDown();
    ui.submitUp();
    run(0.5);
    EXPECT_TRUE(gc()->countdownRunning());
    EXPECT_EQ(ui.focused(), nullptr) << "nothing focused on the HUD until the player moves the focus";

    // With no panel over the HUD, back opens the pause panel; further down, the same call closes
    // whichever panel is on top.
    ASSERT_TRUE(ui.back());
    EXPECT_TRUE(active("PausePanel"));
    EXPECT_EQ(mb::Time::timeScale(), 0.0f);
    ASSERT_NE(ui.focused(), nullptr);
    EXPECT_EQ(ui.focused()->name(), "ResumeBtn");
    // A set, because twelve moves over four buttons come to the same ones more than once and only
    // the names reached matter.
    std::set<std::string> reached;
    for (int i = 0; i < 12; ++i) {
        ui.moveFocus(1);
        reached.insert(ui.focused()->name());
    }
    EXPECT_EQ(reached, (std::set<std::string>{"PauseHomeBtn", "PauseRestartBtn", "ResumeBtn", "QuitBtn"}))
        << "only the pause panel's buttons, none of the HUD's under it";
    ASSERT_TRUE(ui.back());
    EXPECT_FALSE(active("PausePanel"));
    EXPECT_EQ(mb::Time::timeScale(), 1.0f);

    // Quit asks once: STAY keeps playing, QUIT asks the device to end the program.
    ASSERT_TRUE(ui.back());
    ASSERT_TRUE(click("QuitBtn"));
    EXPECT_TRUE(active("QuitPanel"));
    EXPECT_EQ(ui.focused()->name(), "QuitStayBtn") << "the safe answer has the focus";
    // Back closes only the quit question; the pause panel under it stays open and nothing has been
    // asked of the device.
    ASSERT_TRUE(ui.back());
    EXPECT_FALSE(active("QuitPanel"));
    EXPECT_TRUE(active("PausePanel"));
    EXPECT_FALSE(mb::Device::quitRequested());
    ASSERT_TRUE(click("QuitBtn"));
    ASSERT_TRUE(click("QuitConfirmBtn"));
    EXPECT_TRUE(mb::Device::quitRequested());
    // The request is static and would otherwise still be set for tests that run later in the same
    // program.
    mb::Device::clearQuitRequest();
}

TEST_F(Level, AnUnknownChoiceOnlyClicks) {
    start(0);
    // Numbers without a choice of their own, one positive and one negative: they make the click
    // sound and change nothing else.
    gc()->uiController(6);
    gc()->uiController(-1);
    engine.step();
    EXPECT_EQ(heard("button_click"), 2);
    EXPECT_TRUE(active("ObjectivePanel"));
    EXPECT_FALSE(gc()->countdownRunning());
    EXPECT_TRUE(interstitials.empty());
    EXPECT_EQ(activeScene(), "GamePlay");
}

// The task panel tells how the level stands: kills of the target, coins and diamonds found of those
// the level placed, and the time left.
TEST_F(Level, TaskPanelShowsTheLevelsRealProgress) {
    start(0, 1);
    // Counts the items of one kind in the level's definition, which gives totals that do not
    // depend on what is still lying in the scene.
    auto placed = [&](const char* kind) {
        const auto& items = levels.levels[0].content;
        return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const auto& i) { return i.kind == kind; }));
    };
    const int coins = placed("coin"), diamonds = placed("diamond");
    ASSERT_GT(coins, 1);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    // A coin taken as the character takes one: counted, and gone from the street.
    mb::SceneObject* coin = mb::SceneObject::findWithTag("Coin");
    ASSERT_NE(coin, nullptr);
    // With the coin gone from the scene, a total counted from the coins left there would be one
    // too low; the panel has to show 1 of the number placed.
    mb::Object::destroy(coin);
    pickCoin();
    kill();
    run(1.0);
    ASSERT_TRUE(click("TaskBtn"));
    // The panel's texts are compared after a further frame, once the panel has been open for it.
    engine.step();
    EXPECT_EQ(text("KILLSProgressTxt"), fmt::format("1 / {}", levels.levels[0].killTarget));
    EXPECT_EQ(text("COINSProgressTxt"), fmt::format("1 / {}", coins));
    EXPECT_EQ(text("DIAMONDSProgressTxt"), fmt::format("0 / {}", diamonds));
    EXPECT_EQ(text("TIME LEFTProgressTxt"), "2:59");
    // The progress label and the flow's own diamond label are separate texts, so filling the panel
    // must not overwrite this one.
    EXPECT_EQ(text("totalDiamondsTxt"), "0") << "the level flow's own labels keep what it wrote";
}

TEST_F(Level, TaskButtonSwapsWithTheTaskPanel) {
    start(0, 1);
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    ASSERT_TRUE(click("TaskBtn"));
    EXPECT_TRUE(active("TaskPanel"));
    // The button is hidden while its panel is open and returns when the panel closes.
    EXPECT_FALSE(active("TaskBtn"));
    engine.step();
    EXPECT_EQ(text("TaskTxt"), levels.levels[0].objective) << "the task panel repeats the objective";
    ASSERT_TRUE(click("TaskCloseBtn"));
    EXPECT_FALSE(active("TaskPanel"));
    EXPECT_TRUE(active("TaskBtn"));
}

TEST_F(Level, WithoutAnAudioControllerEverySoundIsSkipped) {
    engine.addScene("Bare", [](mb::Scene&) {
        mb::SceneObject::create("GamePlayController")
            ->add<GamePlayController>([](GamePlayController& c) {
                // Eleven entries cover levels 0 to 10, and the short one-second timer lets the
                // level run out quickly.
                c.timerList.assign(11, 1.0f);
                c.NoOfEnemies.assign(11, 1);
            });
    });
    ASSERT_TRUE(engine.loadSceneNow("Bare"));
    engine.step();
    // Makes sure that the scene really has no sound controller; otherwise the test would prove
    // nothing.
    ASSERT_FALSE(mb::game::SoundController::instance_);
    // Choice 0 starts the countdown, and 1.5 s then takes it past its single second.
    gc()->uiController(0);
    run(1.5);
    // Reaches the target of 1 in a level that has already failed, so the path of a late win is run
    // without sounds as well.
    kill();
    run(2.5);
    EXPECT_TRUE(audio().events().empty());
    EXPECT_EQ(requested(Placeholders::UseLevelFail), 1) << "the level still ran out of time";
}

}  // namespace
