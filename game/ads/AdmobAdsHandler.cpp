/*
 * Runs each AdMob format as a small state machine over one network client. For the full-screen
 * formats a request moves Idle to IsLoading, the load callback sets IsLoaded or falls back to
 * Idle, and the ad's own events lead through IsShowing to Idle again. onWake settles which handler
 * stays and creates the client; onStart then fills in the unit identifiers, waits, and initialises
 * the network, whose callback requests the first interstitial. Callbacks that touch the handler
 * capture a Ref and test it first, because an answer can arrive after the handler is gone.
 */
#include "game/ads/AdmobAdsHandler.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/common/SceneHelpers.h"

namespace mb::game {

Ref<AdmobAdsHandler> AdmobAdsHandler::instance;
// The pending outcome of a rewarded interstitial. Whichever routine runs one of the two actions
// clears both first, so a single showing cannot both reward and skip.
std::function<void()> AdmobAdsHandler::onRewardedInterstitialCompleteAction;
std::function<void()> AdmobAdsHandler::onRewardedInterstitialSkipAction;
// Both gates stay closed until onWake fills them. The lower one admits the rewarded interstitial,
// the upper one the app-open ad.
bool AdmobAdsHandler::AdsForThreeGB = false;
bool AdmobAdsHandler::AdsForAboveThreeGB = false;

// The interstitial's close handler schedules RequestAdmobInterstitial through callLater by its
// string name, so renaming that entry means changing the string there as well.
MB_METHODS(AdmobAdsHandler, Component) {
    table.add("RequestAndShowAdmobBanner", &AdmobAdsHandler::RequestAndShowAdmobBanner);
    table.add("HideAdmobBanner", &AdmobAdsHandler::HideAdmobBanner);
    table.add("RequestAdmobInterstitial", &AdmobAdsHandler::RequestAdmobInterstitial);
    table.add("ShowInterstitialAd", &AdmobAdsHandler::ShowInterstitialAd);
    table.add("RequestOpenAppAd", &AdmobAdsHandler::RequestOpenAppAd);
    table.add("ShowOpenAppAdIfAvailable", &AdmobAdsHandler::ShowOpenAppAdIfAvailable);
    table.add("RequestAdmobRewardedInterstitial", &AdmobAdsHandler::RequestAdmobRewardedInterstitial);
}

// Can be called before the handler's own onWake: it searches the running engine, adopts the first
// handler found and marks its object to outlive scene loads, just as onWake would. The result is
// null when there is no engine or no handler, so callers have to test it.
AdmobAdsHandler* AdmobAdsHandler::Instance() {
    if (!instance && Engine::exists()) {
        if (AdmobAdsHandler* found = Engine::current().findFirst<AdmobAdsHandler>()) {
            instance = found;
            SceneObject::keepAcrossLoads(found->sceneObject());
        }
    }
    return instance.get();
}

bool AdmobAdsHandler::IsInternetAvailable() const {
    return isOnline();
}

// If Instance() has already adopted this handler, neither branch below applies: it is not a
// duplicate and goes on to create its client.
void AdmobAdsHandler::onWake() {
    if (!instance) {
        instance = this;
        SceneObject::keepAcrossLoads(sceneObject());
    } else if (instance.get() != this) {
        // Keeps the surplus handler from creating a second client below, and from beginning the
        // start-up routine should onStart still run before the object is gone.
        duplicate_ = true;
        Object::destroy(sceneObject());
    }
    SetUpDeviceData();
    if (!duplicate_) network_ = std::make_unique<admob::Network>(Engine::current().mainThread(), network);
}

// Resetting an empty pointer does nothing, so a handler that holds no client, or just some of the
// ads, goes through the same steps.
void AdmobAdsHandler::onDestroy() {
    // The network's ads go before the network itself.
    admobBannerView.reset();
    admobInterstitialView.reset();
    admobOpenAppView.reset();
    rewardedInterstitialView.reset();
    network_.reset();
}

void AdmobAdsHandler::SetUpDeviceData() {
    const MemoryGate gate = memoryGateFor(adType, Device::memoryMB());
    AdsForThreeGB = gate.threeGB;
    AdsForAboveThreeGB = gate.aboveThreeGB;
}

void AdmobAdsHandler::onStart() {
    if (!duplicate_) startRoutine(startUp());
}

// admobRewardedInterstitialID is both the configured value and the one used for loading. The test
// branch therefore overwrites it, while the live branch has nothing to copy.
void AdmobAdsHandler::SetAdIds() {
    if (adType == AdType::TestAds) {
        bannerID = kTestBannerID;
        interstitialID = kTestInterstitialID;
        appOpenID = kTestAppOpenID;
        admobRewardedInterstitialID = kTestRewardedInterstitialID;
    } else {
        bannerID = admobBannerID;
        interstitialID = admobInterstitialID;
        appOpenID = admobAppOpenID;
    }
}

// The identifiers are set before the wait, so a request made during those 2.5 seconds already
// finds them filled in.
Routine AdmobAdsHandler::startUp() {
    SetAdIds();
    co_await WaitRealSeconds(2.5f);
    InitializeAds();
}

void AdmobAdsHandler::InitializeAds() {
    // Both conditions are read once, at the end of the start-up wait. If either stops the routine,
    // the first interstitial request in the callback below is not made.
    if (!IsInternetAvailable() || RemoteConfigManager::flagOn(Placeholders::HideAllAds)) return;
    Ref<AdmobAdsHandler> self = this;
    network_->initialize([self] {
        if (!self) return;
        log::info("Initialized");
        self->RequestAdmobInterstitial();
    });
}

// ------------------------------------------------------------------ banner

void AdmobAdsHandler::RequestAndShowAdmobBanner() {
    if (!IsInternetAvailable()) return;
    // Idle needs a load, and the loaded event then marks the banner as showing. IsLoaded means a
    // hidden banner that just has to be shown. While one is loading or on screen, a repeated call
    // changes nothing.
    if (admobBannerViewState == AdViewState::Idle)
        LoadBannerAd();
    else if (admobBannerViewState == AdViewState::IsLoaded)
        ShowAdmobBanner();
}

void AdmobAdsHandler::LoadBannerAd() {
    admobBannerViewState = AdViewState::IsLoading;
    // A banner that exists already reports through its next event; no second load is made.
    if (admobBannerView) return;
    CreateBannerView();
    // Subscribing comes before loadAd so that the result of the load cannot arrive ahead of its
    // listeners.
    ListenToBannerAdEvents();
    admobBannerView->loadAd(admob::AdRequest{});
}

void AdmobAdsHandler::CreateBannerView() {
    admobBannerView = admob::BannerView::create(*network_, bannerID, admob::AdSize::banner(), bannerPosition);
}

void AdmobAdsHandler::ListenToBannerAdEvents() {
    Ref<AdmobAdsHandler> self = this;
    admob::BannerView& b = *admobBannerView;
    b.onBannerAdLoaded.subscribe([self] {
        if (!self) return;
        // The state goes from IsLoading to IsShowing without passing through ShowAdmobBanner, so
        // the backing panel has to be switched on here too.
        self->admobBannerViewState = AdViewState::IsShowing;
        setActive(self->bannerBG, true);
    });
    b.onBannerAdLoadFailed.subscribe([self](const admob::AdError&) {
        if (!self) return;
        self->admobBannerViewState = AdViewState::Idle;
        setActive(self->bannerBG, false);
    });
    b.onAdFullScreenContentOpened.subscribe([self] {
        if (self) self->admobBannerViewState = AdViewState::IsShowing;
    });
    b.onAdFullScreenContentClosed.subscribe([self] {
        if (!self) return;
        self->admobBannerViewState = AdViewState::Idle;
        setActive(self->bannerBG, false);
    });
    // valueMicros counts millionths of the currency unit: 2500 with USD is 0.0025 dollars.
    b.onAdPaid.subscribe([](const admob::AdValue& v) { log::info("Banner view paid {} {}.", v.valueMicros, v.currencyCode); });
}

void AdmobAdsHandler::ShowAdmobBanner() {
    admobBannerViewState = AdViewState::IsShowing;
    if (admobBannerView) admobBannerView->show();
    setActive(bannerBG, true);
}

// The backing panel goes off in every state, even Idle. A showing banner drops to IsLoaded, so the
// next RequestAndShowAdmobBanner shows the same view again instead of loading a new one.
void AdmobAdsHandler::HideAdmobBanner() {
    setActive(bannerBG, false);
    if (admobBannerViewState == AdViewState::Idle) return;
    admobBannerViewState = AdViewState::IsLoaded;
    if (admobBannerView) admobBannerView->hide();
}

// ------------------------------------------------------------------ interstitial

void AdmobAdsHandler::RequestAdmobInterstitial() {
    // LoadInterstitialAd destroys the held ad, so the Idle test protects one that is ready or on
    // screen, and it also prevents a second load while the first is outstanding.
    if (IsInternetAvailable() && admobInterstitialViewState == AdViewState::Idle) LoadInterstitialAd();
}

void AdmobAdsHandler::LoadInterstitialAd() {
    admobInterstitialViewState = AdViewState::IsLoading;
    // Closing an ad does not release it. The one from the previous showing is still held at this
    // point and goes just before its replacement is requested.
    if (admobInterstitialView) {
        admobInterstitialView->destroy();
        admobInterstitialView.reset();
    }
    CreateInterstitialView();
}

void AdmobAdsHandler::CreateInterstitialView() {
    Ref<AdmobAdsHandler> self = this;
    admob::InterstitialAd::load(*network_, interstitialID, admob::AdRequest{},
                                [self](std::shared_ptr<admob::InterstitialAd> ad, std::optional<admob::AdError> error) {
                                    if (!self) return;
                                    if (ad && !error) {
                                        self->admobInterstitialViewState = AdViewState::IsLoaded;
                                        // The handler's shared pointer keeps the ad alive after
                                        // this callback returns; without it there would be nothing
                                        // left to show later.
                                        self->admobInterstitialView = ad;
                                        self->RegisterInterstitialEventHandlers(*ad);
                                    } else {
                                        self->admobInterstitialViewState = AdViewState::Idle;
                                    }
                                });
}

void AdmobAdsHandler::RegisterInterstitialEventHandlers(admob::InterstitialAd& ad) {
    Ref<AdmobAdsHandler> self = this;
    ad.onAdFullScreenContentOpened.subscribe([self] {
        if (!self) return;
        self->admobInterstitialViewState = AdViewState::IsShowing;
        // The test matters: HideAdmobBanner would also turn a banner that is still loading into
        // IsLoaded. A banner hidden here is shown again by the close handler below.
        if (self->admobBannerViewState == AdViewState::IsShowing) self->HideAdmobBanner();
        log::info("Interstitial ad full screen content opened.");
    });
    ad.onAdFullScreenContentClosed.subscribe([self] {
        if (!self) return;
        // Idle has to be set before the delayed request runs 0.2 seconds later, since
        // RequestAdmobInterstitial ignores any other state.
        self->admobInterstitialViewState = AdViewState::Idle;
        // Shows the banner hidden at opening, or starts loading one if the banner's state is Idle.
        self->RequestAndShowAdmobBanner();
        self->callLater("RequestAdmobInterstitial", 0.2f);
        log::info("Interstitial ad full screen content closed.");
    });
    ad.onAdFullScreenContentFailed.subscribe([self](const admob::AdError&) {
        // The ad is still held, so going back to IsLoaded lets a later ShowInterstitialAd try it
        // again.
        if (self) self->admobInterstitialViewState = AdViewState::IsLoaded;
    });
}

void AdmobAdsHandler::ShowInterstitialAd() {
    // With nothing held, the call is spent on starting a load and shows no ad; a later call can
    // show the result.
    if (admobInterstitialViewState == AdViewState::Idle) {
        RequestAdmobInterstitial();
    } else if (admobInterstitialViewState == AdViewState::IsLoaded) {
        // Set before show() rather than left to the opened event, so a second call in between does
        // not show the ad twice.
        admobInterstitialViewState = AdViewState::IsShowing;
        if (admobInterstitialView) admobInterstitialView->show();
    }
}

// Asks the held ad itself instead of reading the view state. AdsHandler uses the answer to choose
// between the networks.
bool AdmobAdsHandler::IsAdmobInterstitialAvailable() const {
    return admobInterstitialView && admobInterstitialView->canShowAd();
}

// ------------------------------------------------------------------ app-open ad

void AdmobAdsHandler::RequestOpenAppAd() {
    // Needs all of these at once: online, ads not hidden, both app-open flags on and the upper
    // memory gate open. With live ads a device reporting 3584 MB is refused and one reporting 3585
    // MB passes.
    if (IsInternetAvailable() && !RemoteConfigManager::flagOn(Placeholders::HideAllAds) && RemoteConfigManager::flagOn(Placeholders::UseAppOpen) &&
        RemoteConfigManager::flagOn(Placeholders::UseAdmobAppOpen) && AdsForAboveThreeGB)
        LoadAppOpenAd();
}

void AdmobAdsHandler::LoadAppOpenAd() {
    // The state test sits here and not in the request, so a repeated RequestOpenAppAd passes its
    // flags and then stops without touching the held ad.
    if (admobOpenAppViewState != AdViewState::Idle) return;
    admobOpenAppViewState = AdViewState::IsLoading;
    if (admobOpenAppView) {
        admobOpenAppView->destroy();
        admobOpenAppView.reset();
    }
    log::info("Loading the app open ad.");
    Ref<AdmobAdsHandler> self = this;
    admob::AppOpenAd::load(*network_, appOpenID, admob::AdRequest{},
                           [self](std::shared_ptr<admob::AppOpenAd> ad, std::optional<admob::AdError> error) {
                               if (!self) return;
                               if (ad && !error) {
                                   log::info("App open ad loaded with response : {}", ad->responseInfo().toString());
                                   self->admobOpenAppViewState = AdViewState::IsLoaded;
                                   self->admobOpenAppView = ad;
                                   self->RegisterAppOpenEventHandlers(*ad);
                               } else {
                                   // This branch also covers a callback that brings neither an ad
                                   // nor an error, hence the substitute text.
                                   log::info("app open ad failed to load an ad with error : {}",
                                             error ? error->toString() : std::string("no ad"));
                                   self->admobOpenAppViewState = AdViewState::Idle;
                               }
                           });
}

void AdmobAdsHandler::RegisterAppOpenEventHandlers(admob::AppOpenAd& ad) {
    Ref<AdmobAdsHandler> self = this;
    ad.onAdPaid.subscribe([](const admob::AdValue& v) { log::info("App open ad paid {} {}.", v.valueMicros, v.currencyCode); });
    ad.onAdImpressionRecorded.subscribe([] { log::info("App open ad recorded an impression."); });
    ad.onAdClicked.subscribe([] { log::info("App open ad was clicked."); });
    ad.onAdFullScreenContentOpened.subscribe([self] {
        if (!self) return;
        self->admobOpenAppViewState = AdViewState::IsShowing;
        log::info("App open ad full screen content opened.");
    });
    ad.onAdFullScreenContentClosed.subscribe([self] {
        if (!self) return;
        // Unlike the interstitial, closing does not schedule a new load: the next app-open ad
        // needs another RequestOpenAppAd.
        self->admobOpenAppViewState = AdViewState::Idle;
        log::info("App open ad full screen content closed.");
    });
    ad.onAdFullScreenContentFailed.subscribe([self](const admob::AdError& e) {
        if (!self) return;
        self->admobOpenAppViewState = AdViewState::IsLoaded;
        log::error("App open ad failed to open full screen content with error : {}", e.toString());
    });
}

// Without a loaded ad this does nothing and starts no load. The move to IsShowing comes with the
// opened event.
void AdmobAdsHandler::ShowOpenAppAdIfAvailable() {
    if (admobOpenAppViewState == AdViewState::IsLoaded && admobOpenAppView) admobOpenAppView->show();
}

// ------------------------------------------------------------------ rewarded interstitial

void AdmobAdsHandler::ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()>) {
    if (!IsInternetAvailable()) return;
    if (!AdsForThreeGB) {
        log::info("no video ad to show");
        return;
    }
    // Leaving here stores neither action and starts no load. A direct call to
    // ShowRewardedInterstitialAd in the same state would go on to request an ad.
    if (rewardedInterstitialViewState != AdViewState::IsLoaded) return;
    Ref<AdmobAdsHandler> self = this;
    // The caller's skip action is not used: the clean-up action always stands in for it.
    ShowRewardedInterstitialAd(std::move(rewardedFuction), [self] {
        if (self) self->UnloadingActionsOnSKip();
    });
}

