// The build list, the gameplay scene's layout as a player on a landscape phone sees it, and a whole
// run headless: a level won and the next one lost through their panels, with the progress kept in a
// real SQLite store.

#include "engine/device/Device.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "game/support/GameTestSupport.h"
#include "game/play/PlayerController.h"
#include "game/common/Settings.h"
#include "game/scenes/GameScenes.h"
#include "platform/adsim/AdOverlay.h"
#include "platform/adsim/ConsentRecord.h"
#include "support/TempDir.h"

#include <chrono>
#include <set>

using mb::Prefs;
using mb::Rect;
using mb::game::GamePlayController;

namespace {

class Scenes : public mbtest::GameFixture {
  protected:
    void SetUp() override { mb::game::registerGameScenes(engine, mbtest::assetDir()); }
    std::string activeScene() { return mb::Scenes::active().name; }
    Rect rectOf(std::string_view name) { return object(name)->component<mb::UiRect>()->rect(); }
};

TEST_F(Scenes, BuildPositionsAreTheOnesLoadersUseByNumber) {
    ASSERT_EQ(engine.sceneCount(), 8);
    EXPECT_EQ(engine.buildIndexOf("MainMenu"), 2);
    EXPECT_EQ(engine.buildIndexOf("levelselection"), 5);
    EXPECT_EQ(engine.buildIndexOf("GamePlay"), 7);
    std::vector<int> rest;
    for (const char* name : {"Splash", "Modepanel", "midloading", "lastloading"})
        rest.push_back(engine.buildIndexOf(name));
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<int>{1, 3, 4, 6}));
}

// A player's presses: down and up at a button's centre, through the hit test, so a button that
// something covers cannot be pressed.
class FrontEndRoads : public mbtest::GameFixture {
  protected:
    // Offline, with the game's consent panel accepted on an earlier run: the consent gate goes on to
    // the splash a tenth of a second after the start, and no ad covers the buttons pressed here.
    void SetUp() override {
        mb::Device::setReachabilityOverride(mb::Reachability::Offline);
        Prefs::setInt("Consent", 1);
        mb::game::registerGameScenes(engine, mbtest::smallLevelWorld());
    }
    void TearDown() override { mb::Device::setReachabilityOverride(std::nullopt); }
    std::string scene() { return mb::Scenes::active().name; }
    void press(std::string_view name) {
        mb::Button* b = button(name);
        ASSERT_NE(b, nullptr) << name << " in " << scene();
        auto& ui = engine.system<mb::UISystem>();
        const glm::vec2 at = b->sceneObject()->component<mb::UiRect>()->rect().center();
        ASSERT_EQ(ui.hitTest(at), b) << name << " is covered in " << scene();
        ui.pointerDown(0, at);
        ui.pointerUp(0, at);
        engine.step();
    }
    // Steps until that scene is active and has run its first frame.
    bool reach(std::string_view name, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && scene() != name; ++i) engine.step();
        engine.step();
        return scene() == name;
    }
};

TEST_F(FrontEndRoads, AFreshStartGoesThroughTheSplashAndTheMenuIntoALevel) {
    ASSERT_TRUE(engine.loadSceneNow(0));
    ASSERT_TRUE(reach("Splash", 1));
    engine.step();
    press("AcceptBtn");
    ASSERT_TRUE(reach("MainMenu", 16));
    run(1);  // the menu's buttons come in
    press("PlayBtn");
    press("NextModeBtn");
    press("NormalCardPlayBtn");
    press("Level_0");
    EXPECT_TRUE(active("LoadingPanel"));
    ASSERT_TRUE(reach("GamePlay", 10));
    auto* level = engine.findFirst<GamePlayController>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelIndex(), 0);
    EXPECT_EQ(Prefs::getInt("Mode", -1), 1);
    EXPECT_EQ(Prefs::getInt("Policy", -1), 1);
}

