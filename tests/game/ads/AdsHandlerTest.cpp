// The dispatcher: its gates in their order, the network choice per format and the interstitial
// fallback, against both handlers on simulated networks.
#include "AdsTestSupport.h"

namespace {

using namespace mbtest;
using mb::game::AdmobAdsHandler;
using mb::game::AdsHandler;
using mb::game::ApplovinAdsHandler;

// Drives the static AdsHandler calls and judges them by what reaches the screen and by the
// handlers' view states. A test first adds the flags and handlers it wants, through startAll or
// one by one, and runs 4 seconds so the simulated networks can load; only then can a missing ad be
// read as a refusal. Between requests, setFlag and setOnline change what the next one meets.
// admob() and max() dereference Instance(), so call them only in a test that has added that
// handler.
class Dispatcher : public AdsFixture {
  protected:
    AdmobAdsHandler& admob() { return *AdmobAdsHandler::Instance(); }
    ApplovinAdsHandler& max() { return *ApplovinAdsHandler::Instance(); }
    // Which network's interstitial is on screen after a request, by the unit the ad shows and the
    // handler that shows it: "AdMob", "AppLovin MAX", "" with none up, else the unit that is up.
    std::string shownAfter(Placeholders p) {
        AdsHandler::ShowInterstitial(p);
        engine.step();
        const std::string unit = unitOnScreen();
        if (unit.empty()) return "";
        // Unit and state must agree: a test may set a view state by hand, so IsShowing alone does
        // not prove that this network's ad is up.
        if (unit == admob().interstitialID && admob().admobInterstitialViewState == AdViewState::IsShowing)
            return "AdMob";
        if (unit == max().InterstitialId && max().InterstitialViewState == AdViewState::IsShowing)
            return "AppLovin MAX";
        return "an ad of unit " + unit;
    }
};

// Closes one gate at a time with the other three open, so an empty result belongs to the gate
// named in the message. Both networks are asserted ready first, which rules out a missing ad as
// the cause.
TEST_F(Dispatcher, EveryGateStopsTheInterstitialInItsOrder) {
    startAll();
    ASSERT_TRUE(admob().IsAdmobInterstitialAvailable());
    ASSERT_TRUE(max().IsMaxInterstitialAvailable());
    struct Case {
        const char* name;
        std::function<void()> close;
        std::function<void()> reopen;
    };
    const Case cases[] = {
        {"offline", [] { setOnline(false); }, [] { setOnline(true); }},
        {"HideAllAds", [] { setFlag(Placeholders::HideAllAds, true); }, [] { setFlag(Placeholders::HideAllAds, false); }},
        {"UseInterstitial", [] { setFlag(Placeholders::UseInterstitial, false); }, [] { setFlag(Placeholders::UseInterstitial, true); }},
        {"placement", [] { setFlag(Placeholders::UseLevelFail, false); }, [] { setFlag(Placeholders::UseLevelFail, true); }},
    };
    for (const Case& c : cases) {
        c.close();
        EXPECT_EQ(shownAfter(Placeholders::UseLevelFail), "") << c.name;
        c.reopen();
    }
    // Four cases make four requests; the count is taken before the request below adds another.
    EXPECT_EQ(requested(Placeholders::UseLevelFail), 4) << "the observer sees each request before the gates";
    EXPECT_EQ(shownAfter(Placeholders::UseLevelFail), "AdMob");
}

// No RemoteConfigManager is added here, so setFlag, which goes through its Instance, cannot be
// used in this test.
TEST_F(Dispatcher, WithoutTheRemoteFlagsNothingIsShown) {
    addAdmob();
    addMax();
    run(4.0);
    ASSERT_TRUE(max().IsMaxInterstitialAvailable());
    EXPECT_EQ(shownAfter(Placeholders::UseLevelComplete), "");
    AdsHandler::ShowBanner();
    engine.step();
    EXPECT_EQ(admob().admobBannerViewState, AdViewState::Idle);
    EXPECT_EQ(max().BannerViewState, AdViewState::Idle);
}

// admobFirst becomes the UseAdmobInterstitial flag, and the ready fields become fill rates of 1 or
// 0. In {false, true, false, "AdMob"} AppLovin is chosen but has no fill, so the request goes over
// to AdMob.
struct FallbackCase {
    bool admobFirst;
    bool admobReady, maxReady;
    const char* shown;
};
class Fallback : public Dispatcher, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, TheInterstitialFallsBackToTheOtherNetworkOnlyOnAvailability) {
    const FallbackCase& c = GetParam();
    addFlags({{Placeholders::UseAdmobInterstitial, c.admobFirst}});
    // Live units: a fill rate of 0 leaves that network without an ad.
    addAdmob(quickNetwork(c.admobReady ? 1.0 : 0.0), mb::game::AdType::LiveAds);
    addMax(quickNetwork(c.maxReady ? 1.0 : 0.0), mb::game::AdType::LiveAds);
    run(4.0);
    EXPECT_EQ(shownAfter(Placeholders::UseLevelComplete), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Networks, Fallback,
                         ::testing::Values(FallbackCase{true, true, true, "AdMob"}, FallbackCase{true, false, true, "AppLovin MAX"},
                                           FallbackCase{false, true, true, "AppLovin MAX"},
                                           FallbackCase{false, true, false, "AdMob"}, FallbackCase{true, false, false, ""},
                                           FallbackCase{false, false, false, ""}));

// The fallback looks at availability alone. AdMob reports an ad and is chosen, then refuses
// because its state is not IsLoaded, and the request ends there although AppLovin has an ad ready.
TEST_F(Dispatcher, AChosenAdmobHandlerThatIsShowingGetsNoSecondTryElsewhere) {
    startAll();
    // The held interstitial still says it can be shown, but the handler's state is not IsLoaded.
    admob().admobInterstitialViewState = AdViewState::IsShowing;
    ASSERT_TRUE(admob().IsAdmobInterstitialAvailable());
    EXPECT_EQ(shownAfter(Placeholders::UseGamePause), "");
    EXPECT_EQ(max().InterstitialViewState, AdViewState::IsLoaded) << "AppLovin was not tried";
}

TEST_F(Dispatcher, BannersGoToTheFlaggedNetworkWithoutFallback) {
    addFlags({{Placeholders::UseAdmobBanner, true}});
    // Only the AppLovin handler exists while the flag names AdMob, so a fallback would show up as
    // an AppLovin banner.
    addMax();
    run(4.0);
    AdsHandler::ShowBanner();
    run(0.1);
    EXPECT_EQ(max().BannerViewState, AdViewState::Idle) << "no AdMob handler: no banner at all";

    setFlag(Placeholders::UseAdmobBanner, false);
    AdsHandler::ShowBanner();
    run(0.1);
    EXPECT_EQ(max().BannerViewState, AdViewState::IsShowing);
    EXPECT_TRUE(max().networkClient()->isBannerVisible(max().BannerId));
    setOnline(false);
    AdsHandler::HideBanner();  // hiding needs neither the network nor HideAllAds off
    EXPECT_EQ(max().BannerViewState, AdViewState::IsLoaded);
    EXPECT_FALSE(max().networkClient()->isBannerVisible(max().BannerId));
}

TEST_F(Dispatcher, HideAllAdsTurnedOnLaterRefusesInterstitialsAndBannersButNotRewardedAds) {
    startAll();
    // Set after the ads have loaded, so the refusals below come from the flag and not from empty
    // networks.
    setFlag(Placeholders::HideAllAds, true);
    EXPECT_EQ(shownAfter(Placeholders::UseMainMenu), "");
    AdsHandler::ShowBanner();
    run(0.1);
    EXPECT_EQ(admob().admobBannerViewState, AdViewState::Idle);
    ASSERT_TRUE(AdsHandler::IsRewardedVideoAvailable());
    int paid = 0;
    AdsHandler::ShowRewardedVideo([&] { ++paid; });
    engine.step();
    EXPECT_EQ(unitOnScreen(), max().RewardedId) << "the rewarded ad is up";
}

TEST_F(Dispatcher, ARewardedAdWatchedToTheEndPaysOnce0_2SecondsAfterTheReport) {
    mb::adsim::setOverlayTiming({.closeButtonSeconds = 3.0f, .rewardedSeconds = 5.0f});
    startAll();
    ASSERT_TRUE(AdsHandler::IsRewardedVideoAvailable());
    int paid = 0, skipped = 0;
    double reportAt = -1.0;
    max().networkClient()->rewarded.receivedReward.subscribe(
        [&](const std::string&, const mb::applovin::Reward&, const mb::applovin::AdInfo&) { reportAt = mb::Time::realTime(); });
    AdsHandler::ShowRewardedVideo([&] { ++paid; }, [&] { ++skipped; });
    double paidAt = -1.0;
    // 420 frames are 7 seconds at 60 a second, enough for the 5-second ad plus the 0.2-second
    // delay.
    for (int i = 0; i < 60 * 7 && paidAt < 0; ++i) {
        engine.step();
        if (paid) paidAt = mb::Time::realTime();
    }
    ASSERT_GT(reportAt, 0.0);
    // The tolerance is one and a half frames, 0.025 seconds, because the payment is noticed only
    // after a whole step.
    EXPECT_NEAR(paidAt - reportAt, 0.2, 1.5 / 60);
    EXPECT_TRUE(active("MaxRewardPanel"));
    closeAd();
    // Long enough for the reload, and for a second payment caused by closing the ad to be counted.
    run(2.0);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(skipped, 0) << "the skip action is never used";
    EXPECT_EQ(max().RewardedViewState, AdViewState::IsLoaded) << "a new rewarded ad was loaded 1 s after the hide";
}

TEST_F(Dispatcher, ARewardedAdClosedBeforeItsRewardOrNotReadyNeverPays) {
    startAll();
    int paid = 0;
    AdsHandler::ShowRewardedVideo([&] { ++paid; });
    run(1.0);
    closeAd();  // before the countdown's end: no reward report
    // Outlasts the 0.2-second payment delay, so a late payment would be counted too.
    run(2.0);
    EXPECT_EQ(paid, 0);

    setOnline(false);
    EXPECT_FALSE(AdsHandler::IsRewardedVideoAvailable());
    // Back online, so only the Idle state set next stands in the way of the ad.
    setOnline(true);
    max().RewardedViewState = AdViewState::Idle;  // nothing ready
    AdsHandler::ShowRewardedVideo([&] { ++paid; });
    run(6.0);
    EXPECT_EQ(paid, 0);
    EXPECT_FALSE(fullScreenUp());
}

}  // namespace
