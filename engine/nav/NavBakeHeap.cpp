/*
 * Hands out memory by moving an offset through mapped blocks, and routes Recast's allocations
 * there through a thread-local pointer that a Use sets and restores. Single frees do nothing;
 * reset rewinds to the first block, and the destructor unmaps them all.
 */
#include "engine/nav/NavBakeHeap.h"

#include <RecastAlloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace mb {

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kBlockSize = std::size_t{2} << 20;

thread_local NavBakeHeap* tHeap = nullptr;

void* RecastAllocate(std::size_t size, rcAllocHint) {
    return tHeap ? tHeap->allocate(size) : std::malloc(size);
}

void RecastFree(void* p) {
    // Memory malloc gave out before the Use began is still freed properly. The heap's own must be
    // freed while its Use lives, or it would reach std::free.
    if (!p || (tHeap && tHeap->owns(p))) return;
    std::free(p);
}

std::size_t PageRounded(std::size_t n) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

}  // namespace

NavBakeHeap::~NavBakeHeap() {
    for (const Block& b : blocks_) munmap(b.base, b.size);
}

void* NavBakeHeap::allocate(std::size_t size) {
    // Whole multiples of kAlign keep the next offset aligned: with 16, a request for 20 takes 32
    // and one for 0 takes 16.
    size = std::max(kAlign, (size + kAlign - 1) / kAlign * kAlign);
    // A block too full for this request is left behind until reset, even if a smaller one would
    // still fit.
    for (; current_ < blocks_.size(); ++current_, used_ = 0) {
        const Block& b = blocks_[current_];
        if (b.size - used_ >= size) {
            void* p = b.base + used_;
            used_ += size;
            return p;
        }
    }
    // A request larger than kBlockSize gets a block of its own size, in whole pages.
    const std::size_t blockSize = std::max(kBlockSize, PageRounded(size));
    // Faulted in at once: a tile writes nearly all of a block, and page by page the workers' faults
    // queue on each other in the kernel.
    void* m =
        mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    blocks_.push_back({static_cast<char*>(m), blockSize});
    current_ = blocks_.size() - 1;
    used_ = size;
    return m;
}

bool NavBakeHeap::owns(const void* p) const {
    const auto* c = static_cast<const char*>(p);
    return std::any_of(blocks_.begin(), blocks_.end(),
                       [c](const Block& b) { return c >= b.base && c < b.base + b.size; });
}

void NavBakeHeap::reset() {
    current_ = 0;
    used_ = 0;
}

std::size_t NavBakeHeap::reservedBytes() const {
    std::size_t n = 0;
    for (const Block& b : blocks_) n += b.size;
    return n;
}

NavBakeHeap::Use::Use(NavBakeHeap& heap) : previous_(tHeap) {
    // Recast's allocator is process-wide: set once, it sends threads without a heap to malloc.
    static std::once_flag installed;
    std::call_once(installed, [] { rcAllocSetCustom(RecastAllocate, RecastFree); });
    tHeap = &heap;
}

NavBakeHeap::Use::~Use() {
    // Uses may nest on a thread, provided they end in reverse order.
    tHeap = previous_;
}

}  // namespace mb