void AdmobAdsHandler::ShowRewardedInterstitialAd(std::function<void()> RewardFuction, std::function<void()> skipFunction) {
    if (!IsInternetAvailable()) return;
    if (rewardedInterstitialViewState == AdViewState::IsLoaded && rewardedInterstitialView) {
        // Both actions are stored before show(), because the reward callback and the close event
        // look them up in these static fields.
        onRewardedInterstitialCompleteAction = std::move(RewardFuction);
        onRewardedInterstitialSkipAction = std::move(skipFunction);
        rewardedInterstitialViewState = AdViewState::IsShowing;
        Ref<AdmobAdsHandler> self = this;
        rewardedInterstitialView->show([self](admob::Reward reward) {
            if (self) self->UserEarnedRewardCallback(reward);
        });
    } else {
        // The request applies its own Idle test, so during a load or a showing this does nothing.
        // The actions passed in are not kept for the ad being requested.
        RequestAdmobRewardedInterstitial();
    }
}

void AdmobAdsHandler::RequestAdmobRewardedInterstitial() {
    // The lower memory gate is enough here: with live ads, anything above 2560 MB passes, where
    // the app-open ad needs more than 3584 MB.
    if (!IsInternetAvailable() || !AdsForThreeGB || rewardedInterstitialViewState != AdViewState::Idle) return;
    if (rewardedInterstitialView) {
        rewardedInterstitialView->destroy();
        rewardedInterstitialView.reset();
    }
    rewardedInterstitialViewState = AdViewState::IsLoading;
    LoadRewardedInterstitialAd();
}

