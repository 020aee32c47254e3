/*
 * Plays the network's delays and luck on the main thread. An event gets a due time and is posted
 * to the queue, where each drain either runs it or posts it again. Delays and load outcomes draw
 * from one generator, so with a given seed the order of calls decides the results.
 */
#include "platform/adsim/Courier.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace mb::adsim {

Courier::Courier(MainThreadQueue& mainThread, NetworkBehaviour behaviour)
    : mainThread_(mainThread), behaviour_(behaviour), rng_(behaviour.seed) {
    behaviour_.fillRate = std::clamp(behaviour_.fillRate, 0.0, 1.0);
    behaviour_.failureRate = std::clamp(behaviour_.failureRate, 0.0, 1.0);
    behaviour_.latencyMs = std::clamp(behaviour_.latencyMs, 0, 60000);
}

namespace {

// Runs at the first drain at or after `due`; until then it waits in the queue, posted again each frame.
struct DueEvent {
    MainThreadQueue* queue;
    double due;
    std::function<void()> onMain;
    std::shared_ptr<int> pending;
    void operator()() {
        // Without an engine there is no clock to wait on, so the event runs at its first drain.
        if (Engine::exists() && Time::realTime() + 1e-9 < due) {
            queue->post(std::move(*this));
            return;
        }
        // Counted off first, so pending() read inside the callback leaves this event out.
        --*pending;
        if (onMain) onMain();
    }
};

}  // namespace

void Courier::deliver(std::function<void()> onMain, int delayMs) {
    int ms = delayMs;
    // A latency of 300 gives 150 to 450 ms.
    if (ms < 0) ms = static_cast<int>(behaviour_.latencyMs * std::uniform_real_distribution<double>(0.5, 1.5)(rng_));
    const double now = Engine::exists() ? Time::realTime() : 0.0;
    ++*pending_;
    mainThread_.post(DueEvent{&mainThread_, now + ms / 1000.0, std::move(onMain), pending_});
}

LoadOutcome Courier::decideLoad(bool testAd) {
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    if (roll(rng_) < behaviour_.failureRate) return LoadOutcome::NetworkError;
    if (!testAd && roll(rng_) >= behaviour_.fillRate) return LoadOutcome::NoFill;
    return LoadOutcome::Filled;
}

bool Courier::chance(double p) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

}  // namespace mb::adsim
