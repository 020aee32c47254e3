/*
 * Serves a banner, an interstitial and a rewarded video through one MAX client, keeping a view
 * state for each that the client's events move along. Start-up has a fixed order: identifiers, a
 * wait, SDK initialisation, then event registration and the first interstitial and rewarded
 * requests from the initialised callback. When an interstitial or rewarded video is hidden, its
 * handler asks AdsHandler for the banner and schedules the next load. A single static action
 * carries the reward from the show call to a delayed routine, which runs it, or to another that
 * drops it.
 */
#include "game/ads/ApplovinAdsHandler.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "game/ads/AdsHandler.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/common/SceneHelpers.h"

namespace mb::game {

Ref<ApplovinAdsHandler> ApplovinAdsHandler::instance;
std::function<void()> ApplovinAdsHandler::onRewardedVideoAdsCompleteAction;
bool ApplovinAdsHandler::AdsForThreeGB = false;
bool ApplovinAdsHandler::AdsForAboveThreeGB = false;

// LoadInterstitial and LoadRewardedAd are also scheduled through callLater by these string names,
// so the entries and those calls have to change together.
MB_METHODS(ApplovinAdsHandler, Component) {
    table.add("RequestAndShowBanner", &ApplovinAdsHandler::RequestAndShowBanner);
    table.add("HideBanner", &ApplovinAdsHandler::HideBanner);
    table.add("RequestInterstitial", &ApplovinAdsHandler::RequestInterstitial);
    table.add("LoadInterstitial", &ApplovinAdsHandler::LoadInterstitial);
    table.add("ShowInterstitialAd", &ApplovinAdsHandler::ShowInterstitialAd);
    table.add("RequestRewardedVideo", &ApplovinAdsHandler::RequestRewardedVideo);
    table.add("LoadRewardedAd", &ApplovinAdsHandler::LoadRewardedAd);
    table.add("ShowAppOpenAdIfReady", &ApplovinAdsHandler::ShowAppOpenAdIfReady);
}

// May return a handler whose onWake has not run and whose sdk_ is still null. The two availability
// queries test sdk_ for themselves and answer false then.
ApplovinAdsHandler* ApplovinAdsHandler::Instance() {
    if (!instance && Engine::exists()) {
        if (ApplovinAdsHandler* found = Engine::current().findFirst<ApplovinAdsHandler>()) {
            instance = found;
            SceneObject::keepAcrossLoads(found->sceneObject());
        }
    }
    return instance.get();
}

bool ApplovinAdsHandler::IsInternetAvailable() const {
    return isOnline();
}

void ApplovinAdsHandler::onWake() {
    if (!instance) {
        instance = this;
        SceneObject::keepAcrossLoads(sceneObject());
    } else if (instance.get() != this) {
        // Checked here and in onStart, so a surplus handler neither creates a client nor starts
        // the ad requests while its object awaits destruction.
        duplicate_ = true;
        Object::destroy(sceneObject());
    }
    SetUpDeviceData();
    if (!duplicate_) sdk_ = std::make_unique<applovin::MaxSdk>(Engine::current().mainThread(), network);
}

void ApplovinAdsHandler::onDestroy() {
    sdk_.reset();
}

void ApplovinAdsHandler::SetUpDeviceData() {
    const MemoryGate gate = memoryGateFor(adType, Device::memoryMB());
    AdsForThreeGB = gate.threeGB;
    AdsForAboveThreeGB = gate.aboveThreeGB;
}

void ApplovinAdsHandler::onStart() {
    if (!duplicate_) startRoutine(startUp());
}

void ApplovinAdsHandler::SetAdIds() {
    if (adType == AdType::TestAds) {
        BannerId = kTestBannerID;
        InterstitialId = kTestInterstitialID;
        RewardedId = kTestRewardedID;
        // Uses sdk_ without a test: onWake must have created it, which holds because onStart does
        // not start this routine for a duplicate.
        sdk_->setTestUnitIds({BannerId, InterstitialId, RewardedId});
    } else {
        BannerId = maxBannerID;
        InterstitialId = maxInterstitialID;
        RewardedId = maxRewardedVideoID;
    }
}

Routine ApplovinAdsHandler::startUp() {
    SetAdIds();
    // A second shorter than the wait in AdmobAdsHandler, so if both start together this network
    // initialises first.
    co_await WaitRealSeconds(1.5f);
    InitializeAds();
}

void ApplovinAdsHandler::InitializeAds() {
    if (!IsInternetAvailable() || RemoteConfigManager::flagOn(Placeholders::HideAllAds)) return;
    Ref<ApplovinAdsHandler> self = this;
    // Subscribed before initialize() is called, so the event cannot fire unheard.
    sdk_->onSdkInitialized.subscribe([self](const applovin::SdkConfiguration&) {
        if (!self) return;
        log::info("SDK Initialized");
        self->startRoutine(self->StartRequestingAds());
        // Opens ShowInterstitialAd, which returns at once until this is set.
        self->isMaxSdkInitialized = true;
        if (self->adType == AdType::TestAds) self->sdk_->showMediationDebugger();
    });
    sdk_->setSdkKey(maxSdkKey);
    sdk_->initialize();
}

// The listeners are registered before the first request, so no load result is missed. The rewarded
// request follows the interstitial one after a further pause.
Routine ApplovinAdsHandler::StartRequestingAds() {
    RegisterBannerEventHandlers();
    RegisterInterstitialEventHandlers();
    RegisterRewardedEventHandlers();
    co_await constantDelay_Zero_Two;
    RequestInterstitial();
    co_await constantDelay_Zero_Six;
    RequestRewardedVideo();
}

// ------------------------------------------------------------------ banner

void ApplovinAdsHandler::RequestAndShowBanner() {
    if (!IsInternetAvailable()) return;
    if (BannerViewState == AdViewState::Idle) {
        // A passing state: ShowBanner sets IsShowing within the same call, before the ad has
        // arrived. A failed load later returns the banner to Idle and switches the panel off.
        BannerViewState = AdViewState::IsLoading;
        CreateBannerView();
        ShowBanner();
    } else if (BannerViewState == AdViewState::IsLoaded) {
        ShowBanner();
    }
}

void ApplovinAdsHandler::CreateBannerView() {
    sdk_->createBanner(BannerId, bannerPOS);
}

void ApplovinAdsHandler::ShowBanner() {
    BannerViewState = AdViewState::IsShowing;
    sdk_->showBanner(BannerId);
    setActive(bannerBG, true);
}

// A showing banner becomes IsLoaded, so the next request shows the one already created instead of
// creating another.
void ApplovinAdsHandler::HideBanner() {
    setActive(bannerBG, false);
    if (BannerViewState == AdViewState::Idle) return;
    BannerViewState = AdViewState::IsLoaded;
    sdk_->hideBanner(BannerId);
}

void ApplovinAdsHandler::RegisterBannerEventHandlers() {
    Ref<ApplovinAdsHandler> self = this;
    auto& e = sdk_->banner;
    e.loaded.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnBannerAdLoadedEvent
        if (!self) return;
        self->BannerViewState = AdViewState::IsShowing;
        setActive(self->bannerBG, true);
    });
    e.loadFailed.subscribe([self](const std::string&, const applovin::ErrorInfo&) {  // OnBannerAdLoadFailedEvent
        if (!self) return;
        self->BannerViewState = AdViewState::Idle;
        setActive(self->bannerBG, false);
    });
    e.clicked.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnBannerAdClickedEvent
        if (self) self->BannerViewState = AdViewState::IsShowing;
    });
}

