// Network reachability, device memory and the quit request.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "engine/device/Device.h"
#include "engine/device/Device.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

// A row counts as connected only when both flags are set; the "up without carrier" and "down" rows
// of the table test below each drop one of them and expect Offline.
constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING;

// One table row; address may be null only when family is 0, because the list builder then never
// reads it.
struct Iface {
    unsigned flags;
    int family;           // AF_INET, AF_INET6, or 0 for an entry without an address
    const char* address;  // in text form
};

// A getifaddrs-style list built from a table, valid while this object lives.
class InterfaceList {
  public:
    // Works in two passes: the first fills the nodes and their addresses, the second links them.
    // Each node starts zeroed, so a row with family 0 keeps a null ifa_addr, as getifaddrs reports
    // for such interfaces.
    explicit InterfaceList(const std::vector<Iface>& table) {
        for (const auto& row : table) {
            ifaddrs& node = nodes_.emplace_back();
            node.ifa_name = const_cast<char*>("test0");
            node.ifa_flags = row.flags;
            if (row.family != 0) {
                sockaddr_storage& storage = addresses_.emplace_back();
                storage.ss_family = static_cast<sa_family_t>(row.family);
                // The address bytes sit at different offsets in the IPv4 and IPv6 structures, so
                // the target for inet_pton depends on the family.
                void* where = row.family == AF_INET
                                  ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(storage).sin_addr)
                                  : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(storage).sin6_addr);
                EXPECT_EQ(inet_pton(row.family, row.address, where), 1) << row.address;
                node.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
            }
        }
        // Comparing i + 1 avoids size() - 1, which would wrap to a huge number for an empty table.
        // The last node keeps its null ifa_next, which ends the list.
        for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].ifa_next = &nodes_[i + 1];
    }
    const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

  private:
    std::deque<ifaddrs> nodes_;  // deque: adding a node moves none of the others
    // The nodes point into this container, so its elements must not move either while rows are
    // added.
    std::deque<sockaddr_storage> addresses_;
};

TEST(Reachability, LocalNetworkNeedsAnUpInterfaceBesidesLoopbackWithARoutableAddress) {
    struct Case {
        const char* name;
        std::vector<Iface> interfaces;
        Reachability expected;
    };
    const auto lan = Reachability::LocalNetwork;
    const auto none = Reachability::Offline;
    const Iface loopback{kUpRunning | IFF_LOOPBACK, AF_INET, "127.0.0.1"};
    const Case cases[] = {
        {"no interfaces", {}, none},
        {"loopback only", {loopback, {kUpRunning | IFF_LOOPBACK, AF_INET6, "::1"}}, none},
        {"wired IPv4", {loopback, {kUpRunning, AF_INET, "192.0.2.10"}}, lan},
        {"routable IPv6", {{kUpRunning, AF_INET6, "2001:db8::5"}}, lan},
        {"IPv6 link-local only", {{kUpRunning, AF_INET6, "fe80::1"}}, none},
        {"up without carrier", {{IFF_UP, AF_INET, "192.0.2.10"}}, none},
        {"down", {{IFF_RUNNING, AF_INET, "192.0.2.10"}}, none},
        {"up but no address", {{kUpRunning, 0, nullptr}}, none},
        {"good interface after bad ones",
         {{IFF_UP, AF_INET, "192.0.2.1"},
          {kUpRunning, 0, nullptr},
          loopback,
          {kUpRunning, AF_INET, "198.51.100.7"}},
         lan},
    };
    for (const auto& c : cases) {
        InterfaceList list(c.interfaces);
        EXPECT_EQ(reachabilityOf(list.head()), c.expected) << c.name;
    }
}

TEST(Reachability, OverrideWinsAndClearingItAsksTheSystemAgain) {
    // A network namespace of its own has only a loopback device (down), so the system's answer is
    // known: not reachable. Root or user namespaces are needed for that.
    const pid_t pid = fork();
    // The child reports through its exit code: 1 to 3 name the step that failed, 77 means no
    // namespace could be made. Running in a child keeps the namespace change and the override out
    // of the test process, and _exit skips the exit handlers and buffered output copied from the
    // parent.
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        if (Device::reachability() != Reachability::Offline) _exit(1);
        Device::setReachabilityOverride(Reachability::Carrier);
        if (Device::reachability() != Reachability::Carrier)
            _exit(2);
        Device::setReachabilityOverride(std::nullopt);
        if (Device::reachability() != Reachability::Offline) _exit(3);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal must
    // fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot make a network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed at step " << WEXITSTATUS(status);

    // In this process too: --offline makes any machine read as offline.
    Device::setReachabilityOverride(Reachability::Offline);
    EXPECT_EQ(Device::reachability(), Reachability::Offline);
    Device::setReachabilityOverride(std::nullopt);
}

// /proc/meminfo's MemTotal, in megabytes: an independent reading of the same figure.
int memTotalMB() {
    std::ifstream in("/proc/meminfo");
    std::string label, unit;
    long long kb = 0;
    // Each round takes a label, a number and a unit. That fits MemTotal, which stands on the first
    // line; a line without a unit would shift the tokens after it.
    while (in >> label >> kb >> unit) {
        if (label == "MemTotal:") return static_cast<int>(kb / 1024);
    }
    return -1;
}

TEST(SystemMemory, ReportsPhysicalMemoryInMegabytesUnlessOverridden) {
    const int system = Device::memoryMB();
    ASSERT_GT(memTotalMB(), 0);
    // One megabyte of slack allows for the two readings rounding differently.
    EXPECT_NEAR(system, memTotalMB(), 1);

    Device::setMemoryOverrideMB(2560);
    EXPECT_EQ(Device::memoryMB(), 2560);
    Device::setMemoryOverrideMB(3584);
    EXPECT_EQ(Device::memoryMB(), 3584);
    // Each bad value is tried while 3584 is in force, so a return to the system's figure proves
    // that the refusal dropped the override. The last line of the loop puts 3584 back for the next
    // value.
    for (int bad : {0, -3000}) {
        test::LogCapture logs;
        Device::setMemoryOverrideMB(bad);
        EXPECT_TRUE(logs.has(spdlog::level::warn, "refused")) << bad;
        EXPECT_EQ(Device::memoryMB(), system) << "a refused override clears the old one";
        Device::setMemoryOverrideMB(3584);
    }
    Device::setMemoryOverrideMB(std::nullopt);
    EXPECT_EQ(Device::memoryMB(), system);
}

TEST(Quit, IsARequestTheHostLoopReads) {
    Device::clearQuitRequest();
    EXPECT_FALSE(Device::quitRequested());
    Device::quit();
    // Asking twice shows that requests do not add up: one clear below undoes both.
    Device::quit();
    EXPECT_TRUE(Device::quitRequested());
    Device::clearQuitRequest();
    EXPECT_FALSE(Device::quitRequested());
}

}  // namespace
}  // namespace mb
