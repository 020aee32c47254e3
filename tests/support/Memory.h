#pragma once
// How much memory this process holds: its resident pages (what the system sees) and the heap bytes in
// use (allocated and not yet freed). In the sanitizer build the heap figure is the sanitizer's own
// count, since its quarantine keeps freed blocks resident for a while.

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its public interface; GCC does not ship the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mbtest {

inline size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

inline size_t heapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

inline constexpr bool kSanitizedHeap =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

inline double megabytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace mbtest