// ------------------------------------------------------------------ interstitial

void ApplovinAdsHandler::RequestInterstitial() {
    if (!IsInternetAvailable()) return;
    // Forces the state so that the Idle test in LoadInterstitial lets the load through. Calling
    // LoadInterstitial directly respects the current state instead.
    InterstitialViewState = AdViewState::Idle;
    LoadInterstitial();
}

void ApplovinAdsHandler::LoadInterstitial() {
    if (IsInternetAvailable() && InterstitialViewState == AdViewState::Idle) sdk_->loadInterstitial(InterstitialId);
}

void ApplovinAdsHandler::ShowInterstitialAd() {
    if (!isMaxSdkInitialized) return;
    // With nothing loaded, the call starts a load and shows no ad this time.
    if (InterstitialViewState == AdViewState::Idle) {
        LoadInterstitial();
    } else if (InterstitialViewState == AdViewState::IsLoaded) {
        InterstitialViewState = AdViewState::IsShowing;
        if (sdk_->isInterstitialReady(InterstitialId)) sdk_->showInterstitial(InterstitialId);
    }
}

// Asks the SDK rather than the view state, and answers false while there is no client.
bool ApplovinAdsHandler::IsMaxInterstitialAvailable() const {
    return sdk_ && sdk_->isInterstitialReady(InterstitialId);
}

