// What the engine core costs a frame, each figure beside a bare twin measured in the same run so
// the ratio holds on a noisy machine:
//   - a frame with 10,000 components doing a trivial Update, beside a bare loop of virtual Update
//     calls over the very same components (goal: at most 3x the bare loop), at 1x, 4x and 16x the
//     components, of one class and of four mixed;
//   - a frame that resumes 10,000 waiting routines, beside resuming 10,000 bare coroutine handles
//     (goal: under 1 ms a frame), at 1x, 4x and 16x;
//   - headless start to the first frame: make an engine, register a small demo scene, load it and
//     run one frame (goal: under 100 ms), beside allocating as many plain objects.

#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace {

constexpr int kCount = 10000;

// ---------------------------------------------------------------- headless start

class Spinner : public mb::Component {
  public:
    float degreesPerSecond = 30.0f;
    void onFrame() override { transform()->rotate({0.0f, degreesPerSecond * mb::Time::frameDuration(), 0.0f}); }
};

// The shape of the program's demo scene: a camera, a light, ground and a few props, one spinning,
// and a canvas with a label and a captioned button.
void buildDemo(mb::Scene& scene) {
    mb::SceneObject* cam = scene.createObject("Camera");
    cam->transform().setPosition({0, 4, -10});
    cam->transform().lookAt({0, 1, 0});
    scene.createObject("Sun")->transform().setRotation(mb::lookRotation({-0.4f, -1.0f, 0.3f}));
    const char* props[] = {"Ground", "Red box", "Ball", "Pillar"};
    float x = -3;
    for (const char* name : props) {
        mb::SceneObject* o = scene.createObject(name);
        o->transform().setPosition({x += 1.5f, 1, 0});
    }
    scene.objects()[3]->add<Spinner>();
    mb::SceneObject* canvas = scene.createObject("Canvas");
    scene.createObject("Title", &canvas->transform());
    mb::SceneObject* button = scene.createObject("DemoButton", &canvas->transform());
    scene.createObject("Caption", &button->transform());
}

void BM_HeadlessStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto engine = std::make_unique<mb::Engine>();
        engine->addScene("Demo", buildDemo);
        engine->loadSceneNow("Demo");
        engine->step();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        engine.reset();  // outside the measured time
    }
}
// Once, first in the program, so nothing before it warmed the allocator or the caches.
BENCHMARK(BM_HeadlessStartToFirstFrame)
    ->Name("BM_HeadlessStartToFirstFrame/cold")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The twin: as many plain heap objects as the demo scene has, made and dropped.
struct PlainObject {
    std::string name;
    float pose[10] = {};
    std::vector<PlainObject*> children;
};

void BM_Bare_MakeDemoSizedObjects(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<PlainObject>> objects;
        for (int i = 0; i < 10; ++i)
            objects.push_back(std::make_unique<PlainObject>(PlainObject{"object", {}, {}}));
        benchmark::DoNotOptimize(objects.data());
    }
}
BENCHMARK(BM_Bare_MakeDemoSizedObjects)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- frames

class Ticker : public mb::Component {
  public:
    int ticks = 0;
    void onFrame() override { ++ticks; }
};

class Idle : public mb::Component {};

// Four classes of the same work, as a scene mixes its components' classes (a call site that sees
// one class only is kinder to the branch predictor than the game is).
template <int N>
class MixedTicker : public Ticker {
  public:
    void onFrame() override { ticks += N; }
};

// The size argument multiplies the 10,000 components (1x, 4x, 16x); "items/s" stays flat when the
// cost grows linearly with them.
int sized(const benchmark::State& state) { return kCount * static_cast<int>(state.range(0)); }
void perItem(benchmark::State& state, int items) {
    state.counters["items"] = items;
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate);
}

// `count` objects with one ticker each (of one class, or of four mixed), in a loaded scene, started.
struct TickerWorld {
    mb::Engine engine;
    std::vector<Ticker*> tickers;
    explicit TickerWorld(int count = kCount, bool mixed = false) {
        engine.addScene("Field", [this, count, mixed](mb::Scene& scene) {
            tickers.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                mb::SceneObject* o = scene.createObject("T");
                switch (mixed ? i % 4 : 0) {
                    case 0: tickers.push_back(o->add<MixedTicker<1>>()); break;
                    case 1: tickers.push_back(o->add<MixedTicker<2>>()); break;
                    case 2: tickers.push_back(o->add<MixedTicker<3>>()); break;
                    default: tickers.push_back(o->add<MixedTicker<4>>()); break;
                }
            }
        });
        engine.loadSceneNow("Field");
        engine.step();  // Starts, and the idle hooks drop out of their lists
    }
};

