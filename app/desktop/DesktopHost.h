#pragma once
// The desktop program's windowed run: opens the window, then each frame feeds the devices' events to
// the engine's input and UI, runs the engine's frame on the wall clock, draws the gathered
// RenderFrame and the UI model over it, and swaps. With --screenshot it writes a PNG of the last of
// --frames frames (1 when not given) and ends.
//
// Keys of its own: F11 fullscreen, F12 a screenshot into the pictures folder, F2 frame figures.
//
// Exit codes: 0 when the window is closed, the game asks to quit or the frames are done; 1 on a
// runtime failure (no display, no OpenGL 3.3, a screenshot that cannot be written), with one
// logged line saying what to do.

#include "app/AppOptions.h"
#include "app/desktop/Screenshot.h"
#include "engine/core/Engine.h"
#include "engine/render/RenderFrame.h"
#include "game/common/PlaySettings.h"

#include <glm/glm.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace mb {

class DesktopWindow;
class GlRenderer;
class UiPainter;
class InputDevices;

// What a recorded or replayed run adds to each frame. `before` gives the frame's duration (the engine
// then runs on its virtual clock); `after` runs after the frame and ends the run by returning false.
// Without device input the window's keyboard, mouse and controller are left out (a replay drives).
struct FrameHooks {
    std::function<double()> before;
    std::function<bool()> after;
    bool deviceInput = true;
};

// Gives the frame to draw; `seconds` is wall-clock time since the loop started.
using RenderFrameSource = std::function<RenderFrame(double seconds)>;

class DesktopHost {
  public:
    // Opens the window and its drawing for the engine's active scene; nullptr (after logging the
    // reason) when that fails. The engine must outlive the host.
    static std::unique_ptr<DesktopHost> open(const AppOptions& options, Engine& engine);
    // The renderer alone, drawing whatever `source` gives: no engine, no UI, no input routing.
    static std::unique_ptr<DesktopHost> open(const AppOptions& options, RenderFrameSource source);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Runs one frame; false when the program should end, with exitCode() telling how.
    bool frame();
    int exitCode() const { return exitCode_; }
    long framesDone() const { return framesDone_; }

    // Keeps a copy of the next frame as drawn (read back before the swap), for lastCapture().
    void captureNextFrame() { captureNext_ = true; }
    const RgbImage& lastCapture() const { return capture_; }

    void setFrameHooks(FrameHooks hooks) { hooks_ = std::move(hooks); }
    // F12: the next frame goes to the pictures folder as a PNG, and a notice says where.
    void takeScreenshot() { shotRequested_ = true; }
    const std::filesystem::path& lastScreenshot() const { return lastShot_; }
    // F2: frames per second and the frame's cost in the window's top-left corner.
    void toggleStats();
    bool statsShown() const { return showStats_; }

    DesktopWindow& window() { return *window_; }
    // Where a canvas point (1280x720 reference, top-left origin) is in window coordinates, by the same
    // canvas rule the drawing and the pointer routing use.
    glm::vec2 canvasToWindow(glm::vec2 canvasPoint) const;
    // Logs the first frame's delay and the frame rate after a warm-up (at the end of a run).
    void logFrameRate() const;

  private:
    DesktopHost(const AppOptions& options, std::unique_ptr<DesktopWindow> window);
    static std::unique_ptr<DesktopWindow> openWindow(const AppOptions& options);
    void pollEvents();
    void advanceWorld();
    void drawFrame();
    bool finishFrame();
    void countFrame(double cost);
    void saveScreenshot(const RgbImage& image);

    AppOptions options_;
    std::unique_ptr<DesktopWindow> window_;  // first in, last out: the GL context outlives the drawing
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<UiPainter> painter_;
    std::unique_ptr<InputDevices> devices_;
    Engine* engine_ = nullptr;
    RenderFrameSource source_;

    int frameLimit_ = 0;  // 0: until closed
    long framesDone_ = 0;
    // What the renderer drew over the frames after the warm-up, for the line logged at the end.
    long drawnCalls_ = 0, drawnInstances_ = 0, drawnTriangles_ = 0;
    int exitCode_ = 0;
    bool closeRequested_ = false;
    bool relativeMouse_ = false;
    int settingsSeen_ = game::PlaySettings::revision();
    bool captureNext_ = false;
    RgbImage capture_;
    std::chrono::steady_clock::time_point start_, lastFrame_;
    float lastDelta_ = 0.0f;
    FrameHooks hooks_;
    bool shotRequested_ = false;
    std::filesystem::path lastShot_;
    bool showStats_ = false;
    int statsFrames_ = 0;
    double statsCost_ = 0.0, statsWorst_ = 0.0;
    std::chrono::steady_clock::time_point statsSince_;
    // For the frame rate logged at the end: the first frame's time, and the frames after a warm-up.
    static constexpr long kWarmUpFrames = 30;
    double firstFrameSeconds_ = 0.0;
    std::chrono::steady_clock::time_point warmedUp_;
};

// The whole windowed run of the engine's active scene; returns the exit code.
int runDesktop(const AppOptions& options, Engine& engine, FrameHooks hooks = {});
// The renderer alone on a frame source (no UI, no input routing); returns the exit code.
int runDesktop(const AppOptions& options, const RenderFrameSource& source);

}  // namespace mb
