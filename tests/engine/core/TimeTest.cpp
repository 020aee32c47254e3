// Game time from the injected clock: fixed steps follow the accumulator, a stalled frame is clamped
// to 1/3 s, and the time scale refuses values that would break game time.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mbtest;

namespace {

class StepCounter : public mb::Component {
  public:
    int steps = 0;
    float deltaInStep = -1.0f;
    void onPhysicsStep() override {
        ++steps;
        // The same call answers by context: inside a step it gives the fixed step length, outside
        // it the scaled duration of the frame.
        deltaInStep = mb::Time::frameDuration();
    }
};

struct FixedCase {
    const char* name;
    double dt;
    int frames;
    float scale;
    int expectedSteps;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, FollowTheAccumulatorAndTheFrameClamp) {
    const FixedCase& c = GetParam();
    mb::Engine engine;
    auto* counter = mb::SceneObject::create("C")->add<StepCounter>();
    mb::Time::setTimeScale(c.scale);
    engine.step(c.dt, c.frames);
    EXPECT_EQ(counter->steps, c.expectedSteps);
    if (c.expectedSteps > 0) {
        EXPECT_FLOAT_EQ(counter->deltaInStep, 0.02f) << "deltaTime inside a fixed step";
    }
}

// Only whole steps of 0.02 s run and the rest is carried: two frames of 0.05 s give 2 steps with
// 0.01 s left, then 3 from 0.06 s. A stall of 5 s counts as 1/3 s, or 16.67 steps, so one gives 16
// and three give 50. Ten frames of 0.04 s at half scale make 0.2 s, or 10 steps. At double scale a
// clamped frame would reach 0.667 s, or 33 steps; the 17 expected means that scaled time is capped
// as well.
INSTANTIATE_TEST_SUITE_P(Cases, FixedSteps,
                         ::testing::Values(FixedCase{"OneStepFrame", 0.02, 1, 1.0f, 1},
                                           FixedCase{"HalfStepFrame", 0.01, 1, 1.0f, 0},
                                           FixedCase{"TwoHalvesMakeOne", 0.01, 2, 1.0f, 1},
                                           FixedCase{"RemainderCarries", 0.05, 2, 1.0f, 5},
                                           FixedCase{"SixtyHertzSecond", 1.0 / 60, 60, 1.0f, 50},
                                           FixedCase{"TenHertzSecond", 0.1, 10, 1.0f, 50},
                                           FixedCase{"StallClampedToAThird", 5.0, 1, 1.0f, 16},
                                           FixedCase{"HalfSecondClampedToAThird", 0.5, 1, 1.0f, 16},
                                           FixedCase{"ThreeStallsAreOneSecond", 5.0, 3, 1.0f, 50},
                                           FixedCase{"HalfScale", 0.04, 10, 0.5f, 10},
                                           FixedCase{"Paused", 0.02, 20, 0.0f, 0},
                                           FixedCase{"DoubleScaleIsCapped", 1.0, 1, 2.0f, 17}),
                         ParamName());

TEST(FrameTime, AStallIsClampedToAThirdOfASecondButRealTimeSinceStartupIsNot) {
    mb::Engine engine;
    engine.step(5.0);
    EXPECT_FLOAT_EQ(mb::Time::frameDuration(), 1.0f / 3);
    EXPECT_FLOAT_EQ(mb::Time::realFrameDuration(), 1.0f / 3);
    EXPECT_NEAR(mb::Time::time(), 1.0 / 3, 1e-6);
    EXPECT_NEAR(mb::Time::realTime(), 1.0 / 3, 1e-6);
    // Follows the clock itself: the 4.67 s cut off by the clamp are missing from time() and
    // realTime() but not from here.
    EXPECT_DOUBLE_EQ(mb::Time::realTimeSinceStart(), 5.0);
    EXPECT_EQ(mb::Time::frameCount(), 1u);

    mb::Time::setTimeScale(0.5f);
    engine.step(0.1);
    EXPECT_FLOAT_EQ(mb::Time::frameDuration(), 0.05f);
    EXPECT_FLOAT_EQ(mb::Time::realFrameDuration(), 0.1f);
}

TEST(FrameTime, WallClockEngineMeasuresRealFrames) {
    mb::Engine engine(std::make_unique<mb::WallClock>());
    EXPECT_EQ(engine.virtualClock(), nullptr);
    engine.tick();
    engine.tick();
    EXPECT_GE(mb::Time::realFrameDuration(), 0.0f);
    // Holds on a slow machine too, because a long real frame is clamped to 1/3 s; the small margin
    // covers float rounding.
    EXPECT_LT(mb::Time::realFrameDuration(), 1.0f / 3 + 1e-6f);
    EXPECT_EQ(mb::Time::frameCount(), 2u);
}

// A clock the test moves by hand, also while a scene is being built.
class HandClock final : public mb::Clock {
  public:
    explicit HandClock(double* now) : now_(now) {}
    double now() const override { return *now_; }