TEST_F(FrontEndRoads, TheModeSceneRoadGoesThroughBothLoadingScreens) {
    Prefs::setInt("Policy", 1);
    Prefs::setInt("TotalLevels", 3);
    ASSERT_TRUE(engine.loadSceneNow(0));
    ASSERT_TRUE(reach("MainMenu", 17)) << "a later run goes on at once";
    run(1);
    press("DayNightBtn");
    ASSERT_EQ(scene(), "Modepanel");
    press("StartBtn");
    press("EasyNextBtn");
    press("NightBtn");
    ASSERT_EQ(scene(), "midloading");
    ASSERT_TRUE(reach("levelselection", 10));
    press("GangCloseBtn");
    press("MissionsBtn");
    press("Level_3");
    ASSERT_EQ(scene(), "lastloading");
    ASSERT_TRUE(reach("GamePlay", 15));
    EXPECT_EQ(engine.findFirst<GamePlayController>()->levelIndex(), 3);
    EXPECT_EQ(Prefs::getInt("night", -1), 1);
    EXPECT_EQ(Prefs::getInt("Mode", -1), 1);
    EXPECT_EQ(requested(mb::game::Placeholders::UseMainMenu), 1);
    EXPECT_EQ(requested(mb::game::Placeholders::LastLoading), 1);
}

// A game controller's focus starts on each screen's main button, walks every button a finger could
// press there, and "back" leads back.
TEST_F(FrontEndRoads, EveryScreenWorksFromTheController) {
    auto& ui = engine.system<mb::UISystem>();
    struct Screen {
        const char* scene;
        std::vector<const char*> presses;  // to reach the panel
        const char* main;
        size_t buttons;
        const char* afterBack;  // a panel's object active after "back", or "" for none
    };
    const std::vector<Screen> screens{
        {"Splash", {}, "AcceptBtn", 3, ""},
        {"MainMenu", {}, "PlayBtn", 7, "ExitPanel"},
        {"MainMenu", {"PlayBtn"}, "EasyCardPlayBtn", 4, "MenuPanel"},
        {"MainMenu", {"PlayBtn", "EasyCardPlayBtn"}, "Level_0", 7, "ModesPanel"},  // the locked levels are covered
        {"MainMenu", {"CharactersBtn"}, "SelectBtn", 5, "MenuPanel"},
        {"MainMenu", {"SettingsBtn"}, "SoundBtn", 11, ""},
        {"MainMenu", {"ExitBtn"}, "ExitNoBtn", 2, "MenuPanel"},
        {"Modepanel", {}, "StartBtn", 2, ""},
        {"Modepanel", {"StartBtn"}, "EasyNextBtn", 2, ""},
        {"levelselection", {}, "PowerOnBtn", 2, ""},
        {"levelselection", {"GangCloseBtn", "MissionsBtn"}, "Level_0", 6, "gnagstermode"},
        {"levelselection", {"PowerOnBtn", "UnlockBtn", "UnlockNextBtn"}, "Level_0", 6, "gnagstermode"},
    };
    // And the same with a banner along the bottom edge, where the networks put it: no button of the
    // front end is under it.
    for (const bool banner : {false, true})
    for (const Screen& s : screens) {
        ASSERT_TRUE(engine.loadSceneNow(s.scene));
        run(1);
        for (const char* p : s.presses) press(p);
        if (banner) mb::adsim::AdOverlay::get().showBanner("menu", mb::adsim::BannerEdge::Bottom, {});
        SCOPED_TRACE(banner ? "with a banner up" : "without a banner");
        mb::Button* first = ui.focused();
        ASSERT_NE(first, nullptr) << s.scene << " after " << s.presses.size() << " presses";
        EXPECT_EQ(first->name(), s.main) << s.scene;
        std::set<mb::Button*> seen;
        for (size_t i = 0; i < s.buttons + 2; ++i) {
            mb::Button* b = ui.focused();
            const glm::vec2 at = b->sceneObject()->component<mb::UiRect>()->rect().center();
            EXPECT_EQ(ui.hitTest(at), b) << b->name() << " has the focus but is covered";
            seen.insert(b);
            ui.moveFocus(1);
        }
        EXPECT_EQ(seen.size(), s.buttons) << s.scene << " from " << s.main;
        if (*s.afterBack) {
            EXPECT_TRUE(ui.back()) << s.main;
            engine.step();
            EXPECT_TRUE(active(s.afterBack)) << "back from " << s.main;
        }
    }
}

