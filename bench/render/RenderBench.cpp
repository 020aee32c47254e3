// bench_render: frames per second at 1280x720 for 2,000 lit cubes with 30 UI elements through the
// desktop program's renderer and UI painter, beside a bare instanced draw of the same cubes (one
// shader, one draw call, nothing else) in the same run, plus the UI pass on its own.
//
//   xvfb-run -a -s '-screen 0 1280x720x24' ./bench_render
//
// Frames include the buffer swap, with vsync off; the ratio of the two frame rates, measured in
// alternating bursts, is printed last.

#include "app/desktop/CameraMath.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/GlObjects.h"
#include "app/desktop/GlRenderer.h"
#include "app/desktop/PrimitiveMesh.h"
#include "app/desktop/UiPainter.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mb {
namespace {

constexpr int kCubes = 2000;
constexpr int kUiElements = 30;

DesktopWindow* g_window = nullptr;
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// 50 x 40 cubes on the ground in front of a third-person camera: the cubes fill the middle of the
// view, the sky gradient the top third, as a street would.
RenderFrame cubeFrame() {
    RenderFrame f;
    f.main.camera.position = {0, 7, -10};
    f.main.camera.rotation = glm::angleAxis(glm::radians(15.0f), glm::vec3(1, 0, 0));
    for (int i = 0; i < kCubes; ++i) {
        const int col = i % 50, row = i / 50;
        DrawItem d;
        d.model = glm::translate(glm::mat4(1.0f), {(col - 25) * 1.6f, 0.5f, row * 1.6f});
        d.model = glm::rotate(d.model, static_cast<float>(i) * 0.37f, glm::vec3(0, 1, 0));
        d.colour = {0.3f + 0.7f * static_cast<float>(col) / 50.0f, 0.4f,
                    0.3f + 0.7f * static_cast<float>(row) / 40.0f, 1};
        f.items.push_back(d);
    }
    return f;
}

// A game screen's worth of UI: ten buttons with captions, five labels, five filled bars (30 elements).
void buildUiScene(Scene& scene) {
    SceneObject* canvas = scene.createObject("Canvas");
    canvas->add<Canvas>();
    auto element = [&](const char* name, glm::vec2 at, glm::vec2 size, Transform* parent = nullptr) {
        SceneObject* o = scene.createObject(name, parent ? parent : &canvas->transform());
        o->add<UiRect>()->setAnchored({0, 0}, at, size);
        return o;
    };
    for (int i = 0; i < 10; ++i) {
        SceneObject* b = element("Button", {120.0f + 115.0f * static_cast<float>(i), 660}, {100, 60});
        b->add<Image>()->color = {0.15f, 0.15f, 0.2f, 0.85f};
        b->add<Button>();
        SceneObject* caption = scene.createObject("Caption", &b->transform());
        caption->add<UiRect>()->stretch();
        auto* t = caption->add<Text>();
        t->text = "BTN " + std::to_string(i);
        t->fontSize = 22;
    }
    for (int i = 0; i < 5; ++i) {
        auto* t =
            element("Label", {200.0f + 220.0f * static_cast<float>(i), 40}, {200, 50})->add<Text>();
        t->text = i == 0 ? "LEVEL 3  KILLS 4/10" : "00:42";
        t->fontSize = 30;
        t->color = {1, 0.85f, 0.1f, 1};
    }
    for (int i = 0; i < 5; ++i) {
        auto* img =
            element("Bar", {160, 120.0f + 40.0f * static_cast<float>(i)}, {240, 24})->add<Image>();
        img->color = {0.8f, 0.1f, 0.1f, 0.9f};
        img->type = Image::Type::Filled;
        img->setFillAmount(0.2f * static_cast<float>(i + 1));
    }
}

// The minimal instanced draw: one lit-colour shader, one buffer of instances, one call.
constexpr const char* kBareVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColour;
uniform mat4 uViewProj;
uniform vec3 uToLight;
out vec3 vColour;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 n = normalize(mat3(model) * aNormal);
    vColour = iColour.rgb * (0.35 + max(dot(n, uToLight), 0.0));
    gl_Position = uViewProj * model * vec4(aPosition, 1.0);
}
)";
constexpr const char* kBareFragment = R"(#version 330 core
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";

