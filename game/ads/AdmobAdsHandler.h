#pragma once
// Drives the AdMob network: initialises it once, then serves a banner, an interstitial, an app-open
// ad and a rewarded interstitial, each with its own load state. The dispatcher (AdsHandler) uses the
// banner and the interstitial; the other two only through this handler's own operations. The first
// handler survives scene loads; a later one removes itself.

#include "engine/core/Component.h"
#include "game/ads/AdTypes.h"
#include "platform/admob/MobileAds.h"

#include <functional>
#include <memory>
#include <string>

namespace mb::game {

class AdmobAdsHandler : public Component {
    MB_COMPONENT(AdmobAdsHandler)
  public:
    // Inspector values (the scene builder fills them from the settings file).
    AdsHandlerUI UI;
    AdType adType = AdType::TestAds;
    Ref<SceneObject> bannerBG;
    std::string admobBannerID, admobInterstitialID, admobAppOpenID, admobRewardedInterstitialID;
    admob::AdPosition bannerPosition = admob::AdPosition::Bottom;
    adsim::NetworkBehaviour network;  // how the simulated network behaves

    // Working fields.
    std::string bannerID, interstitialID, appOpenID;
    std::shared_ptr<admob::BannerView> admobBannerView;
    std::shared_ptr<admob::InterstitialAd> admobInterstitialView;
    std::shared_ptr<admob::AppOpenAd> admobOpenAppView;
    std::shared_ptr<admob::RewardedInterstitialAd> rewardedInterstitialView;
    AdViewState admobBannerViewState = AdViewState::Idle;
    AdViewState admobInterstitialViewState = AdViewState::Idle;
    AdViewState admobOpenAppViewState = AdViewState::Idle;
    AdViewState rewardedInterstitialViewState = AdViewState::Idle;

    static Ref<AdmobAdsHandler> instance;
    static std::function<void()> onRewardedInterstitialCompleteAction;
    static std::function<void()> onRewardedInterstitialSkipAction;
    static bool AdsForThreeGB;
    static bool AdsForAboveThreeGB;

    static AdmobAdsHandler* Instance();

    bool IsInternetAvailable() const;
    void RequestAndShowAdmobBanner();
    void HideAdmobBanner();
    void RequestAdmobInterstitial();
    void ShowInterstitialAd();
    bool IsAdmobInterstitialAvailable() const;
    void RequestOpenAppAd();
    void ShowOpenAppAdIfAvailable();
    void ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()> OnskipVideo);
    void ShowRewardedInterstitialAd(std::function<void()> RewardFuction, std::function<void()> skipFunction);
    void RequestAdmobRewardedInterstitial();
    bool IsRewardedInterstitialAdReady() const;

    // The network client (tests read its requests and wait on its thread).
    admob::Network* networkClient() const { return network_.get(); }
    // The three published test unit identifiers and the rewarded interstitial's.
    static constexpr const char* kTestBannerID = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* kTestInterstitialID = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* kTestAppOpenID = "ca-app-pub-3940256099942544/3419835294";
    static constexpr const char* kTestRewardedInterstitialID = "ca-app-pub-3940256099942544/5354046379";

  protected:
    void onWake() override;
    void onStart() override;
    void onDestroy() override;

  private:
    void SetUpDeviceData();
    void SetAdIds();
    Routine startUp();
    void InitializeAds();
    void LoadBannerAd();
    void CreateBannerView();
    void ListenToBannerAdEvents();
    void ShowAdmobBanner();
    void LoadInterstitialAd();
    void CreateInterstitialView();
    void RegisterInterstitialEventHandlers(admob::InterstitialAd& ad);
    void LoadAppOpenAd();
    void RegisterAppOpenEventHandlers(admob::AppOpenAd& ad);
    void LoadRewardedInterstitialAd();
    void RegisterRewardedInterstitialEventHandlers(admob::RewardedInterstitialAd& ad);
    void UserEarnedRewardCallback(const admob::Reward& reward);
    Routine OnRewardedInterstitialCompleteEventDelayed(float delay);
    Routine OnRewardedInterstitialSkippedEventDelayed(float delay);
    Routine UnloadRewardedInterstitialAction(float delay);
    void UnloadingActionsOnSKip();

    bool duplicate_ = false;
    std::unique_ptr<admob::Network> network_;
};

}  // namespace mb::game