void ApplovinAdsHandler::RegisterInterstitialEventHandlers() {
    Ref<ApplovinAdsHandler> self = this;
    auto& e = sdk_->interstitial;
    e.loaded.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnInterstitialLoadedEvent
        if (!self) return;
        self->InterstitialViewState = AdViewState::IsLoaded;
        log::info("---> Max Interstitial Loaded");
    });
    e.loadFailed.subscribe([self](const std::string&, const applovin::ErrorInfo&) {  // OnInterstitialLoadFailedEvent
        if (!self) return;
        self->InterstitialViewState = AdViewState::Idle;
        log::info("---> Max Interstitial failed to Loaded");
    });
    e.displayed.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnInterstitialDisplayedEvent
        if (!self) return;
        self->InterstitialViewState = AdViewState::IsShowing;
        // Hides a banner that is on screen and leaves one in any other state alone; the hidden
        // event below asks for it again.
        if (self->BannerViewState == AdViewState::IsShowing) self->HideBanner();
    });
    e.displayFailed.subscribe([self](const std::string&, const applovin::ErrorInfo&, const applovin::AdInfo&) {
        // Back to IsLoaded, so a later call may try to show the ad again.
        if (self) self->InterstitialViewState = AdViewState::IsLoaded;  // OnInterstitialAdFailedToDisplayEvent
    });
    e.clicked.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnInterstitialClickedEvent
        if (self) self->InterstitialViewState = AdViewState::IsShowing;
    });
    e.hidden.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnInterstitialHiddenEvent
        if (!self) return;
        self->InterstitialViewState = AdViewState::Idle;
        // Goes through AdsHandler and not this handler's own banner, because the remote flags may
        // hide banners or give them to AdMob.
        AdsHandler::ShowBanner();
        // Depends on the Idle set above: 0.2 seconds later LoadInterstitial does nothing in any
        // other state.
        self->callLater("LoadInterstitial", 0.2f);
    });
}

// ------------------------------------------------------------------ rewarded ad

void ApplovinAdsHandler::RequestRewardedVideo() {
    LoadRewardedAd();
}

void ApplovinAdsHandler::LoadRewardedAd() {
    // memoryGateFor opens the upper gate only together with the lower, so the upper one decides:
    // test ads, or more than 3584 MB.
    if (IsInternetAvailable() && AdsForThreeGB && AdsForAboveThreeGB && RewardedViewState == AdViewState::Idle)
        sdk_->loadRewardedAd(RewardedId);
}

// The handler's state and the SDK must both say that a video is ready. sdk_ is tested before it is
// used, so the query also works without a client.
bool ApplovinAdsHandler::IsRewardedVideoAvailable() const {
    return AdsForAboveThreeGB && RewardedViewState == AdViewState::IsLoaded && sdk_ && sdk_->isRewardedAdReady(RewardedId);
}