void AdmobAdsHandler::LoadRewardedInterstitialAd() {
    Ref<AdmobAdsHandler> self = this;
    admob::RewardedInterstitialAd::load(
        *network_, admobRewardedInterstitialID, admob::AdRequest{},
        [self](std::shared_ptr<admob::RewardedInterstitialAd> ad, std::optional<admob::AdError> error) {
            if (!self) return;
            if (error || !ad) {
                self->rewardedInterstitialViewState = AdViewState::Idle;
                // A failed load also goes through the skip routine, which runs a skip action if
                // one is pending and then clears both.
                self->startRoutine(self->OnRewardedInterstitialSkippedEventDelayed(0.2f));
                return;
            }
            self->rewardedInterstitialView = ad;
            self->RegisterRewardedInterstitialEventHandlers(*ad);
            self->rewardedInterstitialViewState = AdViewState::IsLoaded;
        });
}

void AdmobAdsHandler::RegisterRewardedInterstitialEventHandlers(admob::RewardedInterstitialAd& ad) {
    Ref<AdmobAdsHandler> self = this;
    ad.onAdFullScreenContentOpened.subscribe([self] {
        if (!self) return;
        self->rewardedInterstitialViewState = AdViewState::IsShowing;
        if (self->admobBannerViewState == AdViewState::IsShowing) self->HideAdmobBanner();
        log::info("Rewarded interstitial ad full screen content opened.");
    });
    ad.onAdFullScreenContentClosed.subscribe([self] {
        if (!self) return;
        self->rewardedInterstitialViewState = AdViewState::Idle;
        // A reward that has already run has cleared the skip action, so nothing is started. If the
        // reward is still waiting when the ad closes, its 0.1 second delay ends before this 0.2
        // second one, and the skip routine then finds no action to run.
        if (onRewardedInterstitialSkipAction) self->startRoutine(self->OnRewardedInterstitialSkippedEventDelayed(0.2f));
        log::info("Rewarded interstitial ad full screen content closed.");
    });
    ad.onAdFullScreenContentFailed.subscribe([self](const admob::AdError&) {
        if (!self) return;
        self->rewardedInterstitialViewState = AdViewState::IsLoaded;
        // Started without testing for an action, since the routine tests for itself and clears
        // both fields in any case.
        self->startRoutine(self->OnRewardedInterstitialSkippedEventDelayed(0.2f));
    });
    ad.onAdPaid.subscribe(
        [](const admob::AdValue& v) { log::info("Rewarded Interstitial ad paid {} {}.", v.valueMicros, v.currencyCode); });
}

