// The build list, the gameplay scene's layout as a player on a landscape phone sees it, and a whole
// run headless: a level won and the next one lost through their panels, with the progress kept in a
// real SQLite store.

#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "game/support/GameTestSupport.h"
#include "game/scenes/GameScenes.h"
#include "support/TempDir.h"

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

TEST_F(Scenes, TheProgramStartsIntoPlayAndStandInScreensLeadBackToIt) {
    ASSERT_TRUE(engine.loadSceneNow(0));
    engine.step();
    engine.step();
    EXPECT_EQ(activeScene(), "GamePlay");

    for (const char* standIn : {"MainMenu", "levelselection"}) {
        ASSERT_TRUE(engine.loadSceneNow(standIn));
        engine.step();
        ASSERT_TRUE(click("PlayBtn")) << standIn;
        engine.step();
        EXPECT_EQ(activeScene(), "GamePlay") << "from " << standIn;
    }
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

        ASSERT_TRUE(engine.loadSceneNow(0));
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
        press("PlayBtn");
        engine.step(1.0 / 60, 2);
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
