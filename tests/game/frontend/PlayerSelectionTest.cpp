// The character panel on the real menu: browsing and what it may store, the purchase table, the
// labels, and the rewarded video's cash.

#include "game/frontend/FrontEndSupport.h"
#include "game/frontend/PlayerSelection.h"

using mb::Prefs;
using mb::game::PlayerSelection;

namespace {

// Opens the real menu on its character panel, browses, buys or asks for a video, and then compares
// the stored preferences with the panels, buttons and labels on show. The store is the authority:
// cash and coins are written to it before the menu is opened again, so that the labels start from
// them. Because opening the menu replaces its objects, the selection component has to be looked up
// again each time. The rewarded videos are kept as callbacks, and a test plays a watched video by
// calling one.
const std::vector<std::string> kCashLabels{"totalCashTxt", "menuCashTxt", "levelsCashTxt", "ModesCashTxt"};
const std::vector<std::string> kCoinLabels{"menuCoinTxt", "lvlCoinTxt", "modesCoinTxt", "playerCoinsTxt"};

class Fighters : public mbtest::FrontEndFixture {
  protected:
    // Menu choice 0 opens the character panel and the models, the state from which the tests
    // browse.
    void SetUp() override {
        FrontEndFixture::SetUp();
        open("MainMenu");
        ps = engine.findFirst<PlayerSelection>();
        ASSERT_NE(ps, nullptr);
        ps->mc->MainMenuController(0);
    }
    // The old pointer belongs to the replaced scene and must not be used after open, so it is
    // fetched again here.
    void reopen() {
        open("MainMenu");
        ps = engine.findFirst<PlayerSelection>();
        ps->mc->MainMenuController(0);
    }
    // Which character's entries are on show, in all four lists; -1 if they disagree.
    int shown() {
        int found = -1;
        // -1 means none found so far; a second active entry turns the result into -2, and it stays
        // there. With 0 and 2 active it goes 0, then -2, which is no valid character.
        for (int i = 0; i < 4; ++i)
            if (ps->PlayersList[static_cast<size_t>(i)]->activeSelf()) found = found == -1 ? i : -2;
        // For -1 or -2 no index matches, so an active entry in these lists is then a disagreement
        // too.
        for (const auto* list : {&ps->PlayerPowers, &ps->BuyButtons})
            for (int i = 0; i < 4; ++i)
                if (list->at(static_cast<size_t>(i))->activeSelf() != (i == found)) return -1;
        return found;
    }
    // Kept out of shown() because the price label follows its own rule: character 0 shows none,
    // though its other entries are on.
    bool priceShown(int c) { return ps->playerPrices[static_cast<size_t>(c)]->activeSelf(); }
    PlayerSelection* ps = nullptr;
};

TEST_F(Fighters, BrowsingWrapsAndShowsOneCharacterWithItsButtons) {
    EXPECT_EQ(shown(), 0) << "the panel opens on character 0";
    EXPECT_FALSE(priceShown(0));
    // Forward runs from 0 through 3 and wraps to 0; back starts there and wraps to 3 at once.
    const std::vector<int> forward{1, 2, 3, 0}, back{3, 2, 1, 0};
    for (int want : forward) {
        ps->NextPlayer();
        EXPECT_EQ(shown(), want);
        // The store names no bought character here, so only character 0 offers selecting instead
        // of buying.
        EXPECT_EQ(active("BuyBtn"), want != 0) << want;
        EXPECT_EQ(active("SelectBtn"), want == 0) << want;
        EXPECT_EQ(priceShown(want), want != 0) << want;
    }
    for (int want : back) {
        ps->PrevPlayer();
        EXPECT_EQ(shown(), want);
    }
    EXPECT_EQ(engine.findFirst<PlayerSelection>()->characterOnShow(), 0);
}

TEST_F(Fighters, OnlyAnOwnedCharacterBecomesTheOneThatIsPlayed) {
    // Written after the panel has opened, so ownership has to be read while browsing.
    Prefs::setInt("Player2", 1);
    ps->NextPlayer();  // 1, not owned
    EXPECT_FALSE(Prefs::hasKey("SelectedPlayer")) << "a character never bought cannot be played";
    ps->NextPlayer();  // 2, owned
    EXPECT_EQ(saved("SelectedPlayer"), 2);
    EXPECT_FALSE(active("BuyBtn"));
    EXPECT_TRUE(active("SelectBtn"));
    EXPECT_TRUE(priceShown(2)) << "an owned character keeps its price label";
    ps->NextPlayer();  // 3, not owned
    EXPECT_EQ(saved("SelectedPlayer"), 2);
    ps->NextPlayer();  // 0
    // Character 0 counts as owned without a key of its own in the store.
    EXPECT_EQ(saved("SelectedPlayer"), 0);
}

struct Purchase {
    int character;
    int cash;
    bool bought;
    int cashAfter;
};

// The cash has to exceed the price, not just equal it: 5000 is refused for character 1, while 5001
// buys it and leaves 1. Character 3 costs 15000, so 20000 leaves 5000.
TEST_F(Fighters, ACharacterIsBoughtOnlyWithMoreCashThanItsPrice) {
    for (const Purchase& p : {Purchase{1, 5000, false, 5000}, Purchase{1, 5001, true, 1}, Purchase{2, 10000, false, 10000},
                              Purchase{2, 10001, true, 1}, Purchase{3, 15000, false, 15000}, Purchase{3, 20000, true, 5000},
                              Purchase{0, 99999, false, 99999}, Purchase{4, 99999, false, 99999},
                              Purchase{-1, 99999, false, 99999}}) {
        // A new store for each case, so that a purchase or selection from the case before cannot
        // decide this one.
        store = std::make_shared<mb::MemoryPrefs>();
        Prefs::setBackend(store);
        Prefs::setInt("TotalCash", p.cash);
        Prefs::setInt("TotalCoins", 777);
        reopen();
        ps->PurchaseController(p.character);
        const std::string what = "character " + std::to_string(p.character) + " with " + std::to_string(p.cash);
        EXPECT_EQ(saved("TotalCash"), p.cashAfter) << what;
        EXPECT_EQ(active("PurchaseSuccessPanel"), p.bought) << what;
        // Only characters 1 to 3 have a price. For 0, 4 and -1 neither panel may open and the cash
        // stays as it was.
        const bool priced = p.character >= 1 && p.character <= 3;
        EXPECT_EQ(active("NoCashPanel"), priced && !p.bought) << what;
        if (priced) {
            EXPECT_EQ(saved("Player" + std::to_string(p.character), 0), p.bought ? 1 : 0) << what;
        }
        // Buying also selects the character; after a refusal the key is still absent, which reads
        // as -1.
        EXPECT_EQ(saved("SelectedPlayer"), p.bought ? p.character : -1) << what;
        if (p.bought) {
            for (const auto& l : kCashLabels) EXPECT_EQ(text(l), std::to_string(p.cashAfter)) << l;
            for (const auto& l : kCoinLabels) EXPECT_EQ(text(l), "777") << l;
            EXPECT_FALSE(active("BuyBtn"));
            EXPECT_TRUE(active("SelectBtn"));
        }
    }
}

TEST_F(Fighters, TheBuyButtonBuysTheCharacterOnShowAndHidesTheModels) {
    ps->PlayerPurchaseBuyBtn();  // character 0: nothing to buy
    // The models are hidden even when there is nothing to buy, and menu choice 10 brings them
    // back.
    EXPECT_FALSE(active("playerModels"));
    EXPECT_FALSE(active("NoCashPanel"));
    EXPECT_FALSE(active("PurchaseSuccessPanel"));
    ps->mc->MainMenuController(10);
    EXPECT_TRUE(active("playerModels"));

    // More than the 5000 that character 1 costs, so the confirmed purchase goes through.
    Prefs::setInt("TotalCash", 6000);
    ps->NextPlayer();
    ASSERT_TRUE(click("BuyBtn"));
    EXPECT_TRUE(active("Buyplayerpanel"));
    ASSERT_TRUE(click("BuyConfirmBtn"));
    EXPECT_FALSE(active("Buyplayerpanel"));
    EXPECT_TRUE(active("PurchaseSuccessPanel"));
    EXPECT_FALSE(active("playerModels"));
    EXPECT_EQ(saved("Player1"), 1);
    EXPECT_EQ(saved("SelectedPlayer"), 1);
    ASSERT_TRUE(click("BoughtOkBtn"));
    EXPECT_TRUE(active("playerModels"));
    EXPECT_FALSE(active("PurchaseSuccessPanel"));
}

TEST_F(Fighters, EachWatchedVideoPaysFiveHundredAndThanksHalfASecondLater) {
    Prefs::setInt("TotalCash", 100);
    Prefs::setInt("TotalCoins", 9);
    reopen();
    for (const auto& l : kCoinLabels) EXPECT_EQ(text(l), "9") << "the menu opens with what was won";
    ASSERT_TRUE(click("FreeCashBtn"));
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(saved("TotalCash"), 100) << "nothing before the video is watched";

    // Calling the stored callback stands for a video watched to its end.
    rewards[0]();
    EXPECT_EQ(saved("TotalCash"), 600);
    EXPECT_EQ(text("totalCashTxt"), "600");
    EXPECT_EQ(text("menuCashTxt"), "600");
    EXPECT_EQ(text("levelsCashTxt"), "100") << "the reward refreshes only the two cash labels";
    // 0.45 s and then 0.55 s bracket the half second before the thanks.
    run(0.45);
    EXPECT_FALSE(active("Thankyou"));
    run(0.1);
    EXPECT_TRUE(active("Thankyou"));
    ASSERT_TRUE(click("ThanksOkBtn"));
    EXPECT_FALSE(active("Thankyou"));

    // The same callback called again pays again: 600 + 500 = 1100.
    rewards[0]();
    EXPECT_EQ(saved("TotalCash"), 1100) << "each video its own 500";
}

TEST_F(Fighters, AVideoNeverWatchedPaysNothingAndARewardAfterTheMenuIsGoneIsDropped) {
    Prefs::setInt("TotalCash", 100);
    ps->Rewardedvideo();
    run(2);
    EXPECT_EQ(saved("TotalCash"), 100);
    ASSERT_EQ(rewards.size(), 1u);
    // The callback outlives the menu that asked for it, so it has to notice that its owner is gone
    // before it pays or touches a label.
    ASSERT_TRUE(engine.loadSceneNow("Modepanel"));
    rewards[0]();  // the menu it was asked from is gone
    EXPECT_EQ(saved("TotalCash"), 100);
}

TEST_F(Fighters, SelectLeadsOnToTheModes) {
    ASSERT_TRUE(click("SelectBtn"));
    EXPECT_FALSE(active("PlayersPanel"));
    EXPECT_TRUE(active("ModesPanel"));
}

}  // namespace
