#pragma once
// Game time and real time of the running engine.

#include <cstdint>

namespace mb {

struct TimeState {
    double time = 0.0;               // game time: scaled, stops at time scale 0
    float frameDuration = 0.0f;          // this frame's game-time step (clamped)
    double realTime = 0.0;       // real time since the first frame, clamped per frame
    float realFrameDuration = 0.0f;  // this frame's real-time step (clamped)
    double realTimeSinceStart = 0.0;
    float timeScale = 1.0f;
    float physicsStepDuration = 0.02f;
    float longestFrame = 1.0f / 3.0f;
    double physicsTime = 0.0;
    float physicsBlend = 0.0f;  // how far this frame is from the last physics step to the next, 0..1
    uint64_t frameCount = 0;
    bool inPhysicsStep = false;
};

// Static view of the current engine's time, as the game's components read it.
struct Time {
    static float frameDuration();
    static float realFrameDuration();
    static float physicsStepDuration();
    static double time();
    static double realTime();
    static double realTimeSinceStart();
    static float timeScale();
    static void setTimeScale(float scale);  // negative or NaN is refused with a warning
    static uint64_t frameCount();
};

}  // namespace mb