// The panel a rewarded ad opens when it pays works from the controller as every other panel does:
// the focus on its OK, and "back" closes it.
TEST_F(FrontEndRoads, TheRewardPanelsWorkFromTheController) {
    ASSERT_TRUE(engine.loadSceneNow("Splash"));  // it brings the ad layer
    run(1);
    auto& ui = engine.system<mb::UISystem>();
    for (const std::string panel : {"AdmobRewardPanel", "MaxRewardPanel"}) {
        ASSERT_NE(object(panel), nullptr) << panel;
        object(panel)->setActive(true);  // as its handler does when the reward is granted
        engine.step();
        mb::Button* ok = ui.focused();
        ASSERT_NE(ok, nullptr) << panel << " names no main button";
        EXPECT_EQ(ok->name(), panel + "OkBtn");
        EXPECT_TRUE(ui.back()) << panel << " names no back button";
        engine.step();
        EXPECT_FALSE(active(panel));
    }
}

// The settings panel offers the consent form again where the consent library says privacy options
// are required (in the EEA): the player changes the answer there, and the panel says which ads the
// choice allows. Where they are not required there is no such entry; a store that never had the
// library's answer asks it when the panel opens online; offline the form cannot come and the player
// is told.
TEST_F(FrontEndRoads, ThePrivacyOptionsShowTheConsentFormAgainWhereTheLibraryAsksForThem) {
    namespace adsim = mb::adsim;
    mb::game::Settings::setOverride("adNetworks", "failureRate", 0.0);
    mb::game::Settings::setOverride("consent", "debugGeography", "eea");
    Prefs::setInt("Policy", 1);
    auto openSettings = [&] {
        ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
        run(1);
        press("SettingsBtn");
    };
    openSettings();
    EXPECT_FALSE(active("PrivacyOptionsRow")) << "offline, the library was never reached";
    mb::Device::setReachabilityOverride(mb::Reachability::LocalNetwork);
    Prefs::setInt(adsim::kPrivacyOptionsKey, 2);
    openSettings();
    run(1);
    EXPECT_FALSE(active("PrivacyOptionsRow")) << "not required here";
    Prefs::setInt(adsim::kPrivacyOptionsKey, 0);
    openSettings();
    run(1);
    EXPECT_TRUE(active("PrivacyOptionsRow")) << "the library, asked as the panel opened, requires them";
    EXPECT_EQ(Prefs::getInt(adsim::kPrivacyOptionsKey), 1) << "and its answer is kept";

    // The first start's answer: consent to personalised ads.
    Prefs::setInt(adsim::kConsentStatusKey, adsim::kStatusObtained);
    Prefs::setInt(adsim::kConsentPersonalisedKey, 1);
    openSettings();
    EXPECT_EQ(text("PrivacyOptionsTxt"), "PERSONALISED ADS");
    audio().clearEvents();
    press("PrivacyOptionsBtn");
    EXPECT_EQ(audio().played(), std::vector<std::string>{"button_click"}) << "the click every button gives";
    run(1);  // the form loads
    auto* overlay = adsim::AdOverlay::find();
    ASSERT_TRUE(overlay && overlay->fullScreenUp()) << "the consent form is up";
    press("ConsentFormRefuseBtn");
    run(0.5);
    EXPECT_FALSE(overlay->fullScreenUp());
    EXPECT_FALSE(adsim::personalisedAdsAllowed()) << "the new answer is what the next ad request carries";
    EXPECT_EQ(Prefs::getInt(adsim::kConsentStatusKey), adsim::kStatusObtained);
    EXPECT_EQ(text("PrivacyOptionsTxt"), "NON-PERSONALISED ADS");
    EXPECT_TRUE(active("SettingsPanel")) << "back on the settings panel";

    mb::Device::setReachabilityOverride(mb::Reachability::Offline);
    press("PrivacyOptionsBtn");
    run(1);
    EXPECT_FALSE(overlay->fullScreenUp());
    const std::vector<std::string> notices = engine.system<mb::UISystem>().notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("privacy options could not be opened"), std::string::npos) << notices.back();
    mb::game::Settings::clearOverrides();
}

// The canvas takes the window's shape: the backdrops reach every edge of a wide and of a tall window.
TEST_F(FrontEndRoads, BackdropsCoverWindowsOfEveryShape) {
    auto& ui = engine.system<mb::UISystem>();
    for (glm::vec2 canvas : {glm::vec2(1280, 720), glm::vec2(1645, 720), glm::vec2(1280, 1024)}) {
        ui.setCanvasSize(canvas);
        for (const char* scene : {"Splash", "Modepanel", "midloading", "levelselection", "lastloading"}) {
            ASSERT_TRUE(engine.loadSceneNow(scene));
            engine.step();
            const mb::Rect r = object("Backdrop")->component<mb::UiRect>()->rect();
            EXPECT_TRUE(r.x == 0 && r.y == 0 && r.width == canvas.x && r.height == canvas.y)
                << scene << " at " << canvas.x << "x" << canvas.y;
        }
    }
}

