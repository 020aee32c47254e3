#pragma once
// How the device reaches the internet, as far as the system can tell without sending anything. A hint,
// not a tested connection: the ad layer treats either reachable value as online.

struct ifaddrs;

namespace mb {

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork,
};

const char* toString(NetworkReachability reachability);

// Local network when some interface other than loopback is up, has a carrier and holds a routable
// address (IPv4, or IPv6 beyond link-local); otherwise not reachable. A desktop has no carrier network.
NetworkReachability reachabilityOf(const ifaddrs* interfaces);

}  // namespace mb
