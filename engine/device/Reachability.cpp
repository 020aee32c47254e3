/*
 * Derives a reachability hint from an interface list the caller owns, and names the enum's values
 * as text.
 */
#include "engine/device/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace mb {

const char* toString(Reachability reachability) {
    switch (reachability) {
        case Reachability::Offline:
            return "NotReachable";
        case Reachability::Carrier:
            return "ReachableViaCarrierDataNetwork";
        case Reachability::LocalNetwork:
            return "ReachableViaLocalAreaNetwork";
    }
    return "unknown";
}

// The first qualifying address decides; an empty (null) list falls through to Offline.
Reachability reachabilityOf(const ifaddrs* interfaces) {
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        // An entry may carry no address at all, so the null test must precede the reads of
        // sa_family below.
        if (i->ifa_addr == nullptr || (flags & IFF_LOOPBACK) != 0) continue;
        // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational; an enabled
        // port with its cable unplugged fails the second test.
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) continue;
        if (i->ifa_addr->sa_family == AF_INET) return Reachability::LocalNetwork;
        if (i->ifa_addr->sa_family == AF_INET6) {
            // A link-local address alone is there on every cable and reaches nothing beyond it.
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
                return Reachability::LocalNetwork;
            }
        }
    }
    return Reachability::Offline;
}

}  // namespace mb