TEST_F(FrontEndRoads, ACharacterBoughtInTheMenuIsTheOnePlayed) {
    Prefs::setInt("Policy", 1);
    Prefs::setInt("TotalCash", 12000);
    Prefs::setInt("TotalCoins", 11335);
    ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
    run(1);
    EXPECT_EQ(text("menuCashTxt"), "12000");
    EXPECT_EQ(text("menuCoinTxt"), "11335");
    press("CharactersBtn");
    press("NextPlayerBtn");
    press("NextPlayerBtn");
    press("BuyBtn");
    press("BuyConfirmBtn");
    press("BoughtOkBtn");
    EXPECT_EQ(text("totalCashTxt"), "2000");
    press("SelectBtn");
    press("EasyCardPlayBtn");
    press("Level_0");
    ASSERT_TRUE(reach("GamePlay", 10));
    engine.step();
    // The second body (character 2) is the one the level shows.
    auto* player = engine.findFirst<mb::game::PlayerController>();
    ASSERT_NE(player, nullptr);
    ASSERT_GE(player->PlayersList.size(), 3u);
    EXPECT_TRUE(player->PlayersList[2]->activeSelf());
    EXPECT_FALSE(player->PlayersList[0]->activeSelf());
}

TEST_F(Scenes, HudIsLaidOutForALandscapeScreen) {
    ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
    engine.step();
    ASSERT_TRUE(click("ObjectiveCloseBtn"));
    engine.step();

    // Everything drawn lies inside the 1280x720 canvas.
    const auto items = engine.system<mb::UISystem>().gather();
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        const Rect& r = item.rect;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 720)
            << item.graphic->name() << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }

    // The countdown at the top centre, pause at the top right, health at the top left.
    const Rect clock = rectOf("TimerBack"), pause = rectOf("PauseBtn"), health = rectOf("HealthBack");
    EXPECT_NEAR(clock.center().x, 640, 1);
    EXPECT_LT(clock.y + clock.height, 100);
    EXPECT_GT(pause.x, 1100);
    EXPECT_LT(pause.y, 40);
    EXPECT_LT(health.x, 60);
    EXPECT_LT(health.y, 40);
    // Touch-sized buttons that nothing covers: a press at a button's centre reaches it.
    for (mb::Button* b : engine.system<mb::UISystem>().buttons()) {
        const Rect r = b->sceneObject()->component<mb::UiRect>()->rect();
        EXPECT_GE(std::min(r.width, r.height), 44) << b->name();
        EXPECT_EQ(engine.system<mb::UISystem>().hitTest(r.center()), b) << b->name();
    }
    // Kills read "n / target" from left to right on one line.
    const Rect n = rectOf("killEnimiesTxt"), target = rectOf("totalEnimiesTxt");
    EXPECT_LT(n.x + n.width, target.x + 1);
    EXPECT_NEAR(n.center().y, target.center().y, 1);
    EXPECT_EQ(text("totalEnimiesTxt"), "2");
}

TEST_F(Scenes, EveryPanelKeepsItsButtonsOnItsCardAndAPanelBlocksTheHud) {
    ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
    engine.step();
    for (const char* panel : {"ObjectivePanel", "PausePanel", "WinPanel", "FailedPanel", "TaskPanel"}) {
        for (const char* p : {"ObjectivePanel", "PausePanel", "WinPanel", "FailedPanel", "TaskPanel"})
            object(p)->setActive(std::string_view(p) == panel);
        const Rect card = rectOf(std::string(panel) + "Card");
        std::vector<Rect> seen;
        int onPanel = 0;
        for (mb::Button* b : engine.system<mb::UISystem>().buttons()) {
            if (!b->transform()->isChildOf(object(panel)->transform())) continue;  // the HUD's own
            ++onPanel;
            const Rect r = b->sceneObject()->component<mb::UiRect>()->rect();
            EXPECT_TRUE(r.x >= card.x && r.y >= card.y && r.x + r.width <= card.x + card.width &&
                        r.y + r.height <= card.y + card.height)
                << b->name() << " spills out of " << panel;
            for (const Rect& o : seen)
                EXPECT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height &&
                             o.y < r.y + r.height)
                    << b->name() << " overlaps another button on " << panel;
            seen.push_back(r);
        }
        EXPECT_GE(onPanel, 1) << panel;
        EXPECT_EQ(engine.system<mb::UISystem>().hitTest(rectOf("PauseBtn").center()), nullptr)
            << panel << " lets a press through to the HUD";
    }
}

