#pragma once
// How the device reaches the internet, as far as the system can tell without sending anything. A hint,
// not a tested connection: the ad layer treats either reachable value as online.

struct ifaddrs;

namespace mb {

enum class Reachability {
    Offline,
    Carrier,
    LocalNetwork,
};

const char* toString(Reachability reachability);

// Local network when some interface other than loopback is up, has a carrier and holds a routable
// address (IPv4, or IPv6 beyond link-local); otherwise not reachable. A desktop has no carrier network.
Reachability reachabilityOf(const ifaddrs* interfaces);

}  // namespace mb
