#pragma once
// The one door through which game code asks for ads: static operations without state of their own.
// Each request passes the device's online state and the remote flags, then goes to the network whose
// handler holds a ready ad, falling back to the other network for interstitials. Callers never rely on
// a result: play goes on whether an ad is shown or not.

#include "game/ads/Placeholders.h"

#include <functional>

namespace mb::game {

class AdsHandler {
  public:
    AdsHandler() = delete;

    static void ShowInterstitial(Placeholders sequenceID);
    static bool IsRewardedVideoAvailable();
    // Shows a ready rewarded video and calls `rewardedFuction` once when the player has earned the
    // reward. With no video ready nothing is called; `onSkipVideo` is accepted and never called.
    static void ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()> onSkipVideo = nullptr);
    static void ShowBanner();
    static void HideBanner();
    // Takes the banner down (HideBanner). Nothing in the game calls it yet: it is the dispatcher's
    // way for a caller that removes the ads, kept with the operations it names.
    static void RemoveAdvertisements();

    // Sees every interstitial request, before any gate, so tests and diagnostics can tell which
    // placements were asked for. One observer at a time; an empty function removes it.
    using InterstitialObserver = std::function<void(Placeholders)>;
    static void setInterstitialObserver(InterstitialObserver observer);
    // Sees every rewarded-video request with its reward action (a test may call it, as a watched
    // video would).
    using RewardedObserver = std::function<void(const std::function<void()>& reward)>;
    static void setRewardedObserver(RewardedObserver observer);
};

}  // namespace mb::game
