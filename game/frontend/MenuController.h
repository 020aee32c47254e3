#pragma once
// The main menu: one numbered handler for nearly every button, the mode cards, the way home and the
// more-apps page. The menu's panels are switched on and off; nothing but "Mode" is saved here.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

#include <vector>

namespace mb::game {

class MenuController : public Component {
    MB_COMPONENT(MenuController)
  public:
    std::vector<Ref<SceneObject>> ModesList;  // mode cards, one shown at a time
    Ref<SceneObject> MenuPanel, PlayersPanel, LevelsPanel, SettingsPanel, ExitPanel, NoCashPanel,
        PurchaseSuccessPanel, ModesPanel;
    Ref<SceneObject> playerModels;  // the character bodies standing in the menu

    // Every value plays the click afterwards; values without a row (13, negatives, above 15) do
    // nothing else.
    void MainMenuController(int choice);
    void ButtonClickSound();
    void MoreApps();
    void NextMode();
    void PreviouseModeO();
    // Back to the main panel from anywhere in the menu, without a click of its own.
    void HomeBtn();

    int modeOnShow() const { return modeNumber; }

  protected:
    void onStart() override;

  private:
    int modeNumber = 0;
};

// The "Modepanel" scene: the mode panel, then day or night, then on to the level-selection road.
class modecontroller : public Component {
    MB_COMPONENT(modecontroller)
  public:
    Ref<SceneObject> easymode;   // the mode panel
    Ref<SceneObject> nightmode;  // the day or night choice

    // Writes "Mode" = 1, the normal mode, in spite of its name.
    void Easymodepanel();
    void easymodelpaneloff();
    void daymode();
    void daymodeoff();
    void nextscene();        // day
    void nextscenenight();   // night
    void menuscene();
};

}  // namespace mb::game
