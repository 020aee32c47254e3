// The two network handlers on their simulated networks: start-up, the memory gate, retries and the
// timing of rewards, and events that come from the networks' threads while scenes load.
#include "AdsTestSupport.h"

#include "engine/input/Input.h"
#include "game/ads/AdTypes.h"

#include <thread>

namespace {

using namespace mbtest;
using mb::game::AdmobAdsHandler;
using mb::game::AdType;
using mb::game::AdsHandler;
using mb::game::ApplovinAdsHandler;

using Handlers = AdsFixture;

// Pins the exact edges of the memory gate. With live ads threeGB turns on above 2560 MB and
// aboveThreeGB above 3584 MB, so 2560 gives neither, 2561 and 3584 give the first only, and 3585
// gives both. Test ads pass both whatever the memory, as the 1024 MB row shows.
TEST(MemoryGate, EachSideOfItsLimits) {
    struct Case {
        AdType type;
        int mb;
        bool threeGB, aboveThreeGB;
    };
    for (const Case& c : {Case{AdType::TestAds, 1024, true, true}, Case{AdType::LiveAds, 2560, false, false},
                          Case{AdType::LiveAds, 2561, true, false}, Case{AdType::LiveAds, 3000, true, false},
                          Case{AdType::LiveAds, 3584, true, false}, Case{AdType::LiveAds, 3585, true, true}}) {
        const auto gate = mb::game::memoryGateFor(c.type, c.mb);
        EXPECT_EQ(gate.threeGB, c.threeGB) << c.mb;
        EXPECT_EQ(gate.aboveThreeGB, c.aboveThreeGB) << c.mb;
    }
}

// The parameter picks the obstacle at start: true is offline with ads allowed, false is online
// with HideAllAds set.
class NeverStarted : public AdsFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(NeverStarted, OfflineOrHideAllAdsAtStartAndTheNetworksAreNeverInitialised) {
    const bool offline = GetParam();
    // Exactly one obstacle holds in each run, so each is shown to be enough by itself.
    addFlags({{Placeholders::HideAllAds, !offline}});
    setOnline(!offline);
    AdmobAdsHandler* admob = addAdmob();
    ApplovinAdsHandler* max = addMax();
    run(4.0);
    // Both obstacles are lifted and as much time again passes. The decision is taken once at
    // start, so neither the connection's return nor the flag's change starts the networks later,
    // and the show calls below do not either.
    setOnline(true);
    setFlag(Placeholders::HideAllAds, false);
    run(4.0);
    EXPECT_FALSE(admob->networkClient()->isInitialized());
    EXPECT_FALSE(max->networkClient()->isInitialized());
    EXPECT_TRUE(admob->networkClient()->requests().empty());
    EXPECT_TRUE(max->networkClient()->requests().empty());
    admob->ShowInterstitialAd();
    max->ShowInterstitialAd();
    EXPECT_FALSE(max->IsMaxInterstitialAvailable());
    if (offline) {
        // A banner request still creates and loads an AdMob banner, without the network's start.
        admob->RequestAndShowAdmobBanner();
        run(0.1);
        EXPECT_EQ(admob->admobBannerViewState, AdViewState::IsShowing);
        EXPECT_TRUE(admob->admobBannerView->isVisible());
    }
}
INSTANTIATE_TEST_SUITE_P(OfflineOrHidden, NeverStarted, ::testing::Bool());

TEST_F(Handlers, TestAdsUseTheTestUnitsAndOpenTheMediationDebugger) {
    startAll();
    AdmobAdsHandler& admob = *AdmobAdsHandler::Instance();
    ApplovinAdsHandler& max = *ApplovinAdsHandler::Instance();
    EXPECT_EQ(admob.interstitialID, AdmobAdsHandler::kTestInterstitialID);
    EXPECT_EQ(admob.admobRewardedInterstitialID, AdmobAdsHandler::kTestRewardedInterstitialID);
    EXPECT_EQ(max.networkClient()->mediationDebuggerOpened(), 1);
    // The debugger is a panel at the side listing the test units and how their ads stand; the game
    // under it goes on, and it closes with its control.
    ASSERT_TRUE(overlay()->infoPanelUp());
    EXPECT_FALSE(fullScreenUp());
    EXPECT_FALSE(engine.system<mb::InputState>().blocked());
    // The panel keeps its text in two columns, unit names and their states, so each is searched
    // separately and the SDK key has to be absent from both.
    const std::string names = text("InfoNames"), values = text("InfoValues");
    for (const std::string& unit : {"interstitial " + max.InterstitialId, "rewarded " + max.RewardedId, max.BannerId})
        EXPECT_NE(names.find(unit), std::string::npos) << names;
    EXPECT_NE(values.find("loaded"), std::string::npos) << values;
    EXPECT_EQ(names.find(max.maxSdkKey), std::string::npos);
    EXPECT_EQ(values.find(max.maxSdkKey), std::string::npos) << "the SDK key is never shown";
    ASSERT_TRUE(click("InfoCloseBtn"));
    // The panel's object is looked up only after a frame has passed since the click.
    engine.step();
    EXPECT_FALSE(overlay()->infoPanelUp());
    EXPECT_EQ(object("InfoPanel"), nullptr);
    // Opened a second time to watch it close by itself: still up after 14.5 s, gone by 15.5 s.
    max.networkClient()->showMediationDebugger();
    run(14.5);
    EXPECT_TRUE(overlay()->infoPanelUp());
    run(1.0);
    EXPECT_FALSE(overlay()->infoPanelUp()) << "it does not stay over the game";
    ASSERT_FALSE(max.networkClient()->requests().empty());
    EXPECT_TRUE(max.networkClient()->requests().front().test);
    EXPECT_EQ(max.InterstitialViewState, AdViewState::IsLoaded);
    EXPECT_EQ(max.RewardedViewState, AdViewState::IsLoaded);
    EXPECT_EQ(admob.admobInterstitialViewState, AdViewState::IsLoaded);
}

TEST_F(Handlers, LiveAdsOnA3584MegabyteDeviceLoadNoRewardedAd) {
    // Set before the handlers are added, because a handler works out the gate when it starts. 3584
    // MB is the last value with threeGB on and aboveThreeGB off, which lets the interstitial load
    // but not the rewarded ad.
    mb::Device::setMemoryOverrideMB(3584);
    addFlags();
    ApplovinAdsHandler* max = addMax(quickNetwork(), AdType::LiveAds);
    AdmobAdsHandler* admob = addAdmob(quickNetwork(), AdType::LiveAds);
    run(4.0);
    EXPECT_EQ(max->InterstitialId, "00000000000000a1");
    EXPECT_FALSE(overlay() && overlay()->infoPanelUp()) << "no debugger with live ads";
    ASSERT_FALSE(max->networkClient()->requests().empty()) << "the live interstitial was asked for";
    for (const auto& r : max->networkClient()->requests()) EXPECT_NE(r.format, mb::applovin::Format::Rewarded);
    // Created only now, so the count below covers this one show call and nothing logged during
    // start-up.
    LogCapture log;
    int paid = 0;
    max->ShowRewardedVideo([&] { ++paid; }, nullptr);
    EXPECT_EQ(log.count(spdlog::level::info, {"no video ad to show"}), 1);

    // 3000 MB: the rewarded interstitial may load, the app-open request is refused.
    mb::Device::setMemoryOverrideMB(3000);
    // Changing the override has no effect on the gate until a handler starts, hence the second
    // one. It is held in a Ref because it destroys itself: the Ref then tests false, where a raw
    // pointer would dangle.
    mb::Ref<AdmobAdsHandler> second = addAdmob(quickNetwork(), AdType::LiveAds);  // recomputes the class-wide gate
    run(0.1);
    EXPECT_EQ(AdmobAdsHandler::Instance(), admob) << "a second handler removes itself";
    EXPECT_FALSE(second);
    // Both app-open flags are switched on so that the refusal below can only come from the memory
    // gate.
    mbtest::AdsFixture::setFlag(Placeholders::UseAppOpen, true);
    mbtest::AdsFixture::setFlag(Placeholders::UseAdmobAppOpen, true);
    admob->RequestOpenAppAd();
    EXPECT_EQ(admob->admobOpenAppViewState, AdViewState::Idle);
    admob->RequestAdmobRewardedInterstitial();
    EXPECT_EQ(admob->rewardedInterstitialViewState, AdViewState::IsLoading);
}

TEST_F(Handlers, AFailedInterstitialLoadIsNotRetriedUntilAShowOrAHide) {
    addFlags();
    AdmobAdsHandler* admob = addAdmob(quickNetwork(1.0, 1.0));  // every load fails
    ApplovinAdsHandler* max = addMax(quickNetwork(1.0, 1.0));
    run(4.0);
    ASSERT_TRUE(admob->networkClient()->isInitialized());
    // Idle is the state after a failed load as well as before a first one, so the rest of the test
    // counts requests to see whether a new load was made.
    EXPECT_EQ(admob->admobInterstitialViewState, AdViewState::Idle);
    EXPECT_EQ(max->InterstitialViewState, AdViewState::Idle);
    const size_t admobLoads = admob->networkClient()->requests().size();
    const size_t maxLoads = max->networkClient()->requests().size();
    // Five more seconds with unchanged counts show that no retry timer is running.
    run(5.0);
    EXPECT_EQ(admob->networkClient()->requests().size(), admobLoads);
    EXPECT_EQ(max->networkClient()->requests().size(), maxLoads);
    admob->ShowInterstitialAd();  // while Idle: a load starts, nothing is shown
    max->ShowInterstitialAd();
    // Checked without stepping a frame: the show call itself starts the load and changes the state
    // at once.
    EXPECT_EQ(admob->admobInterstitialViewState, AdViewState::IsLoading);
    EXPECT_EQ(admob->networkClient()->requests().size(), admobLoads + 1);
    EXPECT_EQ(max->networkClient()->requests().size(), maxLoads + 1);
    EXPECT_FALSE(fullScreenUp());
}

TEST_F(Handlers, AClosedAdmobInterstitialBringsTheBannerBackWhateverTheFlagsAndReloads02sLater) {
    // UseBannerAd is off, so a banner after the close cannot have come through the flag.
    startAll({{Placeholders::UseBannerAd, false}});
    AdmobAdsHandler& admob = *AdmobAdsHandler::Instance();
    admob.ShowInterstitialAd();
    engine.step(1.0 / 60, 2);
    ASSERT_EQ(unitOnScreen(), admob.interstitialID);
    // Counted while the ad is up, so everything above this number was caused by the close.
    const size_t loads = admob.networkClient()->requests().size();
    closeAd();
    EXPECT_EQ(admob.admobInterstitialViewState, AdViewState::Idle);
    EXPECT_EQ(admob.admobBannerViewState, AdViewState::IsLoading) << "the banner is requested directly";
    // The two waits bracket the 0.2 s delay. At 0.15 s only the banner's request has been added;
    // at 0.25 s the interstitial's has too, which makes two.
    run(0.15);
    EXPECT_EQ(admob.networkClient()->requests().size(), loads + 1) << "only the banner so far";
    run(0.1);
    EXPECT_EQ(admob.networkClient()->requests().size(), loads + 2) << "and the next interstitial 0.2 s after the close";
    EXPECT_EQ(admob.admobBannerViewState, AdViewState::IsShowing);
}

TEST_F(Handlers, AnAdmobBannerThatExistsIsNotLoadedAgainFromIdle) {
    addFlags();
    AdmobAdsHandler* admob = addAdmob(quickNetwork(0.0), AdType::LiveAds);  // live units never fill
    run(3.0);
    // The first request creates the banner object and its load fails. The object stays, and that
    // is what makes the second request below take another path.
    admob->RequestAndShowAdmobBanner();
    run(0.1);
    ASSERT_EQ(admob->admobBannerViewState, AdViewState::Idle) << "the load failed";
    const size_t loads = admob->networkClient()->requests().size();
    admob->RequestAndShowAdmobBanner();
    EXPECT_EQ(admob->admobBannerViewState, AdViewState::IsLoading);
    // The second request only moved the state to IsLoading. As no load went out, no answer comes
    // to change it, and it still reads IsLoading a second later.
    run(1.0);
    EXPECT_EQ(admob->networkClient()->requests().size(), loads) << "no new load is made";
    EXPECT_EQ(admob->admobBannerViewState, AdViewState::IsLoading);
}

TEST_F(Handlers, AppLovinRewardTimingAroundTheHide) {
    startAll();
    ApplovinAdsHandler& max = *ApplovinAdsHandler::Instance();
    mb::applovin::MaxSdk& sdk = *max.networkClient();
    struct Case {
        double reportAfterHide;  // negative: before it
        bool paid;
    };
    for (const Case& c : {Case{-0.5, true}, Case{0.2, true}, Case{0.4, false}}) {
        int paid = 0;
        // Set again for every case, so a callback used up or cleared in one case cannot decide the
        // next.
        ApplovinAdsHandler::onRewardedVideoAdsCompleteAction = [&] { ++paid; };
        const mb::applovin::AdInfo info{max.RewardedId};
        if (c.reportAfterHide < 0) {
            sdk.rewarded.receivedReward.raise(max.RewardedId, {}, info);
            run(-c.reportAfterHide);
            sdk.rewarded.hidden.raise(max.RewardedId, info);
        } else {
            sdk.rewarded.hidden.raise(max.RewardedId, info);
            run(c.reportAfterHide);
            sdk.rewarded.receivedReward.raise(max.RewardedId, {}, info);
        }
        // Long enough for a delayed payment to arrive, and for a second one to show up in the
        // count.
        run(1.0);
        EXPECT_EQ(paid == 1, c.paid) << "report " << c.reportAfterHide << " s after the hide";
        EXPECT_LE(paid, 1);
    }
}

TEST_F(Handlers, AdmobRewardedInterstitialPaysOrCleansUp) {
    // The reward is earned 2 s into the ad and the close button comes at 3 s; the waits below are
    // chosen around these two times.
    mb::adsim::setOverlayTiming({.closeButtonSeconds = 3.0f, .rewardedSeconds = 2.0f});
    startAll();
    AdmobAdsHandler& admob = *AdmobAdsHandler::Instance();
    int paid = 0;
    // Showing with nothing loaded does not start a load, unlike ShowInterstitialAd, so the test
    // has to request the ad itself.
    admob.ShowRewardedVideo([&] { ++paid; }, nullptr);
    EXPECT_EQ(admob.rewardedInterstitialViewState, AdViewState::Idle) << "not loaded: nothing, and no load";
    EXPECT_FALSE(fullScreenUp());
    admob.RequestAdmobRewardedInterstitial();
    run(0.1);
    ASSERT_TRUE(admob.IsRewardedInterstitialAdReady());

    admob.ShowRewardedVideo([&] { ++paid; }, nullptr);
    run(1.0);
    // Closed after 1 s of the 2 s needed, so nothing is earned.
    closeAd();  // before the reward
    run(0.1);
    // Looked at 0.1 s after the close, when the callbacks are still held. The next wait brings it
    // to 0.3 s, past the 0.2 s after which both are cleared.
    EXPECT_TRUE(AdmobAdsHandler::onRewardedInterstitialSkipAction != nullptr);
    run(0.2);
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(AdmobAdsHandler::onRewardedInterstitialCompleteAction == nullptr);
    EXPECT_TRUE(AdmobAdsHandler::onRewardedInterstitialSkipAction == nullptr) << "both cleared 0.2 s after the close";

    admob.RequestAdmobRewardedInterstitial();
    run(0.1);
    admob.ShowRewardedVideo([&] { ++paid; }, nullptr);
    // The reward is earned at 2.0 s and paid at about 2.1 s, so 2.3 s leaves a small margin while
    // the ad is still up.
    run(2.3);
    EXPECT_EQ(paid, 1) << "0.1 s after the earned reward";
    closeAd();
    // The close that follows a paid reward must not pay a second time.
    run(1.0);
    EXPECT_EQ(paid, 1);
}

// A load answered while the next scene is being loaded (on the loader's thread) reaches the surviving
// handler, on the main thread.
TEST_F(Handlers, NetworkEventsArriveOnTheMainThreadWhileASceneLoads) {
    addFlags();
    ApplovinAdsHandler* max = addMax(mb::adsim::NetworkBehaviour{1.0, 0.0, 400});
    run(2.35);  // initialised; the interstitial load is out, answered 200 to 600 ms after it left
    ASSERT_TRUE(max->isMaxSdkInitialized);
    // Idle together with a recorded request means the answer is still on its way, which the test
    // depends on: an answer that came earlier would miss the scene load.
    ASSERT_EQ(max->InterstitialViewState, AdViewState::Idle);
    ASSERT_FALSE(max->networkClient()->requests().empty());
    // A scene whose load has a step that takes a while on the loader's thread.
    engine.addScene("Slow", [](mb::Scene& scene) {
        // The sleep takes real time on the loader's thread, so the load stays unfinished over many
        // frames and the pending answer can fall inside it.
        scene.addLoadStep({"bake", [](std::atomic<float>&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, {}});
    });
    // A default thread id matches no running thread, so the last check also fails if the callback
    // never ran.
    std::thread::id ranOn;
    bool duringTheLoad = false;
    // Begun before the subscription because the callback asks `load` whether it is done.
    mb::SceneLoad load = mb::Scenes::loadAsync("Slow");
    max->networkClient()->interstitial.loaded.subscribe([&](const std::string&, const mb::applovin::AdInfo&) {
        ranOn = std::this_thread::get_id();
        duringTheLoad = !load.isDone();
    });
    while (!load.isDone()) engine.step();
    // Guards the point of the test: had the answer come after the load, the thread check would say
    // nothing about events during one.
    EXPECT_TRUE(duringTheLoad);
    run(0.5);
    EXPECT_EQ(mb::Scenes::active().name, "Slow");
    EXPECT_EQ(ApplovinAdsHandler::Instance(), max);
    EXPECT_EQ(max->InterstitialViewState, AdViewState::IsLoaded);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace

namespace {

// While a full-screen ad is up the music is lowered, and it comes back to its own volume when the ad
// closes: an AdMob interstitial through the dispatcher, and an AppLovin rewarded video watched to its
// reward. Effects keep their volume, and music that was not playing is not touched.
TEST_F(Handlers, TheMusicIsLoweredWhileAFullScreenAdIsUpAndRestoredWhenItCloses) {
    startAll();
    auto source = [&](const char* name, bool music, bool playing) {
        auto* s = mb::SceneObject::create(name)->add<mb::AudioSource>([&](mb::AudioSource& a) {
            a.clip = engine.system<mb::AudioSystem>().clip(name);
            a.music = music;
            a.loop = music;
        });
        // Half volume, so that coming back to the source's own volume can be told from being reset
        // to full.
        s->setVolume(0.5f);
        if (playing) s->play();
        return s;
    };
    mb::AudioSource* music = source("menuMusic", true, true);
    mb::AudioSource* quiet = source("gameOverMusic", true, false);
    mb::AudioSource* effects = source("btnClickSound", false, true);
    // 600 s outlasts both cases, at a little over 10 s each, so a clip that simply ran out cannot
    // be mistaken for music the ad stopped.
    audio().setClipLength("menuMusic", 600.0f);
    audio().setClipLength("btnClickSound", 600.0f);
    engine.step();
    // What the sound device was last told for the music's voice.
    auto heard = [&] {
        int voice = 0;
        float v = -1.0f;
        for (const mb::AudioEvent& e : audio().events()) {
            if (e.kind == mb::AudioEvent::Kind::Play && e.clip == "menuMusic") {
                voice = e.voice;
                v = e.volume;
            } else if (e.kind == mb::AudioEvent::Kind::Volume && voice != 0 && e.voice == voice) {
                v = e.volume;
            }
        }
        return v;
    };

    struct Case {
        const char* name;
        std::function<void()> show;
        std::string unit;  // of the ad that shows
    };
    // One case for each network, both started through the static AdsHandler calls the game uses.
    // The expected unit also proves which network's ad came up.
    for (const Case& c : {Case{"AdMob interstitial", [] { AdsHandler::ShowInterstitial(Placeholders::UseMainMenu); },
                               AdmobAdsHandler::Instance()->interstitialID},
                          Case{"AppLovin rewarded", [] { AdsHandler::ShowRewardedVideo([] {}, nullptr); },
                               ApplovinAdsHandler::Instance()->RewardedId}}) {
        ASSERT_FALSE(fullScreenUp()) << c.name;
        c.show();
        engine.step(1.0 / 60, 3);
        ASSERT_EQ(unitOnScreen(), c.unit) << c.name;
        // A quarter of the source's own volume: 0.5 * 0.25 = 0.125. The component and the sound
        // device are checked separately, as a changed field alone would not be heard.
        EXPECT_FLOAT_EQ(music->volume, 0.125f) << c.name;
        EXPECT_FLOAT_EQ(heard(), 0.125f) << c.name << ": the sound device hears it";
        EXPECT_FLOAT_EQ(effects->volume, 0.5f) << c.name << ": effects keep theirs";
        EXPECT_FLOAT_EQ(quiet->volume, 0.5f) << c.name << ": music that is not playing is left";
        run(6.0);  // past a rewarded ad's countdown
        ASSERT_TRUE(fullScreenUp()) << c.name << ": the player closes it";
        EXPECT_FLOAT_EQ(music->volume, 0.125f) << c.name << ": lowered for as long as it is up";
        closeAd();
        EXPECT_FLOAT_EQ(music->volume, 0.5f) << c.name;
        EXPECT_FLOAT_EQ(heard(), 0.5f) << c.name;
        EXPECT_TRUE(music->isPlaying()) << c.name;
        // The second case shows an ad at once and needs it loaded by then.
        run(4.0);  // the next ads load
    }
}

}  // namespace