  private:
    // Not owned: the number must outlive the engine that holds this clock.
    double* now_;
};

// Loading a scene takes wall time, but none of it is game time: the frame after the load runs the
// physics steps of its own duration, not a burst to catch up with the load.
TEST(FrameTime, TheTimeASceneTakesToLoadIsNotGameTime) {
    // Declared before the engine, so it is destroyed after it and the clock's pointer stays valid.
    double now = 100.0;
    mb::Engine engine(std::make_unique<HandClock>(&now));
    // Set anew by the build function on each load, so the steps counted below belong to the latest
    // load alone.
    StepCounter* counter = nullptr;
    engine.addScene("Slow", [&](mb::Scene& s) {
        counter = s.createObject("C")->add<StepCounter>();
        now += 2.5;  // the city takes its time
    });
    enum class Load { AtStart, DuringPlay, Async };
    for (Load load : {Load::AtStart, Load::DuringPlay, Load::Async}) {
        SCOPED_TRACE(static_cast<int>(load));
        if (load == Load::AtStart) {
            ASSERT_TRUE(engine.loadSceneNow("Slow"));
        } else if (load == Load::DuringPlay) {
            mb::Scenes::load("Slow");
            now += 1.0 / 60;
            engine.tick();  // the load happens at the end of this frame
        } else {
            mb::SceneLoad async = mb::Scenes::loadAsync("Slow");
            // Twenty frames at most, so a load that never ends fails the assertion below instead
            // of hanging the test.
            for (int i = 0; i < 20 && !async.isDone(); ++i) {
                now += 1.0 / 60;
                engine.tick();
            }
            ASSERT_TRUE(async.isDone());
        }
        const double before = mb::Time::time();
        now += 0.04;
        engine.tick();
        // Less than 0.02 s may be left over from earlier frames; with 0.04 s added the sum stays
        // below 0.06 s, so a third step cannot come. Counting the 2.5 s of the load would give a
        // clamped frame of about 16 steps.
        EXPECT_EQ(counter->steps, 2) << "two steps for a frame of 0.04 s";
        EXPECT_NEAR(mb::Time::time() - before, 0.04, 1e-6);
    }
}

struct ScaleValue {
    const char* name;
    float value;
    bool accepted;
};
class TimeScaleValues : public ::testing::TestWithParam<ScaleValue> {};

TEST_P(TimeScaleValues, NaNAndNegativeAreRefusedWithAWarning) {
    mb::Engine engine;
    // Being neither 0 nor 1, this tells a refusal that keeps the old scale from one that resets
    // it.
    mb::Time::setTimeScale(0.75f);
    LogCapture log;
    mb::Time::setTimeScale(GetParam().value);
    if (GetParam().accepted) {
        EXPECT_EQ(mb::Time::timeScale(), GetParam().value);
        EXPECT_EQ(log.count(spdlog::level::warn, {"time scale"}), 0);
    } else {
        EXPECT_EQ(mb::Time::timeScale(), 0.75f);
        EXPECT_EQ(log.count(spdlog::level::warn, {"time scale"}), 1);
    }
    engine.step(0.1);
    // A NaN or infinite scale that got through would spoil game time for good, since no later sum
    // brings it back.
    EXPECT_TRUE(std::isfinite(mb::Time::time()));
    EXPECT_GE(mb::Time::time(), 0.0);
}

// The limit lies right at zero: -1e-6 is refused, while 0 is accepted and stops game time.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeScaleValues,
    ::testing::Values(ScaleValue{"NaN", std::numeric_limits<float>::quiet_NaN(), false},
                      ScaleValue{"Negative", -1.0f, false}, ScaleValue{"TinyNegative", -1e-6f, false},
                      ScaleValue{"MinusInfinity", -std::numeric_limits<float>::infinity(), false},
                      ScaleValue{"Infinity", std::numeric_limits<float>::infinity(), false},
                      ScaleValue{"Zero", 0.0f, true}, ScaleValue{"Half", 0.5f, true},
                      ScaleValue{"Triple", 3.0f, true}),
    ParamName());

}  // namespace