void BM_Frame_10kUpdates(benchmark::State& state) {
    TickerWorld world(sized(state), state.range(1) != 0);
    for (auto _ : state) world.engine.step();
    benchmark::DoNotOptimize(world.tickers.front()->ticks);
    perItem(state, sized(state));
}
BENCHMARK(BM_Frame_10kUpdates)->ArgsProduct({{1, 4, 16}, {0, 1}})->ArgNames({"x", "mixed"})->Unit(benchmark::kMicrosecond);

// The twin: the same heap objects, called through the same virtual function, with nothing else.
void BM_Bare_10kVirtualUpdates(benchmark::State& state) {
    TickerWorld world(sized(state), state.range(1) != 0);
    std::vector<mb::Component*> components(world.tickers.begin(), world.tickers.end());
    for (auto _ : state) {
        for (mb::Component* c : components) c->onFrame();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(world.tickers.front()->ticks);
    perItem(state, sized(state));
}
BENCHMARK(BM_Bare_10kVirtualUpdates)->ArgsProduct({{1, 4, 16}, {0, 1}})->ArgNames({"x", "mixed"})->Unit(benchmark::kMicrosecond);

// Components without an Update of their own should cost a frame nothing.
void BM_Frame_10kIdleComponents(benchmark::State& state) {
    mb::Engine engine;
    for (int i = 0; i < kCount; ++i) mb::SceneObject::create("I")->add<Idle>();
    engine.step();
    for (auto _ : state) engine.step();
}
BENCHMARK(BM_Frame_10kIdleComponents)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- routines

class RoutineOwner : public mb::Component {
  public:
    long resumes = 0;
    mb::Routine everyFrame() {
        for (;;) {
            co_await mb::NextFrame();
            ++resumes;
        }
    }
    mb::Routine longWait() { co_await mb::WaitSeconds(1e6f); }
};

constexpr int kOwners = 100;

// `count` routines made by `routine`, spread over kOwners objects of the running engine.
std::vector<RoutineOwner*> startRoutines(mb::Routine (RoutineOwner::*routine)(), int count = kCount) {
    std::vector<RoutineOwner*> owners;
    for (int i = 0; i < kOwners; ++i)
        owners.push_back(mb::SceneObject::create("R")->add<RoutineOwner>());
    for (int i = 0; i < count; ++i) {
        RoutineOwner* o = owners[static_cast<size_t>(i % kOwners)];
        o->startRoutine((o->*routine)());
    }
    return owners;
}

void BM_Frame_Resume10kRoutines(benchmark::State& state) {
    mb::Engine engine;
    const std::vector<RoutineOwner*> owners = startRoutines(&RoutineOwner::everyFrame, sized(state));
    engine.step();
    for (auto _ : state) engine.step();
    long total = 0;
    for (auto* o : owners) total += o->resumes;
    state.counters["resumes/frame"] =
        static_cast<double>(total) / static_cast<double>(state.iterations() + 1);
    perItem(state, sized(state));
}
BENCHMARK(BM_Frame_Resume10kRoutines)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMicrosecond);

// 10,000 routines waiting, none of them due: what the scheduler pays just to look.
void BM_Frame_10kRoutinesNotDue(benchmark::State& state) {
    mb::Engine engine;
    startRoutines(&RoutineOwner::longWait);
    engine.step();
    for (auto _ : state) engine.step();
}
BENCHMARK(BM_Frame_10kRoutinesNotDue)->Unit(benchmark::kMicrosecond);

// The twin: a minimal coroutine type whose frames are resumed straight from a vector.
struct Bare {
    struct promise_type {
        Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

Bare bareEveryFrame(long* resumes) {
    for (;;) {
        co_await std::suspend_always{};
        ++*resumes;
    }
}

void BM_Bare_Resume10kCoroutines(benchmark::State& state) {
    long resumes = 0;
    std::vector<std::coroutine_handle<Bare::promise_type>> handles;
    for (int i = 0; i < sized(state); ++i) {
        handles.push_back(bareEveryFrame(&resumes).handle);
        handles.back().resume();
    }
    for (auto _ : state) {
        for (auto h : handles) h.resume();
        benchmark::ClobberMemory();
    }
    for (auto h : handles) h.destroy();
    benchmark::DoNotOptimize(resumes);
    perItem(state, sized(state));
}
BENCHMARK(BM_Bare_Resume10kCoroutines)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMicrosecond);

}  // namespace
