// The main menu's numbered handler, its mode cards and way home, and the mode scene, on the real
// scenes headless.

#include "game/common/Settings.h"
#include "game/frontend/FrontEndSupport.h"
#include "game/frontend/MenuController.h"

#include <map>

using mb::Prefs;
using mb::game::MenuController;
using mb::game::Placeholders;

namespace {

// Opens the menu or the mode scene, calls a handler or clicks a button, and compares the panels'
// active flags, the stored preferences, the click count and the scene's name with what is
// expected. The panel names listed here are shared by the helpers that set the panels and take a
// snapshot of them, so a panel missing from the list goes unchecked by the tests built on those
// helpers. Preference writes and panel changes are visible as soon as a handler returns, whereas a
// scene change needs one more engine step.
const std::vector<std::string> kPanels{"MenuPanel",   "PlayersPanel", "LevelsPanel",          "SettingsPanel",
                                       "ExitPanel",   "NoCashPanel",  "PurchaseSuccessPanel", "ModesPanel",
                                       "playerModels"};

class Menu : public mbtest::FrontEndFixture {
  protected:
    // The base fixture is set up before the scene opens. The controller can be looked up only
    // afterwards, because it is part of that scene.
    void SetUp() override {
        FrontEndFixture::SetUp();
        open("MainMenu");
        mc = engine.findFirst<MenuController>();
        ASSERT_NE(mc, nullptr);
    }
    void setAll(bool on) {
        for (const std::string& p : kPanels) object(p)->setActive(on);
    }
    std::map<std::string, bool> panels() {
        std::map<std::string, bool> out;
        for (const std::string& p : kPanels) out[p] = object(p)->activeSelf();
        return out;
    }
    MenuController* mc = nullptr;
};

struct Choice {
    int choice;
    std::vector<std::string> on, off;  // every other panel keeps its state
};

// Each choice runs once with the listed panels off and once with them on, so a panel it should
// leave alone is proved untouched in both states. Choice 2 from all on turns off only
// SettingsPanel; from all off it changes nothing.
TEST_F(Menu, EveryChoiceSwitchesItsPanelsInOrderAndClicks) {
    const std::vector<Choice> table{
        {0, {"PlayersPanel", "playerModels"}, {}},
        {1, {"SettingsPanel"}, {"playerModels"}},
        {2, {}, {"SettingsPanel"}},
        {3, {"ExitPanel"}, {"playerModels"}},
        {4, {}, {"ExitPanel"}},
        {7, {"MenuPanel"}, {"PlayersPanel", "playerModels"}},
        {8, {"ModesPanel"}, {"LevelsPanel"}},
        {9, {"playerModels"}, {"PurchaseSuccessPanel"}},
        {10, {"playerModels"}, {"NoCashPanel"}},
        {11, {"LevelsPanel"}, {"ModesPanel", "playerModels"}},
        {14, {"MenuPanel", "playerModels"}, {"ModesPanel"}},
        {15, {"LevelsPanel"}, {"ModesPanel", "playerModels"}},
        {13, {}, {}},
        {-1, {}, {}},
        {21, {}, {}},
    };
    for (const Choice& c : table)
        for (bool start : {false, true}) {
            setAll(start);
            std::map<std::string, bool> want = panels();
            for (const auto& p : c.on) want[p] = true;
            for (const auto& p : c.off) want[p] = false;
            // Clicks add up over the whole test, so only the difference across one call is
            // checked.
            const int before = clicks();
            mc->MainMenuController(c.choice);
            EXPECT_EQ(panels(), want) << "choice " << c.choice << " from all " << (start ? "on" : "off");
            EXPECT_EQ(clicks(), before + 1) << "choice " << c.choice;
        }
    // The choices that open a page, quit or change the scene are kept out of the table, so none of
    // these effects may show here.
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(mb::Device::quitRequested());
}

TEST_F(Menu, ModeChoicesWriteTheModeAndTheOtherChoicesLeaveTheStore) {
    Prefs::setInt("night", 1);
    // Choices 15 and 11 switch the same panels, so the stored mode is what tells them apart: 1 for
    // the first, 0 for the second.
    mc->MainMenuController(15);
    EXPECT_EQ(saved("Mode"), 1);
    mc->MainMenuController(11);
    EXPECT_EQ(saved("Mode"), 0);
    EXPECT_EQ(saved("night"), 1) << "the menu's road leaves the time of day alone";
}

TEST_F(Menu, PrivacyQuitAndTheModeSceneAreChoicesToo) {
    mc->MainMenuController(6);
    EXPECT_EQ(opened, std::vector<std::string>{mb::game::Settings::getString("pages", "privacyPolicy")});
    mc->MoreApps();
    EXPECT_EQ(opened.back(), mb::game::Settings::getString("pages", "moreApps"));

    const int before = clicks();
    mc->MainMenuController(5);
    EXPECT_TRUE(mb::Device::quitRequested());
    EXPECT_EQ(clicks(), before + 1) << "the click is still asked for on the way out";

    // The quit request is only recorded, so the engine still runs here and can load another scene.
    mc->MainMenuController(12);
    EXPECT_EQ(scene(), "MainMenu") << "a direct load waits for the end of the frame";
    engine.step();
    EXPECT_EQ(scene(), "Modepanel");
}

TEST_F(Menu, HomeShowsOnlyTheMainPanelAndTheModelsWithoutAClick) {
    setAll(true);
    // The main panel starts off and the rest on, so the handler has to turn one panel on and the
    // others off; leaving everything alone would fail.
    object("MenuPanel")->setActive(false);
    const int before = clicks();
    mc->HomeBtn();
    for (const auto& [name, on] : panels())
        EXPECT_EQ(on, name == "MenuPanel" || name == "playerModels") << name;
    EXPECT_EQ(clicks(), before);
}

TEST_F(Menu, ModeCardsWrapAroundBothWays) {
    ASSERT_EQ(mc->ModesList.size(), 2u);
    auto shown = [&] {
        std::vector<bool> out;
        for (const auto& card : mc->ModesList) out.push_back(card->activeSelf());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false}));
    // With two cards the index goes 0, back to 1, on to 0 and on to 1 through these calls.
    mc->PreviouseModeO();
    EXPECT_EQ(shown(), (std::vector<bool>{false, true})) << "back from the first card: the last";
    mc->NextMode();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false})) << "on from the last card: the first";
    mc->NextMode();
    EXPECT_EQ(mc->modeOnShow(), 1);

    // Card 1 is on show when the list shrinks to one entry, so the first call starts from an index
    // past the end and must still come out at 0.
    mc->ModesList.resize(1);
    mc->ModesList[0]->setActive(true);
    for (int i = 0; i < 3; ++i) {
        // Alternates back, on, back; with a single card both directions lead to the card itself.
        i % 2 ? mc->NextMode() : mc->PreviouseModeO();
        EXPECT_TRUE(mc->ModesList[0]->activeSelf());
        EXPECT_EQ(mc->modeOnShow(), 0);
    }
    // saved gives -1 for a key that was never written.
    EXPECT_EQ(saved("Mode"), -1) << "browsing the cards writes no mode";
}