class BareCubes {
  public:
    explicit BareCubes(const RenderFrame& frame)
        : program_(makeProgram("bare", kBareVertex, kBareFragment)),
          vao_(makeVertexArray()),
          vertices_(makeBuffer()),
          indices_(makeBuffer()),
          instances_(makeBuffer()) {
        MeshData cube = buildPrimitiveMesh(PrimitiveShape::Box);
        count_ = static_cast<GLsizei>(cube.indices.size());
        glBindVertexArray(vao_.id());
        glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.vertices.size() * sizeof(MeshVertex)),
                     cube.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.indices.size() * 4),
                     cube.indices.data(), GL_STATIC_DRAW);
        std::vector<float> data;
        for (const DrawItem& d : frame.items) {
            data.insert(data.end(), glm::value_ptr(d.model), glm::value_ptr(d.model) + 16);
            data.insert(data.end(), glm::value_ptr(d.colour), glm::value_ptr(d.colour) + 4);
        }
        instanceCount_ = static_cast<GLsizei>(frame.items.size());
        glBindBuffer(GL_ARRAY_BUFFER, instances_.id());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
        for (GLuint c = 0; c < 5; ++c) {
            glEnableVertexAttribArray(2 + c);
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, 80,
                                  reinterpret_cast<void*>(static_cast<size_t>(c) * 16));
            glVertexAttribDivisor(2 + c, 1);
        }
        glBindVertexArray(0);
        viewProj_ = viewProjection(frame.main, 1280.0f / 720.0f);
    }
    void draw(int w, int h) {
        glViewport(0, 0, w, h);
        glClearColor(0.75f, 0.85f, 0.95f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glUseProgram(program_.id());
        glUniformMatrix4fv(glGetUniformLocation(program_.id(), "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(viewProj_));
        glUniform3f(glGetUniformLocation(program_.id(), "uToLight"), 0.36f, 0.89f, -0.27f);
        glBindVertexArray(vao_.id());
        glDrawElementsInstanced(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr, instanceCount_);
        glBindVertexArray(0);
    }

  private:
    GlProgram program_;
    GlVertexArray vao_;
    GlBuffer vertices_, indices_, instances_;
    GLsizei count_ = 0, instanceCount_ = 0;
    glm::mat4 viewProj_{1.0f};
};

template <class F>
void runFrames(benchmark::State& state, F&& drawOne) {
    for (int i = 0; i < 3; ++i) {  // warm the driver's shader and buffer caches
        drawOne();
        g_window->swap();
    }
    long frames = 0;
    for (auto _ : state) {
        drawOne();
        g_window->swap();
        ++frames;
    }
    glFinish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_BareInstancedCubes(benchmark::State& state) {
    BareCubes bare(cubeFrame());
    glm::ivec2 px = g_window->drawableSize();
    runFrames(state, [&] { bare.draw(px.x, px.y); });
}

// The desktop program's whole frame: gather the UI from the engine, draw 3D with sky and fog, draw the UI.
struct FullFrame {
    Engine engine;
    GlRenderer renderer;
    UiPainter painter{g_window->sdl(), g_window->glContext()};
    const RenderFrame frame = cubeFrame();
    const glm::ivec2 px = g_window->drawableSize();
    const glm::vec2 win{g_window->windowSize()};

    FullFrame() {
        engine.addScene("ui", buildUiScene);
        engine.loadSceneNow("ui");
    }
    void draw() {
        renderer.draw(frame, px.x, px.y);
        painter.beginFrame(win);
        painter.draw(engine.system<UISystem>().gather());
        painter.endFrame();
    }
};

void BM_RendererWithUi(benchmark::State& state) {
    FullFrame full;
    const size_t elements = full.engine.system<UISystem>().gather().size();
    runFrames(state, [&] { full.draw(); });
    state.counters["ui_elements"] = static_cast<double>(elements);
}

// The ratio the goal is about, measured in pairs: a short burst of bare frames, then the same number
// of full frames, many times over. Load from other programs drifts slowly, so each pair sees about
// the same machine, and the median of the pairs' ratios is steadier than a ratio of two long runs.
struct PairedResult {
    double bareFps = 0, fullFps = 0, ratio = 0;
};

PairedResult pairedRatio(int pairs, int framesPerBurst) {
    using Clock = std::chrono::steady_clock;
    BareCubes bare(cubeFrame());
    FullFrame full;
    const glm::ivec2 px = g_window->drawableSize();
    auto burst = [&](auto&& drawOne) {
        glFinish();
        const auto start = Clock::now();
        for (int i = 0; i < framesPerBurst; ++i) {
            drawOne();
            g_window->swap();
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    burst([&] { full.draw(); });  // warm both paths once
    burst([&] { bare.draw(px.x, px.y); });
    std::vector<double> ratios, bareFps, fullFps;
    for (int p = 0; p < pairs; ++p) {
        const double bareSeconds = burst([&] { bare.draw(px.x, px.y); });
        const double fullSeconds = burst([&] { full.draw(); });
        ratios.push_back(bareSeconds / fullSeconds);  // full fps over bare fps
        bareFps.push_back(framesPerBurst / bareSeconds);
        fullFps.push_back(framesPerBurst / fullSeconds);
    }
    return {median(bareFps), median(fullFps), median(ratios)};
}

// The paired run follows the table unless a filter picked other cases or only a listing was asked for.
bool wantsPairedRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--benchmark_filter", 0) == 0 || a.rfind("--benchmark_list_tests", 0) == 0) return false;
    }
    return true;
}

// The 3D part of the frame alone, for the breakdown: the same cubes with sky, fog and the instance upload.
void BM_RendererAlone(benchmark::State& state) {
    GlRenderer renderer;
    const RenderFrame frame = cubeFrame();
    const glm::ivec2 px = g_window->drawableSize();
    runFrames(state, [&] { renderer.draw(frame, px.x, px.y); });
}

// The UI pass on its own: gathering the model, building ImGui's draw lists and drawing them,
// finished on the GPU (glFinish) so the time is the pass's, not just its submission.
void BM_UiPassAlone(benchmark::State& state) {
    Engine engine;
    engine.addScene("ui", buildUiScene);
    engine.loadSceneNow("ui");
    UiPainter painter(g_window->sdl(), g_window->glContext());
    const glm::vec2 win(g_window->windowSize());
    for (auto _ : state) {
        painter.beginFrame(win);
        painter.draw(engine.system<UISystem>().gather());
        painter.endFrame();
        glFinish();
    }
}

BENCHMARK(BM_BareInstancedCubes)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RendererWithUi)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RendererAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UiPassAlone)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace mb

int main(int argc, char** argv) {
    // Other work on the machine shifts llvmpipe's frame rate from second to second, so by default the
    // cases take turns in random order, five times each (flags given on the command line come later
    // and win); the headline ratio comes from the paired run after the table.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_report_aggregates_only=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    mb::log::setLevel("warn");
    mb::WindowSettings settings;
    settings.vsync = false;
    mb::WindowError error;
    std::string message;
    auto window = mb::DesktopWindow::open(settings, error, message);
    if (!window) {
        std::fprintf(stderr, "bench_render: %s (run under xvfb-run -a -s '-screen 0 1280x720x24')\n",
                     message.c_str());
        return 1;
    }
    mb::g_window = window.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (mb::wantsPairedRun(argc, argv)) {
        const mb::PairedResult r = mb::pairedRatio(40, 20);
        std::printf(
            "\n%d cubes at %dx%d, 40 pairs of 20-frame bursts taking turns: bare instanced %.1f fps, "
            "renderer + %d UI elements %.1f fps; ratio (median of the pairs) %.2f\n",
            mb::kCubes, window->drawableSize().x, window->drawableSize().y, r.bareFps, mb::kUiElements,
            r.fullFps, r.ratio);
    }
    mb::g_window = nullptr;
    return 0;
}
