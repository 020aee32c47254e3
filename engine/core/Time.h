#pragma once
// Game time and real time of the running engine.

#include <cstdint>

namespace mb {

struct TimeState {
    double time = 0.0;               // game time: scaled, stops at time scale 0
    float deltaTime = 0.0f;          // this frame's game-time step (clamped)
    double unscaledTime = 0.0;       // real time since the first frame, clamped per frame
    float unscaledDeltaTime = 0.0f;  // this frame's real-time step (clamped)
    double realtimeSinceStartup = 0.0;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    double fixedTime = 0.0;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

// Static view of the current engine's time, as the game's components read it.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup();
    static float timeScale();
    static void setTimeScale(float scale);  // negative or NaN is refused with a warning
    static uint64_t frameCount();
};

}  // namespace mb
