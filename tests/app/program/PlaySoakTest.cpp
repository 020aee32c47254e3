// Simulated play under soak: the program's headless autoplay for a bounded stretch of simulated minutes
// (the whole hour is bench/soak), with memory sampled every simulated minute. After the first minutes
// (the first level built, the caches and pools grown) the heap in use and the resident memory stay
// flat: a load, a level or an ad that kept something would show here as growth minute after minute.
// MB_SOAK_MINUTES runs it longer.

#include "support/PlaySoak.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using mbtest::megabytes;

// Twelve minutes cost some 17 s of CPU in the release build; the sanitizer build, ten times slower,
// plays five.
int soakMinutes() {
    const char* env = std::getenv("MB_SOAK_MINUTES");
    return env ? std::max(4, std::atoi(env)) : (mbtest::kSanitizedHeap ? 5 : 12);
}

TEST(PlaySoak, MemoryStaysFlatAfterTheFirstMinutesOfPlay) {
    mbtest::TempDir dir;
    const int minutes = soakMinutes();
    const mbtest::SoakRun run = mbtest::playSoak(minutes, dir / "data", [](const mbtest::SoakSample& s) {
        std::printf("minute %3d  resident %7.1f MB  heap %7.1f MB  %6zu objects  in %s\n", s.minute,
                    megabytes(s.resident), megabytes(s.heap), s.objects, s.scene.c_str());
    });
    ASSERT_EQ(run.samples.size(), static_cast<size_t>(minutes + 1)) << "the store opened and every minute ran";
    std::string where;
    for (const auto& [scene, frames] : run.framesIn) where += scene + " " + std::to_string(frames) + " frames, ";
    std::printf("%d levels won, %d failed, %d scenes, moved on %d times, started again %d times; %s\n", run.levelsWon,
                run.levelsFailed, run.loads, run.movedOn, run.restarts, where.c_str());
    EXPECT_GE(run.levelsWon + run.levelsFailed, minutes / 4) << "it played levels to their end: " << where;
    EXPECT_GT(run.framesIn.at("GamePlay"), static_cast<long>(minutes) * 3600 / 2) << "most of it in play: " << where;

    // From minute 3 on: the heap may move with what the current level holds, not climb.
    constexpr int kWarm = 3;
    size_t warmHeap = 0, warmResident = 0;
    for (const auto& s : run.samples)
        if (s.minute <= kWarm) {
            warmHeap = std::max(warmHeap, s.heap);
            warmResident = std::max(warmResident, s.resident);
        }
    const auto& last = run.samples.back();
    size_t peakHeap = 0;
    for (const auto& s : run.samples) peakHeap = std::max(peakHeap, s.heap);
    // The later levels hold more (the last one about 1 MB of heap more than the first); a leak of a
    // few kilobytes a frame or of a level a load is far more.
    EXPECT_LT(megabytes(last.heap), megabytes(warmHeap) + 4.0) << "the heap grew after the first minutes";
    EXPECT_LT(megabytes(peakHeap), megabytes(warmHeap) + 4.0) << "the heap climbed after the first minutes";
    if (!mbtest::kSanitizedHeap) {  // the sanitizer's quarantine keeps freed memory resident
        EXPECT_LT(megabytes(last.resident), megabytes(warmResident) + 12.0) << "resident memory grew";
    }
}

}  // namespace
