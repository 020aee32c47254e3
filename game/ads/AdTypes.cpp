/*
 * Turns device memory and reachability into yes/no answers for the ad code.
 */
#include "game/ads/AdTypes.h"

#include "engine/device/Device.h"

namespace mb::game {

// For live ads the bounds are inclusive: 2560 gives neither gate, 3584 the lower one, 3585 both.
MemoryGate memoryGateFor(AdType adType, int deviceMemoryMB) {
    if (adType == AdType::TestAds) return {true, true};
    if (deviceMemoryMB <= 2560) return {false, false};
    if (deviceMemoryMB <= 3584) return {true, false};
    return {true, true};
}

bool isOnline() {
    const Reachability r = Device::reachability();
    return r == Reachability::Carrier || r == Reachability::LocalNetwork;
}

}  // namespace mb::game
