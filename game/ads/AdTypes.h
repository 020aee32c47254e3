#pragma once
// What both network handlers share: the load state of one ad format, test or live operation, and the
// holder of the reward panel.

#include "engine/core/SceneObject.h"

namespace mb::game {

enum class AdViewState : int {
    Idle = 0,       // nothing held, or the last ad finished or failed; a new load may start
    IsLoading = 1,  // a load request is outstanding
    IsLoaded = 2,   // held and ready, not on screen (a banner: loaded and hidden)
    IsShowing = 3,  // handed to the network for display, or on screen
};

enum class AdType : int {
    TestAds = 0,  // fixed test unit identifiers; the memory gate is open on every device
    LiveAds = 1,  // the handler's own unit identifiers; the memory gate follows the device
};

struct AdsHandlerUI {
    Ref<SceneObject> rewardPanel;  // activated when a rewarded ad grants its reward
};

// The memory gate both handlers compute: {AdsForThreeGB, AdsForAboveThreeGB}.
struct MemoryGate {
    bool threeGB = false;
    bool aboveThreeGB = false;
};
MemoryGate memoryGateFor(AdType adType, int deviceMemoryMB);

// Online in the ad layer's sense: either reachable value of the device's hint.
bool isOnline();

}  // namespace mb::game