void ApplovinAdsHandler::ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()>) {
    if (!IsInternetAvailable()) return;
    if (!AdsForAboveThreeGB) {
        log::info("no video ad to show");
        return;
    }
    // Stored before the video is shown, since the reward event carries no action of its own. It
    // replaces one that is still pending.
    onRewardedVideoAdsCompleteAction = std::move(rewardedFuction);
    ShowRewarded();
}

void ApplovinAdsHandler::ShowRewarded() {
    // With no video ready, nothing is shown and a load is scheduled for 0.3 seconds later, when
    // LoadRewardedAd applies its own connection, memory and state tests.
    if (IsRewardedVideoAvailable())
        sdk_->showRewardedAd(RewardedId);
    else
        callLater("LoadRewardedAd", 0.3f);
}

Routine ApplovinAdsHandler::DelayRewardOnComplete(float delay) {
    co_await WaitRealSeconds(delay);
    if (onRewardedVideoAdsCompleteAction) {
        // Moved out and cleared before the call, so a repeated reward event cannot pay twice. The
        // assignment is needed because a moved-from std::function is not guaranteed to be empty.
        auto reward = std::move(onRewardedVideoAdsCompleteAction);
        onRewardedVideoAdsCompleteAction = nullptr;
        reward();
        setActive(UI.rewardPanel, true);
    }
}

// Discards an unclaimed reward. The 0.5 second wait leaves room for the 0.2 second one in
// DelayRewardOnComplete: a reward reported 0.1 seconds after the video is hidden runs at 0.3,
// before the action is dropped.
Routine ApplovinAdsHandler::DelayUnloadCompleteAction(float delay) {
    co_await WaitRealSeconds(delay);
    onRewardedVideoAdsCompleteAction = nullptr;
}

void ApplovinAdsHandler::RegisterRewardedEventHandlers() {
    Ref<ApplovinAdsHandler> self = this;
    auto& e = sdk_->rewarded;
    e.loaded.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnRewardedAdLoadedEvent
        if (self) self->RewardedViewState = AdViewState::IsLoaded;
    });
    e.loadFailed.subscribe([self](const std::string&, const applovin::ErrorInfo&) {  // OnRewardedAdLoadFailedEvent
        if (self) self->RewardedViewState = AdViewState::Idle;
    });
    e.displayed.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnRewardedAdDisplayedEvent
        if (!self) return;
        self->RewardedViewState = AdViewState::IsShowing;
        if (self->BannerViewState == AdViewState::IsShowing) self->HideBanner();
    });
    e.displayFailed.subscribe([self](const std::string&, const applovin::ErrorInfo&, const applovin::AdInfo&) {
        if (!self) return;  // OnRewardedAdFailedToDisplayEvent
        // The video can be tried again, but the reward action of this attempt is dropped after the
        // delay, so a new attempt has to bring its own.
        self->RewardedViewState = AdViewState::IsLoaded;
        self->startRoutine(self->DelayUnloadCompleteAction(0.5f));
    });
    e.clicked.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnRewardedAdClickedEvent
        if (self) self->RewardedViewState = AdViewState::IsShowing;
    });
    e.hidden.subscribe([self](const std::string&, const applovin::AdInfo&) {  // OnRewardedAdHiddenEvent
        if (!self) return;
        self->startRoutine(self->DelayUnloadCompleteAction(0.5f));
        // Must be Idle by the time LoadRewardedAd runs a second later, or that load would be
        // refused.
        self->RewardedViewState = AdViewState::Idle;
        AdsHandler::ShowBanner();
        self->callLater("LoadRewardedAd", 1.0f);
    });
    // The reward's details are ignored; the event merely starts the routine that runs the stored
    // action and then shows the reward panel.
    e.receivedReward.subscribe([self](const std::string&, const applovin::Reward&, const applovin::AdInfo&) {
        if (self) self->startRoutine(self->DelayRewardOnComplete(0.2f));  // OnRewardedAdReceivedRewardEvent
    });
}

}  // namespace mb::game
