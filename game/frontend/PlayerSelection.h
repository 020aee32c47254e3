#pragma once
// The character panel: browse the four characters, buy characters 1 to 3 with cash, earn cash with a
// rewarded video, and keep the menu's cash and coin labels. Works with the scene's MenuController,
// whose no-cash and purchase-success panels and character bodies it switches.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"
#include "game/frontend/MenuController.h"

#include <vector>

namespace mb::game {

class PlayerSelection : public Component {
    MB_COMPONENT(PlayerSelection)
  public:
    std::vector<Ref<SceneObject>> PlayersList, PlayerPowers, playerPrices, BuyButtons;
    Ref<SceneObject> SelectBtn, BuyBtn, Buyplayerpanel, Thankyou;
    Ref<Text> totalCashTxt, menuCashTxt, levelsCashTxt, ModesCashTxt;
    Ref<Text> menuCoinTxt, lvlCoinTxt, modesCoinTxt, playerCoinsTxt;
    Ref<MenuController> mc;  // found when the scene starts

    // Browsing shows any character; only an owned one becomes the one that is played.
    void NextPlayer();
    void PrevPlayer();
    void PlayerBuyChecker(int choice);
    void PlayerPurchaseBuyBtn();
    // Buys character 1, 2 or 3 for 5000, 10000 or 15000 when the cash exceeds the price.
    void PurchaseController(int choice);
    void CoinsCashDetails();
    void buyplayeron();
    void buyplayerpaneloff();
    void Rewardedvideo();
    void AddCoin();
    void Thankyoupanel();
    void Thankyoupaneloff();

    int characterOnShow() const { return choice; }
    // Character 0 always; 1 to 3 once bought.
    static bool owned(int character);
    // The price of character 1 to 3, else 0.
    static int price(int character);

  protected:
    void onStart() override;

  private:
    void browse(int step);
    int choice = 0;
};

}  // namespace mb::game
