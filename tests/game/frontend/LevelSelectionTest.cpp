// Choosing a level on both roads: the locks, the card and page browsers, the refusal of a level not
// yet earned, the menu's loading panel, the mission scene's panels and its arrival overlay.

#include "game/frontend/FrontEndSupport.h"
#include "game/frontend/LevelSelection.h"

using mb::Prefs;
using mb::game::LevelGrid;
using mb::game::LevelSelection;
using mb::game::MISSIONSELECTION;
using mb::game::Placeholders;

namespace {

// Both scenes use a LevelGrid, so one set of tests can drive either through the base pointer that
// openGrid returns.
class Levels : public mbtest::FrontEndFixture {
  protected:
    // The menu's levels panel, or the mission scene with its grid open.
    LevelGrid* openGrid(bool menu) {
        if (menu) {
            open("MainMenu");
            object("LevelsPanel")->setActive(true);
            return engine.findFirst<LevelSelection>();
        }
        open("levelselection");
        // The mission scene opens on this panel, so it is put away before the grid is shown.
        object("gnagstermode")->setActive(false);
        object("levelselction")->setActive(true);
        return engine.findFirst<MISSIONSELECTION>();
    }
    // A lock that is switched off means its level is open, and its index in the list is the level
    // number.
    std::vector<int> openLocks(LevelGrid& g) {
        std::vector<int> out;
        for (size_t n = 0; n < g.LocksList.size(); ++n)
            if (!g.LocksList[n]->activeSelf()) out.push_back(static_cast<int>(n));
        return out;
    }
};

// The parameter is true for the menu's grid and false for the mission scene's.
class BothGrids : public Levels, public ::testing::WithParamInterface<bool> {};

TEST_P(BothGrids, TheLocksOfTheEarnedLevelsAreOpen) {
    struct Case {
        int totalLevels;  // -1: never written
        std::vector<int> open;
    };
    // All cases write to the same store, so the one with nothing written has to come first. The
    // counter is inclusive: 4 opens levels 0 to 4, which is five locks. A count of 25 opens the
    // eleven there are and no more. The scene is loaded again for each case, after the counter is
    // stored.
    for (const Case& c : {Case{-1, {0}}, Case{4, {0, 1, 2, 3, 4}}, Case{10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                          Case{25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}) {
        if (c.totalLevels >= 0) Prefs::setInt("TotalLevels", c.totalLevels);
        LevelGrid* g = openGrid(GetParam());
        ASSERT_EQ(g->LocksList.size(), 11u);
        EXPECT_EQ(openLocks(*g), c.open) << "TotalLevels " << c.totalLevels;
    }
}

TEST_P(BothGrids, ALockedLevelIsCoveredAndRefusedEvenWhenItsHandlerIsCalled) {
    Prefs::setInt("TotalLevels", 2);
    LevelGrid* g = openGrid(GetParam());
    auto& ui = engine.system<mb::UISystem>();
    // With a total of 2, level 2 is the last open one and level 3 the first locked one.
    for (int n : {2, 3}) {
        mb::SceneObject* b = object("Level_" + std::to_string(n));
        // The hit test at the button's centre returns whatever is on top there. For level 2 that
        // is the button, while for level 3 it must be something else, so a press cannot reach it.
        const glm::vec2 at = b->component<mb::UiRect>()->rect().center();
        EXPECT_EQ(ui.hitTest(at) == b->component<mb::Button>(), n == 2) << "level " << n;
    }
    mbtest::LogCapture log;
    // Calling the handler by name goes past the covering lock, so the handler must check the
    // number itself. The three values are the first locked level, the last level and one below the
    // range.
    for (int n : {3, 10, -1}) g->callByName("SelectedLevel", n);
    // A scene load waits for the end of the frame, so one frame has to pass before an unchanged
    // scene proves anything.
    engine.step();
    EXPECT_FALSE(Prefs::hasKey("Level"));
    EXPECT_EQ(scene(), GetParam() ? "MainMenu" : "levelselection");
    EXPECT_FALSE(active("LoadingPanel"));
    EXPECT_EQ(log.count(spdlog::level::warn, {"refused"}), 3) << "one line for each";
}

TEST_P(BothGrids, CardsAndPagesWrapAroundBothWays) {
    LevelGrid* g = openGrid(GetParam());
    ASSERT_EQ(g->Levels.size(), 11u);
    ASSERT_EQ(g->levelsPatch.size(), 2u);
    // Lists every active entry, so comparing with a single index also proves that the others are
    // hidden.
    auto shown = [](const std::vector<mb::Ref<mb::SceneObject>>& list) {
        std::vector<int> out;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->activeSelf()) out.push_back(static_cast<int>(i));
        return out;
    };
    EXPECT_EQ(shown(g->Levels), std::vector<int>{0});
    // With cards 0 to 10, one step back from 0 lands on 10, and two steps forward pass through 0
    // to 1.
    g->PreviouseLevel();
    EXPECT_EQ(shown(g->Levels), std::vector<int>{10});
    g->NextLevel();
    g->NextLevel();
    EXPECT_EQ(shown(g->Levels), std::vector<int>{1});

    EXPECT_EQ(shown(g->levelsPatch), std::vector<int>{0});
    for (int want : {1, 0}) {
        g->NextPatch();
        EXPECT_EQ(shown(g->levelsPatch), std::vector<int>{want});
    }
    for (int want : {1, 0, 1}) {
        g->PrePatch();
        EXPECT_EQ(shown(g->levelsPatch), std::vector<int>{want});
    }
    // With a single page both keep showing it.
    g->levelsPatch.resize(1);
    // The loop above ended on page 1, which is no longer in the list, so the first call must come
    // back to page 0 from an index beyond the end.
    g->PrePatch();
    g->NextPatch();
    EXPECT_EQ(shown(g->levelsPatch), std::vector<int>{0});
    EXPECT_EQ(g->pageOnShow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, BothGrids, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Menu" : "MissionScene"; });

TEST_F(Levels, TheMenuWritesTheLevelAtOnceAndLoadsPlayAfterItsSteps) {
    Prefs::setInt("TotalLevels", 5);
    openGrid(true);
    ASSERT_TRUE(click("Level_4"));
    EXPECT_EQ(saved("Level"), 4);
    EXPECT_TRUE(active("LoadingPanel"));
    EXPECT_EQ(clicks(), 1);
    // The first label is read straight after the click, before any time passes. Each 3 s step then
    // adds 17, giving 17% and 34%.
    std::vector<std::string> labels{text("progressText")};
    for (int step = 1; step <= 2; ++step) {
        run(3.0);
        labels.push_back(text("progressText"));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0%", "17%", "34%"}));
    // Six seconds have gone by at this point, so play must start within about ten seconds of the
    // click.
    EXPECT_TRUE(reach("GamePlay", 4));
    EXPECT_TRUE(interstitials.empty()) << "no ad on this road";
}

TEST_F(Levels, TheMissionSceneGoesToTheLastLoadingScreenAfterTheLevelIsWritten) {
    Prefs::setInt("TotalLevels", 5);
    openGrid(false);
    ASSERT_TRUE(click("Level_4"));
    EXPECT_EQ(saved("Level"), 4) << "written in the handler";
    EXPECT_EQ(scene(), "levelselection") << "the load waits for the end of the frame";
    engine.step();
    EXPECT_EQ(scene(), "lastloading");
    EXPECT_EQ(clicks(), 1);
}

// A handler to call and the panels that must be on or off afterwards. Panels in neither list are
// not checked, so a step with two empty lists only prepares the next one.
struct PanelStep {
    const char* handler;
    std::vector<const char*> on, off;
};

TEST_F(Levels, TheMissionPanelsLeadToTheGrid) {
    open("levelselection");
    EXPECT_TRUE(active("gnagstermode")) << "the scene opens on the gangster panel";
    // The steps form one walk through a single loaded scene, each starting from the panels the
    // previous one left, so their order matters. The power panel opens over the gangster panel
    // without hiding it, and the last step must close both.
    for (const PanelStep& s : {PanelStep{"powermodeon", {"powermode", "gnagstermode"}, {}},
                               PanelStep{"powermodeoff", {"gnagstermode"}, {"powermode"}},
                               PanelStep{"powermodeon", {"powermode"}, {}},
                               PanelStep{"buylvlselection", {"lvlunlockmode"}, {"powermode"}},
                               PanelStep{"buylvlselectionoff", {"levelselction"}, {"lvlunlockmode"}},
                               PanelStep{"levelpanelon", {"gnagstermode"}, {"levelselction"}},
                               PanelStep{"powermodeon", {}, {}},
                               PanelStep{"gansgtermodeoff", {}, {"gnagstermode", "powermode"}}}) {
        engine.findFirst<MISSIONSELECTION>()->callByName(s.handler);
        for (const char* p : s.on) EXPECT_TRUE(active(p)) << s.handler << " " << p;
        for (const char* p : s.off) EXPECT_FALSE(active(p)) << s.handler << " " << p;
    }
    // The whole walk asks for exactly one interstitial.
    EXPECT_EQ(interstitials, std::vector<Placeholders>{Placeholders::UnlockLevel});
}

TEST_F(Levels, ArrivingFromALevelShowsTheOverlayThenTheInterstitialThenTheGangPanel) {
    open("levelselection");
    EXPECT_FALSE(active("loadingpanel"));
    run(6);
    EXPECT_TRUE(interstitials.empty()) << "no next-level action yet in this run";

    // This is static and outlives the scene, and it has to be set before the scene is opened for
    // the arrival overlay to appear.
    mb::game::GamePlayController::spider = 1;
    open("levelselection");
    EXPECT_TRUE(active("loadingpanel"));
    // The two waits bracket the change: the overlay is still up after 3.4 s and gone by 3.6 s,
    // with the interstitial requested in between.
    run(3.4);
    EXPECT_TRUE(active("loadingpanel"));
    EXPECT_TRUE(interstitials.empty());
    run(0.2);
    EXPECT_FALSE(active("loadingpanel"));
    EXPECT_EQ(interstitials, std::vector<Placeholders>{Placeholders::CompleteLoading});
    // Closing the panel by hand makes its return visible. Without this it could simply have stayed
    // open, and the last check would prove nothing.
    engine.findFirst<MISSIONSELECTION>()->gansgtermodeoff();  // the player closes it meanwhile
    // About 0.1 s may already have passed since the interstitial, so this wait stops near 1.4 s
    // and the next one near 1.6 s, on either side of the 1.5 s delay.
    run(1.3);
    EXPECT_FALSE(active("gnagstermode"));
    run(0.2);
    EXPECT_TRUE(active("gnagstermode")) << "shown again 1.5 s after the interstitial";
    EXPECT_EQ(interstitials.size(), 1u);
}

}  // namespace
