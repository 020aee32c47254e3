#pragma once
// Drives the AppLovin MAX network: initialises it once with the game's SDK key, then serves a banner,
// an interstitial and a rewarded ad, each with its own load state. Rewarded ads come only from here.
// When a full-screen ad is hidden it asks the dispatcher to show the banner again. The first handler
// survives scene loads; a later one removes itself.

#include "engine/core/Component.h"
#include "game/ads/AdTypes.h"
#include "platform/applovin/MaxSdk.h"

#include <functional>
#include <memory>
#include <string>

namespace mb::game {

class ApplovinAdsHandler : public Component {
    MB_COMPONENT(ApplovinAdsHandler)
  public:
    // Inspector values (the scene builder fills them from the settings file).
    AdsHandlerUI UI;
    AdType adType = AdType::TestAds;
    Ref<SceneObject> bannerBG;
    std::string maxSdkKey;
    std::string maxBannerID, maxInterstitialID, maxRewardedVideoID;
    applovin::BannerPosition bannerPOS = applovin::BannerPosition::BottomCenter;
    adsim::NetworkBehaviour network;  // how the simulated network behaves

    // Working fields.
    std::string BannerId, InterstitialId, RewardedId;
    AdViewState BannerViewState = AdViewState::Idle;
    AdViewState InterstitialViewState = AdViewState::Idle;
    AdViewState RewardedViewState = AdViewState::Idle;
    bool isMaxSdkInitialized = false;
    const WaitRealSeconds constantDelay_Zero_Two{0.2f};
    const WaitRealSeconds constantDelay_Zero_Six{0.6f};

    static Ref<ApplovinAdsHandler> instance;
    static std::function<void()> onRewardedVideoAdsCompleteAction;
    static bool AdsForThreeGB;
    static bool AdsForAboveThreeGB;

    static ApplovinAdsHandler* Instance();

    bool IsInternetAvailable() const;
    void RequestAndShowBanner();
    void HideBanner();
    void RequestInterstitial();
    void LoadInterstitial();
    void ShowInterstitialAd();
    bool IsMaxInterstitialAvailable() const;
    void RequestRewardedVideo();
    void LoadRewardedAd();
    bool IsRewardedVideoAvailable() const;
    void ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()> OnskipVideo);
    // This network serves no app-open ads: the operation is there (and bound by name) for callers that
    // ask every handler, and does nothing.
    void ShowAppOpenAdIfReady() {}

    applovin::MaxSdk* networkClient() const { return sdk_.get(); }
    // This build's test units: banner, interstitial, rewarded.
    static constexpr const char* kTestBannerID = "5d2c7f1e90a4b368";
    static constexpr const char* kTestInterstitialID = "c81f0a3e6b2d9457";
    static constexpr const char* kTestRewardedID = "2e9b4d7a1c0f8635";

  protected:
    void onWake() override;
    void onStart() override;
    void onDestroy() override;

  private:
    void SetUpDeviceData();
    void SetAdIds();
    Routine startUp();
    void InitializeAds();
    Routine StartRequestingAds();
    void RegisterBannerEventHandlers();
    void RegisterInterstitialEventHandlers();
    void RegisterRewardedEventHandlers();
    void CreateBannerView();
    void ShowBanner();
    void ShowRewarded();
    Routine DelayRewardOnComplete(float delay);
    Routine DelayUnloadCompleteAction(float delay);

    bool duplicate_ = false;
    std::unique_ptr<applovin::MaxSdk> sdk_;
};

}  // namespace mb::game
