#pragma once
// Where the frame loop gets the time. The desktop program uses the wall clock; tests and headless
// runs use a virtual clock that they advance by exact steps.

#include <chrono>

namespace mb {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds, monotonic
};

class WallClock final : public Clock {
public:
    double now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

class VirtualClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds > 0 ? seconds : 0; }

private:
    double now_ = 0.0;
};

}  // namespace mb
