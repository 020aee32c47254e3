// An hour of simulated play (the program's --headless --autoplay, in process, as the play soak test
// runs it for a few minutes; the scripted player plays the whole game about three times, a new player
// each time): what the hour costs, and the resident memory and heap at the start, after
// five minutes and at the end, with the highest figure from minute five on. Goal: flat after the first
// minutes. MB_SOAK_MINUTES sets another length.

#include "support/PlaySoak.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

using mbtest::megabytes;

void BM_AnHourOfPlay(benchmark::State& state) {
    const char* env = std::getenv("MB_SOAK_MINUTES");
    const int minutes = env ? std::max(6, std::atoi(env)) : 60;
    for (auto _ : state) {
        mbtest::TempDir dir;
        const mbtest::SoakRun run = mbtest::playSoak(minutes, dir / "data");
        if (run.samples.size() != static_cast<size_t>(minutes + 1)) {
            state.SkipWithError("the soak did not run every minute");
            return;
        }
        const auto at = [&](int minute) { return run.samples[static_cast<size_t>(minute)]; };
        size_t peakResident = 0, peakHeap = 0;
        for (const auto& s : run.samples)
            if (s.minute >= 5) {
                peakResident = std::max(peakResident, s.resident);
                peakHeap = std::max(peakHeap, s.heap);
            }
        state.counters["rss_start_MB"] = megabytes(at(0).resident);
        state.counters["rss_1min_MB"] = megabytes(at(1).resident);
        state.counters["rss_5min_MB"] = megabytes(at(5).resident);
        if (minutes >= 30) state.counters["rss_30min_MB"] = megabytes(at(30).resident);
        state.counters["rss_end_MB"] = megabytes(run.samples.back().resident);
        state.counters["rss_peak_after_5min_MB"] = megabytes(peakResident);
        state.counters["heap_5min_MB"] = megabytes(at(5).heap);
        state.counters["heap_end_MB"] = megabytes(run.samples.back().heap);
        state.counters["heap_peak_after_5min_MB"] = megabytes(peakHeap);
        state.counters["levels_ended"] = run.levelsWon + run.levelsFailed;
        state.counters["started_again"] = run.restarts;
        state.counters["gameplay_share"] =
            static_cast<double>(run.framesIn.count("GamePlay") ? run.framesIn.at("GamePlay") : 0) / (minutes * 3600.0);
    }
}
BENCHMARK(BM_AnHourOfPlay)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
