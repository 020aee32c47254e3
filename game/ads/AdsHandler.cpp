#include "game/ads/AdsHandler.h"

#include "engine/device/Device.h"

namespace mb::game {

namespace {

AdsHandler::InterstitialObserver& observer() {
    static AdsHandler::InterstitialObserver o;
    return o;
}

AdsHandler::RewardedObserver& rewardedObserver() {
    static AdsHandler::RewardedObserver o;
    return o;
}

bool online() {
    return Device::reachability() != Reachability::Offline;
}

// The remote flags are present when the remote-flag component is alive; it does not exist yet.
bool remoteFlagsPresent() {
    return false;
}

}  // namespace

void AdsHandler::setInterstitialObserver(InterstitialObserver o) {
    observer() = std::move(o);
}

void AdsHandler::setRewardedObserver(RewardedObserver o) {
    rewardedObserver() = std::move(o);
}

void AdsHandler::ShowRewardedVideo(std::function<void()> rewardedFuction, std::function<void()>) {
    if (rewardedObserver()) rewardedObserver()(rewardedFuction);
    // No rewarded network exists yet: no video is ever ready, so the reward is dropped uncalled.
}

void AdsHandler::ShowInterstitial(Placeholders sequenceID) {
    if (observer()) observer()(sequenceID);
    if (!online()) return;
    if (!remoteFlagsPresent()) return;
    // HideAllAds, UseInterstitial, the placement's flag and the network choice need the flags.
}

}  // namespace mb::game