TEST_F(Menu, TheMenuPlaysItsMusicAndEveryButtonWorksByPointer) {
    EXPECT_NE(std::find(audio().played().begin(), audio().played().end(), "menu_music"), audio().played().end());
    run(1);  // the main panel's buttons come in one after another
    auto& ui = engine.system<mb::UISystem>();
    for (const char* name : {"PlayBtn", "DayNightBtn", "CharactersBtn", "SettingsBtn", "MoreAppsBtn", "PrivacyBtn", "ExitBtn"}) {
        mb::Button* b = button(name);
        ASSERT_NE(b, nullptr);
        const mb::Rect r = b->sceneObject()->component<mb::UiRect>()->rect();
        // The hit test at the button's centre has to return the button itself, so another element
        // lying over it would fail here.
        EXPECT_EQ(ui.hitTest(r.center()), b) << name << " is covered";
        // The shorter side counts, so a wide but flat button does not pass.
        EXPECT_GE(std::min(r.width, r.height), 44) << name;
        // The whole rectangle has to lie within 1280 x 720, not just the centre that was tested.
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 720) << name;
    }
}

// ---------------------------------------------------------------- the mode scene

class ModeScene : public mbtest::FrontEndFixture {
  protected:
    // Each test starts on a freshly opened scene, with the controller looked up after the opening.
    void SetUp() override {
        FrontEndFixture::SetUp();
        open("Modepanel");
        c = engine.findFirst<mb::game::modecontroller>();
        ASSERT_NE(c, nullptr);
    }
    mb::game::modecontroller* c = nullptr;
};

TEST_F(ModeScene, TheModePanelWritesTheNormalModeAndAsksForItsInterstitial) {
    EXPECT_FALSE(active("easymode"));
    EXPECT_TRUE(interstitials.empty()) << "nothing happens when the scene starts";
    ASSERT_TRUE(click("StartBtn"));
    // Pressing start stores the mode at once, before the player goes on through the two panels.
    EXPECT_EQ(saved("Mode"), 1);
    EXPECT_TRUE(active("easymode"));
    EXPECT_EQ(interstitials, std::vector<Placeholders>{Placeholders::UseMainMenu});
    ASSERT_TRUE(click("EasyNextBtn"));
    EXPECT_TRUE(active("nightmode"));
    ASSERT_TRUE(click("NightBackBtn"));
    EXPECT_FALSE(active("nightmode"));
    ASSERT_TRUE(click("EasyCloseBtn"));
    EXPECT_FALSE(active("easymode"));
}

TEST_F(ModeScene, DayOrNightIsStoredBeforeTheLoadingScreenStarts) {
    // Night comes first, so the 0 expected from the second handler has to overwrite the stored 1
    // and cannot pass as a leftover.
    for (auto [handler, night] : {std::pair{"nextscenenight", 1}, std::pair{"nextscene", 0}}) {
        // The previous round ended in the loading scene, so the mode scene is opened again and its
        // controller looked up anew.
        open("Modepanel");
        engine.findFirst<mb::game::modecontroller>()->callByName(handler);
        EXPECT_EQ(saved("night"), night) << handler;
        EXPECT_EQ(scene(), "Modepanel") << "the load waits for the end of the frame";
        engine.step();
        EXPECT_EQ(scene(), "midloading") << handler;
    }
    open("Modepanel");
    ASSERT_TRUE(click("ModeHomeBtn"));
    engine.step();
    EXPECT_EQ(scene(), "MainMenu");
}

}  // namespace
