/*
 * Runs the menu's character shop: browsing, buying with cash and earning cash from a rewarded
 * video. Cash, ownership and the character played are kept in Prefs and read back for each
 * decision, while choice only says which character is on show. browse lights one character's
 * entries and lets PlayerBuyChecker pick between the buy and select buttons; PurchaseController
 * takes the payment and refreshes the labels. The result panels belong to the MenuController found
 * in onStart, and each use of it is guarded in case there is none.
 */
#include "game/frontend/PlayerSelection.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Prefs.h"
#include "game/ads/AdsHandler.h"
#include "game/common/SavedKeys.h"
#include "game/common/SceneHelpers.h"

#include <array>
#include <string>
#include <string_view>

namespace mb::game {

namespace {

// Indexed by character, in step with kPrices. Character 0 needs no key because owned answers for
// it before reaching this table.
constexpr std::array<std::string_view, 4> kOwnedKeys{"", keys::Player1, keys::Player2, keys::Player3};
constexpr std::array<int, 4> kPrices{0, 5000, 10000, 15000};
constexpr int kRewardCash = 500;

// The lists may differ in length, so an index outside one of them is ignored instead of being an
// error.
void setEntry(const std::vector<Ref<SceneObject>>& list, int i, bool on) {
    if (i >= 0 && static_cast<size_t>(i) < list.size()) setActive(list[static_cast<size_t>(i)], on);
}
void setNumber(const Ref<Text>& label, int value) {
    if (label) label->text = std::to_string(value);
}

}  // namespace

MB_METHODS(PlayerSelection, Component) {
    table.add("NextPlayer", &PlayerSelection::NextPlayer);
    table.add("PrevPlayer", &PlayerSelection::PrevPlayer);
    table.add("PlayerBuyChecker", &PlayerSelection::PlayerBuyChecker);
    table.add("PlayerPurchaseBuyBtn", &PlayerSelection::PlayerPurchaseBuyBtn);
    table.add("PurchaseController", &PlayerSelection::PurchaseController);
    table.add("CoinsCashDetails", &PlayerSelection::CoinsCashDetails);
    table.add("buyplayeron", &PlayerSelection::buyplayeron);
    table.add("buyplayerpaneloff", &PlayerSelection::buyplayerpaneloff);
    table.add("Rewardedvideo", &PlayerSelection::Rewardedvideo);
    table.add("AddCoin", &PlayerSelection::AddCoin);
    table.add("Thankyoupanel", &PlayerSelection::Thankyoupanel);
    table.add("Thankyoupaneloff", &PlayerSelection::Thankyoupaneloff);
}

bool PlayerSelection::owned(int character) {
    if (character == 0) return true;
    if (character < 1 || character > 3) return false;
    return Prefs::getInt(kOwnedKeys[static_cast<size_t>(character)], 0) == 1;
}

// Zero means not for sale: it covers character 0 and any number outside 1 to 3, and
// PurchaseController stops on it.
int PlayerSelection::price(int character) {
    return character >= 1 && character <= 3 ? kPrices[static_cast<size_t>(character)] : 0;
}

void PlayerSelection::onStart() {
    mc = Engine::current().findFirst<MenuController>();
    const int cash = Prefs::getInt(keys::TotalCash, 0);
    setNumber(totalCashTxt, cash);
    setNumber(menuCashTxt, cash);
    // Browsing starts from character 0 whatever character is saved as selected, so the first
    // NextPlayer moves on to 1.
    choice = 0;
}

void PlayerSelection::browse(int step) {
    const int count = static_cast<int>(PlayersList.size());
    if (count == 0) return;
    for (int i = 0; i < count; ++i)
        for (const auto* list : {&PlayersList, &PlayerPowers, &playerPrices, &BuyButtons}) setEntry(*list, i, false);
    choice += step;
    // Wraps at both ends: with 4 characters, a step forward from 3 gives 0 and a step back from 0
    // gives 3.
    if (choice >= count) choice = 0;
    if (choice < 0) choice = count - 1;
    for (const auto* list : {&PlayersList, &PlayerPowers, &playerPrices, &BuyButtons}) setEntry(*list, choice, true);
    // Has to follow the loop above, which switches on the price entry as well: for character 0
    // this call hides it again.
    PlayerBuyChecker(choice);
    // A character not yet bought is shown with its price but never becomes the one played.
    if (owned(choice)) Prefs::setInt(keys::SelectedPlayer, choice);
}

void PlayerSelection::NextPlayer() {
    browse(+1);
}

void PlayerSelection::PrevPlayer() {
    browse(-1);
}

// Character 0 can be selected at once, and 1 to 3 depend on owned. Any other number leaves both
// buttons as they were.
void PlayerSelection::PlayerBuyChecker(int c) {
    if (c == 0) {
        setActive(BuyBtn, false);
        setActive(SelectBtn, true);
        setEntry(playerPrices, 0, false);
    } else if (c >= 1 && c <= 3) {
        if (owned(c)) {
            setActive(BuyBtn, false);
            setActive(SelectBtn, true);
        } else {
            setActive(BuyBtn, true);
            setActive(SelectBtn, false);
            setEntry(playerPrices, c, true);
        }
    }
}

void PlayerSelection::PlayerPurchaseBuyBtn() {
    PurchaseController(choice);
    // The models are hidden whether the purchase went through or was refused; closing either
    // result panel through MenuController shows them again.
    if (mc) setActive(mc->playerModels, false);
}

void PlayerSelection::PurchaseController(int c) {
    const int p = price(c);
    if (p == 0) return;
    // Something must be left after paying: for a price of 5000, cash of 5000 is refused, while
    // 5001 passes and leaves 1.
    if (Prefs::getInt(keys::TotalCash, 0) < p + 1) {
        if (mc) setActive(mc->NoCashPanel, true);
        return;
    }
    if (mc) setActive(mc->PurchaseSuccessPanel, true);
    Prefs::setInt(kOwnedKeys[static_cast<size_t>(c)], 1);
    Prefs::setInt(keys::TotalCash, Prefs::getInt(keys::TotalCash, 0) - p);
    // Comes after the new cash is written, because it fills the labels from Prefs.
    CoinsCashDetails();
    setActive(BuyBtn, false);
    setActive(SelectBtn, true);
    // A character just bought also becomes the one played, without a separate press on select.
    Prefs::setInt(keys::SelectedPlayer, c);
}

void PlayerSelection::CoinsCashDetails() {
    const int cash = Prefs::getInt(keys::TotalCash, 0);
    const int coins = Prefs::getInt(keys::TotalCoins, 0);
    for (const Ref<Text>* label : {&totalCashTxt, &menuCashTxt, &levelsCashTxt, &ModesCashTxt}) setNumber(*label, cash);
    for (const Ref<Text>* label : {&menuCoinTxt, &lvlCoinTxt, &modesCoinTxt, &playerCoinsTxt}) setNumber(*label, coins);
}

void PlayerSelection::buyplayeron() {
    setActive(Buyplayerpanel, true);
}

void PlayerSelection::buyplayerpaneloff() {
    setActive(Buyplayerpanel, false);
}

void PlayerSelection::Rewardedvideo() {
    // The dispatcher calls the reward once the video has been watched, and nothing when none is ready.
    AdsHandler::ShowRewardedVideo([self = Ref<PlayerSelection>(this)] {
        // The reward arrives later, when this component may be gone, so the callback holds a Ref
        // and tests it instead of relying on a bare this.
        if (self) self->AddCoin();
    }, nullptr);
}

void PlayerSelection::AddCoin() {
    keys::AddInt(keys::TotalCash, kRewardCash);
    // Read back after the addition, so the labels show what is actually saved.
    const int cash = Prefs::getInt(keys::TotalCash, 0);
    setNumber(totalCashTxt, cash);
    setNumber(menuCashTxt, cash);
    // The handler is given as a string, which the compiler does not check: renaming Thankyoupanel
    // means changing it here too.
    callLater("Thankyoupanel", 0.5f);
}

void PlayerSelection::Thankyoupanel() {
    setActive(Thankyou, true);
}

void PlayerSelection::Thankyoupaneloff() {
    setActive(Thankyou, false);
}

}  // namespace mb::game
