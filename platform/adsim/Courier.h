#pragma once
// How a simulated ad network talks back: every event goes through the engine's main-thread queue, as a
// real client library's callbacks reach the app, and runs at the first frame at or after its due time,
// counted in the engine's real time: on the virtual clock of tests and headless runs a load ends in the
// same frame every time. The network has nothing to wait for, so it keeps no thread of its own: a
// worker that only posted back made the main thread wait for it at every event, or else let an event
// come a frame late now and then.
// The network's fill rate and failure rate decide how each load ends, from a seeded sequence.

#include "engine/core/MainThreadQueue.h"

#include <functional>
#include <memory>
#include <random>

namespace mb::adsim {

struct NetworkBehaviour {
    double fillRate = 1.0;     // live loads that find an ad; test ads always fill
    double failureRate = 0.0;  // loads (test ones too) that fail with a network error
    int latencyMs = 300;       // a load's or an event's delay, jittered from half to one and a half
    unsigned seed = 1;         // the same seed gives the same fills, failures and delays
};

enum class LoadOutcome { Filled, NoFill, NetworkError };

// Main thread only.
class Courier {
  public:
    Courier(MainThreadQueue& mainThread, NetworkBehaviour behaviour);
    Courier(const Courier&) = delete;
    Courier& operator=(const Courier&) = delete;

    // Runs `onMain` on the main thread after the network's latency (or `delayMs` when given).
    void deliver(std::function<void()> onMain, int delayMs = -1);
    // How a load ends.
    LoadOutcome decideLoad(bool testAd);
    // True with probability `p`, from the network's own random sequence.
    bool chance(double p);

    const NetworkBehaviour& behaviour() const { return behaviour_; }
    // Events handed over and not yet run.
    int pending() const { return *pending_; }

  private:
    MainThreadQueue& mainThread_;
    NetworkBehaviour behaviour_;
    std::mt19937 rng_;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);  // shared with the events in the queue
};

}  // namespace mb::adsim
