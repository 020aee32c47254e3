#pragma once
// How a simulated ad network talks back: every event is handed to the network's own worker thread,
// which posts it to the engine's main-thread queue, as a real client library hands its callbacks from
// its threads to the app. The event then runs at the first frame at or after its due time, counted in
// the engine's real time: on the virtual clock of tests and headless runs a load ends in the same
// frame every time. The handing over waits until the worker has posted, so no event can be late.
// The network's fill rate and failure rate decide how each load ends, from a seeded sequence.

#include "engine/core/MainThreadQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace mb::adsim {

struct NetworkBehaviour {
    double fillRate = 1.0;     // live loads that find an ad; test ads always fill
    double failureRate = 0.0;  // loads (test ones too) that fail with a network error
    int latencyMs = 300;       // a load's or an event's delay, jittered from half to one and a half
    unsigned seed = 1;         // the same seed gives the same fills, failures and delays
};

enum class LoadOutcome { Filled, NoFill, NetworkError };

class Courier {
  public:
    Courier(MainThreadQueue& mainThread, NetworkBehaviour behaviour);
    ~Courier();
    Courier(const Courier&) = delete;
    Courier& operator=(const Courier&) = delete;

    // Runs `onMain` on the main thread after the network's latency (or `delayMs` when given). Main
    // thread only.
    void deliver(std::function<void()> onMain, int delayMs = -1);
    // How a load ends, decided on the main thread when it is asked for.
    LoadOutcome decideLoad(bool testAd);
    // True with probability `p`, from the network's own random sequence.
    bool chance(double p);

    const NetworkBehaviour& behaviour() const { return behaviour_; }
    // Events handed over and not yet run on the main thread.
    int pending() const { return *pending_; }
    // The thread events are posted from (tests check the hop).
    std::thread::id workerId() const { return worker_.get_id(); }

  private:
    struct Job {
        double due;  // engine real time
        std::function<void()> onMain;
    };
    void run();

    MainThreadQueue& mainThread_;
    NetworkBehaviour behaviour_;
    std::mt19937 rng_;
    std::mutex mutex_;
    std::condition_variable wake_, posted_;
    std::vector<Job> jobs_;
    uint64_t handed_ = 0, postedCount_ = 0;
    bool stopping_ = false;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);  // main thread only
    std::thread worker_;
};

}  // namespace mb::adsim
