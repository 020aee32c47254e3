#pragma once
// The one door through which game code asks for ads. Callers never rely on a result: play goes on
// whether an ad is shown or not.
//
// For now the interstitial entry point applies its gates in their final order and, because no
// remote-flag component exists yet, stops at the second one, exactly as it does in a run where the
// remote flags are absent; the rewarded one finds no video ready. The network dispatch joins them
// with the ads layer.

#include "game/ads/Placeholders.h"

#include <functional>

namespace mb::game {

class AdsHandler {
  public:
    AdsHandler() = delete;

    static void ShowInterstitial(Placeholders sequenceID);
    // Shows a ready rewarded video and calls `rewardedFuction` once when the player has earned the
    // reward. With no video ready nothing is called; `onSkipVideo` is accepted and never called.
    static void ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()> onSkipVideo);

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