bool AdmobAdsHandler::IsRewardedInterstitialAdReady() const {
    return rewardedInterstitialViewState == AdViewState::IsLoaded;
}

// The type and amount of the reward are ignored; what the player gets is decided by the stored
// action.
void AdmobAdsHandler::UserEarnedRewardCallback(const admob::Reward&) {
    if (onRewardedInterstitialCompleteAction) startRoutine(OnRewardedInterstitialCompleteEventDelayed(0.1f));
}

Routine AdmobAdsHandler::OnRewardedInterstitialCompleteEventDelayed(float delay) {
    co_await WaitRealSeconds(delay);
    if (onRewardedInterstitialCompleteAction) {
        // The action is moved out and both fields are cleared before the call, so a second reward
        // event or a waiting skip routine finds nothing to run. The explicit nullptr is needed
        // because a moved-from std::function is left in an unspecified state.
        auto reward = std::move(onRewardedInterstitialCompleteAction);
        onRewardedInterstitialCompleteAction = nullptr;
        onRewardedInterstitialSkipAction = nullptr;
        reward();
        // The panel appears after the action has run, and not at all when no action was pending.
        setActive(UI.rewardPanel, true);
    }
    startRoutine(UnloadRewardedInterstitialAction(0.2f));
}

Routine AdmobAdsHandler::OnRewardedInterstitialSkippedEventDelayed(float delay) {
    co_await WaitRealSeconds(delay);
    if (onRewardedInterstitialSkipAction) {
        // Mirrors the reward routine: both fields are emptied before the call, so a reward still
        // waiting cannot follow a skip.
        auto skip = std::move(onRewardedInterstitialSkipAction);
        onRewardedInterstitialSkipAction = nullptr;
        onRewardedInterstitialCompleteAction = nullptr;
        skip();
    }
    startRoutine(UnloadRewardedInterstitialAction(0.2f));
}

// Drops both actions without running either. Counting both delays, that is about 0.3 seconds after
// an earned reward and 0.4 seconds after a close that started the skip routine.
Routine AdmobAdsHandler::UnloadRewardedInterstitialAction(float delay) {
    co_await WaitRealSeconds(delay);
    onRewardedInterstitialCompleteAction = nullptr;
    onRewardedInterstitialSkipAction = nullptr;
}

// Stands in for the caller's skip action in ShowRewardedVideo: it just discards whatever is
// pending.
void AdmobAdsHandler::UnloadingActionsOnSKip() {
    startRoutine(UnloadRewardedInterstitialAction(0.0f));
}

}  // namespace mb::game
