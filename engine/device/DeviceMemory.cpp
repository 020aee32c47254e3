/*
 * Reports physical memory in whole MiB from sysconf, unless a stored override answers first.
 */
#include "engine/device/Device.h"

#include <unistd.h>

#include <climits>

#include "engine/core/Log.h"

namespace mb {
namespace {

std::optional<int>& memoryOverride() {
    static std::optional<int> megabytes;
    return megabytes;
}

}  // namespace

int Device::memoryMB() {
    if (const auto& forced = memoryOverride()) return *forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        log::get().warn("cannot read the system memory size; reporting 0 MB");
        return 0;
    }
    // Widened before multiplying so that the byte count does not overflow a 32-bit long: 4194304
    // pages of 4096 bytes give 16384. Results beyond int are capped at INT_MAX.
    const long long megabytes = static_cast<long long>(pages) * pageSize / (1024 * 1024);
    return megabytes > INT_MAX ? INT_MAX : static_cast<int>(megabytes);
}

void Device::setMemoryOverrideMB(std::optional<int> megabytes) {
    if (megabytes && *megabytes < 1) {
        log::get().warn("device memory override of {} MB refused: it must be at least 1 MB", *megabytes);
        megabytes.reset();
    }
    memoryOverride() = megabytes;
}

}  // namespace mb
