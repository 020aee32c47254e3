// The bake's heap: allocations are aligned and never overlap (small ones, ones larger than a block),
// a reset hands the same memory out again, and Recast on a thread without a heap still uses malloc.

#include <gtest/gtest.h>

#include <RecastAlloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "NavFixtures.h"
#include "engine/nav/NavBakeHeap.h"

namespace mb {
namespace {

TEST(NavBakeHeap, AllocationsAreAlignedAndApartAndAResetReusesThem) {
    NavBakeHeap heap;
    const std::size_t sizes[] = {1, 3, 16, 17, 1000, 100000, 3u << 20, 5, (1u << 21) - 8, 40};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n : sizes) {
            auto* p = static_cast<unsigned char*>(heap.allocate(n));
            ASSERT_TRUE(p) << n;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
            EXPECT_TRUE(heap.owns(p) && heap.owns(p + n - 1)) << n;
            std::memset(p, static_cast<int>(blocks.size() & 0xff), n);
            blocks.emplace_back(p, n);
        }
    }
    // Every allocation still holds its own pattern: none was handed out over another.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [p, n] = blocks[i];
        EXPECT_TRUE(std::all_of(p, p + n, [i](unsigned char c) { return c == (i & 0xff); })) << i;
    }
    const std::size_t reserved = heap.reservedBytes();
    heap.reset();
    for (int round = 0; round < 3; ++round)
        for (std::size_t n : sizes) ASSERT_TRUE(heap.allocate(n));
    EXPECT_EQ(heap.reservedBytes(), reserved) << "after a reset the same work takes no new memory";
    int local = 0;
    EXPECT_FALSE(heap.owns(&local));
}

TEST(NavBakeHeap, RecastUsesTheHeapOnlyWhileItIsInUseOnThatThread) {
    NavBakeHeap heap;
    void* outside = nullptr;
    {
        const NavBakeHeap::Use use(heap);
        void* p = rcAlloc(64, RC_ALLOC_TEMP);
        EXPECT_TRUE(heap.owns(p));
        rcFree(p);
        std::thread([&outside] { outside = rcAlloc(64, RC_ALLOC_PERM); }).join();
        EXPECT_FALSE(heap.owns(outside)) << "another thread allocates from malloc";
    }
    void* after = rcAlloc(64, RC_ALLOC_PERM);
    EXPECT_FALSE(heap.owns(after));
    rcFree(after);  // malloc's, given back to malloc (a sanitizer build checks it)
    rcFree(outside);
}

// Bakes after one another and at once, each worker in its heap: the same mesh every time.
TEST(NavBakeHeap, BakesAtOnceOnManyThreadsGiveTheSameMesh) {
    NavMeshBuilder b;
    test::AddFloor(b, 0, 0, 60, 60);
    for (int i = 0; i < 4; ++i) test::AddWall(b, {8.0f + 14.0f * i, 0, 30}, {2, 9}, 20.0f * i);
    NavBuildSettings s;
    s.tileSize = 32;
    s.threads = 4;
    const auto reference = test::Bake(b, s);
    ASSERT_TRUE(reference);
    std::vector<std::shared_ptr<NavMesh>> meshes(4);
    {
        std::vector<std::jthread> bakes;
        for (auto& m : meshes) bakes.emplace_back([&] { m = b.bake(s).mesh; });
    }
    for (const auto& m : meshes) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->polygonCount(), reference->polygonCount());
        EXPECT_NEAR(m->findPath({1, 0, 1}, {59, 0, 59}).length(),
                    reference->findPath({1, 0, 1}, {59, 0, 59}).length(), 1e-4f);
    }
}

}  // namespace
}  // namespace mb
