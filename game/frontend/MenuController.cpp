/*
 * Answers the buttons of the main menu and of the mode scene, mostly by switching panels on and
 * off. In the menu, one numbered handler changes the panels, saves the mode, opens a page or
 * leaves the scene, and ends with the click; the mode cards and the way home have handlers of
 * their own. The mode scene stores its mode and then day or night in Prefs before it loads
 * "midloading", so these choices outlive the scene as saved values.
 */
#include "game/frontend/MenuController.h"

#include "engine/core/Scene.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "game/ads/AdsHandler.h"
#include "game/common/SavedKeys.h"
#include "game/common/SoundPlayer.h"
#include "game/frontend/LoadingScreens.h"
#include "game/common/SceneHelpers.h"

#include <algorithm>

namespace mb::game {

MB_METHODS(MenuController, Component) {
    table.add("MainMenuController", &MenuController::MainMenuController);
    table.add("ButtonClickSound", &MenuController::ButtonClickSound);
    table.add("MoreApps", &MenuController::MoreApps);
    table.add("NextMode", &MenuController::NextMode);
    table.add("PreviouseModeO", &MenuController::PreviouseModeO);
    table.add("HomeBtn", &MenuController::HomeBtn);
}

void MenuController::onStart() {
    if (SoundPlayer::instance_) SoundPlayer::instance_->MenuMusicPlay();
}

void MenuController::MainMenuController(int choice) {
    switch (choice) {
        case 0:  // character selection
            // MenuPanel is left as it is here; case 7 switches it on again on the way back.
            setActive(PlayersPanel, true);
            setActive(playerModels, true);
            break;
        case 1:
            setActive(SettingsPanel, true);
            setActive(playerModels, false);
            break;
        case 2:
            setActive(SettingsPanel, false);
            break;
        case 3:
            setActive(ExitPanel, true);
            setActive(playerModels, false);
            break;
        case 4:
            setActive(ExitPanel, false);
            break;
        case 5:
            Device::quit();
            break;
        case 6:
            openConfiguredPage("privacyPolicy");
            break;
        case 7:  // back from character selection
            setActive(PlayersPanel, false);
            setActive(MenuPanel, true);
            setActive(playerModels, false);
            break;
        case 8:  // back from levels to modes
            setActive(LevelsPanel, false);
            setActive(ModesPanel, true);
            break;
        case 9:
            // Brings back the models that PlayerSelection::PlayerPurchaseBuyBtn hides when a
            // purchase is tried. Case 10 does the same after a refusal for lack of cash.
            setActive(PurchaseSuccessPanel, false);
            setActive(playerModels, true);
            break;
        case 10:
            setActive(NoCashPanel, false);
            setActive(playerModels, true);
            break;
        case 11:  // easy mode
            setActive(LevelsPanel, true);
            setActive(ModesPanel, false);
            setActive(playerModels, false);
            // Easy mode saves 0 and normal mode, case 15, saves 1. Both open the same levels
            // panel, so the saved value is all that tells them apart.
            Prefs::setInt(keys::Mode, 0);
            break;
        case 12:
            Scenes::load("Modepanel");
            break;
        case 14:  // back from modes to the main panel
            setActive(ModesPanel, false);
            setActive(MenuPanel, true);
            setActive(playerModels, true);
            break;
        case 15:  // normal mode
            setActive(LevelsPanel, true);
            setActive(ModesPanel, false);
            setActive(playerModels, false);
            Prefs::setInt(keys::Mode, 1);
            break;
        default:
            break;
    }
    ButtonClickSound();
}

void MenuController::ButtonClickSound() {
    if (SoundPlayer::instance_) SoundPlayer::instance_->ButtonClickPlay();
}

void MenuController::MoreApps() {
    openConfiguredPage("moreApps");
}

void MenuController::NextMode() {
    if (ModesList.empty()) return;
    const int count = static_cast<int>(ModesList.size());
    modeNumber = std::min(modeNumber, count - 1);  // a list the scene shortened
    setActive(ModesList[static_cast<size_t>(modeNumber)], false);
    // Wraps to the first card: with 3 cards, 2 goes to 0. With a single card the index stays 0,
    // and the card hidden just above is shown again.
    modeNumber = modeNumber + 1 < count ? modeNumber + 1 : 0;
    setActive(ModesList[static_cast<size_t>(modeNumber)], true);
}

void MenuController::PreviouseModeO() {
    if (ModesList.empty()) return;
    const int count = static_cast<int>(ModesList.size());
    modeNumber = std::min(modeNumber, count - 1);  // a list the scene shortened
    setActive(ModesList[static_cast<size_t>(modeNumber)], false);
    // Wraps the other way: with 3 cards, 0 goes to 2.
    modeNumber = modeNumber - 1 >= 0 ? modeNumber - 1 : count - 1;
    setActive(ModesList[static_cast<size_t>(modeNumber)], true);
}

void MenuController::HomeBtn() {
    setActive(MenuPanel, true);
    // MenuPanel stays out of this list because it has just been switched on. A panel added to the
    // menu has to be listed here too, or it stays open after going home.
    for (const Ref<SceneObject>* panel :
         {&ExitPanel, &LevelsPanel, &ModesPanel, &NoCashPanel, &PlayersPanel, &PurchaseSuccessPanel, &SettingsPanel})
        setActive(*panel, false);
    setActive(playerModels, true);
}

// ---------------------------------------------------------------- the mode scene

MB_METHODS(modecontroller, Component) {
    table.add("Easymodepanel", &modecontroller::Easymodepanel);
    table.add("easymodelpaneloff", &modecontroller::easymodelpaneloff);
    table.add("daymode", &modecontroller::daymode);
    table.add("daymodeoff", &modecontroller::daymodeoff);
    table.add("nextscene", &modecontroller::nextscene);
    table.add("nextscenenight", &modecontroller::nextscenenight);
    table.add("menuscene", &modecontroller::menuscene);
}

void modecontroller::Easymodepanel() {
    // The mode is saved as soon as the panel opens, not when the player moves on from it.
    Prefs::setInt(keys::Mode, 1);
    setActive(easymode, true);
    AdsHandler::ShowInterstitial(Placeholders::UseMainMenu);
}

// Only hides the panel; the mode that Easymodepanel saved stays in force.
void modecontroller::easymodelpaneloff() {
    setActive(easymode, false);
}

// Opens the choice without saving anything: keys::Night is written when nextscene or
// nextscenenight is pressed.
void modecontroller::daymode() {
    setActive(nightmode, true);
}

void modecontroller::daymodeoff() {
    setActive(nightmode, false);
}

// Day and night load the same scene, so the value saved here, 0 for day and 1 for night, is the
// only difference between the two roads.
void modecontroller::nextscene() {
    Prefs::setInt(keys::Night, 0);
    Scenes::load("midloading");
}

void modecontroller::nextscenenight() {
    Prefs::setInt(keys::Night, 1);
    Scenes::load("midloading");
}

// Going back to the menu leaves the saved mode and night values as they are.
void modecontroller::menuscene() {
    Scenes::load("MainMenu");
}

}  // namespace mb::game