// ---------------------------------------------------------------- a whole run

TEST(WholeRun, WinALevelLoseTheNextAndKeepTheProgressOnDisk) {
    mbtest::TempDir dir;
    {
        mb::PrefsOpenResult opened = mb::openPrefsStore(dir.path());
        ASSERT_TRUE(opened.store) << opened.error;
        Prefs::setBackend(std::shared_ptr<mb::PrefsBackend>(std::move(opened.store)));
        GamePlayController::KillCounter = GamePlayController::collectCoins = 0;
        GamePlayController::checkTask = false;

        mb::Engine engine;
        mb::game::registerGameScenes(engine, mbtest::assetDir());
        auto& ui = engine.system<mb::UISystem>();
        auto press = [&](const char* name) {
            mb::Button* b = ui.findButton(name);
            ASSERT_NE(b, nullptr) << name;
            // As a finger would: down and up at the button's centre, through the hit test.
            const glm::vec2 at = b->sceneObject()->component<mb::UiRect>()->rect().center();
            ui.pointerDown(0, at);
            ui.pointerUp(0, at);
        };
        auto scene = [] { return mb::Scenes::active().name; };

        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));  // as --scene jumps
        engine.step(1.0 / 60, 3);
        ASSERT_EQ(scene(), "GamePlay");

        // Level 0: close the briefing, two enemies go down, the win panel opens, on to the next.
        press("ObjectiveCloseBtn");
        engine.step(1.0 / 60, 120);
        for (int i = 0; i < 2; ++i) {
            ++GamePlayController::KillCounter;
            GamePlayController::checkTask = true;
            engine.step(1.0 / 60, 30);
        }
        engine.step(1.0 / 60, 150);
        ASSERT_NE(ui.findButton("NextBtn"), nullptr) << "the win panel is up";
        press("NextBtn");
        engine.step(1.0 / 60, 2);
        ASSERT_EQ(scene(), "levelselection");
        engine.step(1.0 / 60, 330);  // the arrival overlay, then the gang panel
        press("GangCloseBtn");
        press("MissionsBtn");
        press("Level_1");
        engine.step(1.0 / 60, 2);
        ASSERT_EQ(scene(), "lastloading");
        // The whole city's navigation bake runs on a worker thread in its own (real) time.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (scene() != "GamePlay" && std::chrono::steady_clock::now() < giveUp) engine.step(1.0 / 60);
        engine.step(1.0 / 60);
        ASSERT_EQ(scene(), "GamePlay");
        EXPECT_EQ(engine.findFirst<GamePlayController>()->levelIndex(), 1);

        // Level 1: pause for a while, then let the clock run out, then home.
        press("ObjectiveCloseBtn");
        press("PauseBtn");
        engine.step(1.0 / 60, 600);
        press("ResumeBtn");
        engine.step(1.0 / 20, 20 * 185);
        ASSERT_NE(ui.findButton("FailHomeBtn"), nullptr) << "the fail panel is up";
        press("FailHomeBtn");
        engine.step(1.0 / 60, 2);
        EXPECT_EQ(scene(), "MainMenu");
        Prefs::setBackend(nullptr);  // closes the store
    }

    auto reopened = mb::SqlitePrefs::open(dir.path() / mb::kPrefsFileName);
    ASSERT_TRUE(reopened.store) << reopened.error;
    auto key = [&](const char* k) { return reopened.store->get(k).value_or(-1); };
    EXPECT_EQ(key("Level"), 1);
    EXPECT_EQ(key("TotalLevels"), 1);
    EXPECT_EQ(key("TotalCash"), 1000);
    EXPECT_EQ(key("TotalCoins"), 11335);
}

}  // namespace
