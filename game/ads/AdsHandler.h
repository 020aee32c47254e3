#pragma once
// The one door through which game code asks for ads. Callers never rely on a result: play goes on
// whether an ad is shown or not.
//
// For now only the interstitial entry point exists. It applies its gates in their final order and,
// because no remote-flag component exists yet, stops at the second one, exactly as it does in a run
// where the remote flags are absent. The network dispatch joins it with the ads layer.

#include "game/ads/Placeholders.h"

#include <functional>

namespace mb::game {

class AdsHandler {
  public:
    AdsHandler() = delete;

    static void ShowInterstitial(Placeholders sequenceID);

    // Sees every interstitial request, before any gate, so tests and diagnostics can tell which
    // placements were asked for. One observer at a time; an empty function removes it.
    using InterstitialObserver = std::function<void(Placeholders)>;
    static void setInterstitialObserver(InterstitialObserver observer);
};

}  // namespace mb::game
