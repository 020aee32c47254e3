/*
 * Decides whether an ad request may go ahead and which network's handler receives it.
 * Interstitials and banners must pass the online test and the remote flags, and without a flag
 * manager neither is shown. An interstitial then tries the preferred network and falls back to the
 * other, a banner goes to the one network its flag names, and a rewarded video goes to
 * ApplovinAdsHandler without consulting the flags here.
 */
#include "game/ads/AdsHandler.h"

#include "game/ads/AdTypes.h"
#include "game/ads/AdmobAdsHandler.h"
#include "game/ads/ApplovinAdsHandler.h"
#include "game/ads/RemoteConfigManager.h"

namespace mb::game {

namespace {

// A function-local static is built on first use, so an observer can be set at any point, even
// during another file's static initialisation.
AdsHandler::InterstitialObserver& observer() {
    static AdsHandler::InterstitialObserver o;
    return o;
}

AdsHandler::RewardedObserver& rewardedObserver() {
    static AdsHandler::RewardedObserver o;
    return o;
}

RemoteConfigManager* flags() {
    return RemoteConfigManager::Instance.get();
}

// True means that the handler had an ad and was asked to show it, not that one appeared. It is
// what stops the fallback.
bool showAdmob() {
    AdmobAdsHandler* admob = AdmobAdsHandler::Instance();
    if (!admob || !admob->IsAdmobInterstitialAvailable()) return false;
    admob->ShowInterstitialAd();
    return true;
}

bool showApplovin() {
    ApplovinAdsHandler* max = ApplovinAdsHandler::Instance();
    if (!max || !max->IsMaxInterstitialAvailable()) return false;
    max->ShowInterstitialAd();
    return true;
}

}  // namespace

void AdsHandler::setInterstitialObserver(InterstitialObserver o) {
    observer() = std::move(o);
}

void AdsHandler::setRewardedObserver(RewardedObserver o) {
    rewardedObserver() = std::move(o);
}

void AdsHandler::ShowInterstitial(Placeholders sequenceID) {
    if (observer()) observer()(sequenceID);
    if (!isOnline()) return;
    RemoteConfigManager* f = flags();
    if (!f) return;
    if (f->GetRemoteConfigBoolValue(Placeholders::HideAllAds)) return;
    if (!f->GetRemoteConfigBoolValue(Placeholders::UseInterstitial)) return;
    // The placement is itself a remote flag, so each one can be switched off separately.
    if (!f->GetRemoteConfigBoolValue(sequenceID)) return;
    // Only availability decides the fallback; once a handler is chosen its own state rules.
    if (f->GetRemoteConfigBoolValue(Placeholders::UseAdmobInterstitial)) {
        if (!showAdmob()) showApplovin();
    } else {
        if (!showApplovin()) showAdmob();
    }
}

void AdsHandler::ShowBanner() {
    if (!isOnline()) return;
    RemoteConfigManager* f = flags();
    if (!f) return;
    if (f->GetRemoteConfigBoolValue(Placeholders::HideAllAds) || !f->GetRemoteConfigBoolValue(Placeholders::UseBannerAd))
        return;
    const bool admob = f->GetRemoteConfigBoolValue(Placeholders::UseAdmobBanner);
    if (admob) {
        if (AdmobAdsHandler* h = AdmobAdsHandler::Instance()) h->RequestAndShowAdmobBanner();
        return;
    }
    if (ApplovinAdsHandler* h = ApplovinAdsHandler::Instance()) h->RequestAndShowBanner();
}

// Tests neither the connection nor HideAllAds, so a banner can still be taken down offline or once
// ads are hidden.
void AdsHandler::HideBanner() {
    RemoteConfigManager* f = flags();
    if (!f) return;
    const bool admob = f->GetRemoteConfigBoolValue(Placeholders::UseAdmobBanner);
    if (admob) {
        if (AdmobAdsHandler* h = AdmobAdsHandler::Instance()) h->HideAdmobBanner();
        return;
    }
    if (ApplovinAdsHandler* h = ApplovinAdsHandler::Instance()) h->HideBanner();
}

void AdsHandler::RemoveAdvertisements() {
    HideBanner();
}

bool AdsHandler::IsRewardedVideoAvailable() {
    if (!isOnline()) return false;
    ApplovinAdsHandler* max = ApplovinAdsHandler::Instance();
    return max && max->IsRewardedVideoAvailable();
}

void AdsHandler::ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()>) {
    // Has to come before the std::move below, after which the reward action can no longer be
    // relied on.
    if (rewardedObserver()) rewardedObserver()(rewardedFuction);
    ApplovinAdsHandler* max = ApplovinAdsHandler::Instance();
    if (max && max->IsRewardedVideoAvailable()) max->ShowRewardedVideo(std::move(rewardedFuction), nullptr);
}

}  // namespace mb::game
