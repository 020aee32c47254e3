#include "app/desktop/DesktopHost.h"

#include "app/desktop/DesktopWindow.h"
#include "app/desktop/GlRenderer.h"
#include "app/desktop/InputDevices.h"
#include "app/desktop/Screenshot.h"
#include "app/desktop/UiPainter.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/render/Render.h"

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace mb {

std::unique_ptr<DesktopWindow> DesktopHost::openWindow(const AppOptions& options) {
    WindowSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    // The player's setting from the last run, unless the command line asks for fullscreen anyway.
    settings.fullscreen = options.fullscreen || game::PlaySettings::fullscreen();
    WindowError error = WindowError::None;
    std::string message;
    auto window = DesktopWindow::open(settings, error, message);
    if (!window) log::get().error("{}", message);
    return window;
}

DesktopHost::DesktopHost(const AppOptions& options, std::unique_ptr<DesktopWindow> window)
    : options_(options), window_(std::move(window)) {
    // A screenshot run stops after its frame; a plain --frames run after its count.
    frameLimit_ = options.frames ? *options.frames : (options.screenshot ? 1 : 0);
    start_ = lastFrame_ = std::chrono::steady_clock::now();
}

std::unique_ptr<DesktopHost> DesktopHost::open(const AppOptions& options, Engine& engine) {
    auto window = openWindow(options);
    if (!window) return nullptr;
    std::unique_ptr<DesktopHost> host(new DesktopHost(options, std::move(window)));
    try {
        host->renderer_ = std::make_unique<GlRenderer>();
        host->painter_ = std::make_unique<UiPainter>(host->window_->sdl(), host->window_->glContext());
    } catch (const std::exception& e) {
        log::get().error("renderer failed: {}", e.what());
        return nullptr;
    }
    host->engine_ = &engine;
    host->devices_ = std::make_unique<InputDevices>(engine.system<InputState>(), engine.system<UISystem>());
    return host;
}

std::unique_ptr<DesktopHost> DesktopHost::open(const AppOptions& options, RenderFrameSource source) {
    auto window = openWindow(options);
    if (!window) return nullptr;
    std::unique_ptr<DesktopHost> host(new DesktopHost(options, std::move(window)));
    try {
        host->renderer_ = std::make_unique<GlRenderer>();
    } catch (const std::exception& e) {
        log::get().error("renderer failed: {}", e.what());
        return nullptr;
    }
    host->source_ = std::move(source);
    return host;
}

DesktopHost::~DesktopHost() {
    if (relativeMouse_) SDL_SetRelativeMouseMode(SDL_FALSE);
    devices_.reset();
    painter_.reset();
    renderer_.reset();
}

glm::vec2 DesktopHost::canvasToWindow(glm::vec2 canvasPoint) const {
    return CanvasScale::forWindow(glm::vec2(window_->windowSize())).toWindow(canvasPoint);
}

bool DesktopHost::frame() {
    const auto began = std::chrono::steady_clock::now();
    pollEvents();
    if (closeRequested_) return false;
    advanceWorld();
    drawFrame();
    // The frame's cost: the world, the drawing and the UI, up to the swap (which waits for the screen).
    countFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return finishFrame();
}

void DesktopHost::toggleStats() {
    showStats_ = !showStats_;
    statsFrames_ = 0;
    statsCost_ = statsWorst_ = 0.0;
    statsSince_ = std::chrono::steady_clock::now();
    if (engine_) engine_->system<UISystem>().statusLine = showStats_ ? "measuring..." : "";
}

void DesktopHost::countFrame(double cost) {
    if (!showStats_ || !engine_) return;
    ++statsFrames_;
    statsCost_ += cost;
    statsWorst_ = std::max(statsWorst_, cost);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - statsSince_).count();
    if (elapsed < 0.5) return;
    engine_->system<UISystem>().statusLine =
        fmt::format("{:.0f} fps   frame {:.1f} ms (worst {:.1f} ms)", statsFrames_ / elapsed,
                    statsCost_ / statsFrames_ * 1000.0, statsWorst_ * 1000.0);
    statsFrames_ = 0;
    statsCost_ = statsWorst_ = 0.0;
    statsSince_ = std::chrono::steady_clock::now();
}

void DesktopHost::saveScreenshot(const RgbImage& image) {
    const std::filesystem::path folder = picturesDirectory();
    UISystem* ui = engine_ ? &engine_->system<UISystem>() : nullptr;
    std::error_code ec;
    if (folder.empty() || (std::filesystem::create_directories(folder, ec), ec)) {
        log::get().error("screenshot: no pictures folder to write to ('{}')", folder.string());
        if (ui) ui->notify("The screenshot could not be saved: no pictures folder");
        return;
    }
    const std::filesystem::path file = screenshotPath(folder);
    if (!writePng(file.string(), image)) {
        if (ui) ui->notify("The screenshot could not be saved to " + folder.string());
        return;
    }
    lastShot_ = file;
    log::get().info("screenshot written to '{}'", file.string());
    if (ui) ui->notify("Screenshot saved to " + file.string());
    if (engine_) engine_->skipElapsedTime();  // writing the picture is not game time
}

void DesktopHost::pollEvents() {
    const glm::vec2 windowSize(window_->windowSize());
    const CanvasScale scaler = CanvasScale::forWindow(windowSize);
    // The canvas takes the window's shape before anything lays it out or hit-tests it this frame.
    if (engine_ && hooks_.deviceInput) engine_->system<UISystem>().setCanvasSize(scaler.canvasSize);
    if (devices_) devices_->beginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (painter_) painter_->processEvent(e);
        if (e.type == SDL_QUIT) closeRequested_ = true;
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) {
            window_->toggleFullscreen();
            game::PlaySettings::setFullscreen(window_->fullscreen());  // the settings panel shows it
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F12 && !e.key.repeat)
            shotRequested_ = true;
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F2 && !e.key.repeat) toggleStats();
        // A window hidden or minimised stops the loop's clock-watching: that time is not game time.
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) && engine_)
            engine_->skipElapsedTime();
        if (devices_ && hooks_.deviceInput) devices_->handle(e, scaler, windowSize);
    }
    // The settings panel's fullscreen switch, at once.
    if (settingsSeen_ != game::PlaySettings::revision()) {
        settingsSeen_ = game::PlaySettings::revision();
        if (window_->fullscreen() != game::PlaySettings::fullscreen()) window_->setFullscreen(game::PlaySettings::fullscreen());
    }
    if (!devices_ || !hooks_.deviceInput) return;
    devices_->endFrame(lastDelta_);
    // Looking with the right button held keeps the cursor in place, so it never leaves the window.
    if (devices_->mouseLookHeld() != relativeMouse_) {
        relativeMouse_ = devices_->mouseLookHeld();
        SDL_SetRelativeMouseMode(relativeMouse_ ? SDL_TRUE : SDL_FALSE);
    }
}

void DesktopHost::advanceWorld() {
    const auto now = std::chrono::steady_clock::now();
    lastDelta_ = std::min(std::chrono::duration<float>(now - lastFrame_).count(), 1.0f / 3.0f);
    lastFrame_ = now;
    if (!engine_) return;
    // The game runs on the wall clock; an engine made with the virtual clock (a test) steps at 60 Hz,
    // a replay by the recorded durations.
    if (hooks_.before && engine_->virtualClock())
        engine_->step(hooks_.before());
    else if (engine_->virtualClock())
        engine_->step(1.0 / 60.0);
    else
        engine_->tick();
    if (hooks_.after && !hooks_.after()) closeRequested_ = true;
}

void DesktopHost::drawFrame() {
    const glm::ivec2 pixels = window_->drawableSize();
    if (engine_) {
        renderer_->draw(engine_->system<RenderSystem>().gather(), pixels.x, pixels.y);
        if (framesDone_ >= kWarmUpFrames) {
            drawnCalls_ += renderer_->lastStats().drawCalls;
            drawnInstances_ += renderer_->lastStats().instances;
            drawnTriangles_ += renderer_->lastStats().triangles;
        }
        painter_->beginFrame(glm::vec2(window_->windowSize()));
        engine_->system<UISystem>().updateFocus();  // a panel that came up this frame shows its focus
        painter_->draw(engine_->system<UISystem>().gather());
        painter_->endFrame();
    } else {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        renderer_->draw(source_(seconds), pixels.x, pixels.y);
    }
}

bool DesktopHost::finishFrame() {
    ++framesDone_;
    const glm::ivec2 pixels = window_->drawableSize();
    // Read before the swap: the back buffer is undefined once presented.
    if (captureNext_) {
        captureNext_ = false;
        capture_ = readBackBuffer(pixels.x, pixels.y);
    }
    if (shotRequested_) {
        shotRequested_ = false;
        saveScreenshot(readBackBuffer(pixels.x, pixels.y));
    }
    if (frameLimit_ > 0 && framesDone_ >= frameLimit_) {
        if (options_.screenshot) {
            if (!writePng(*options_.screenshot, readBackBuffer(pixels.x, pixels.y))) {
                exitCode_ = 1;
                return false;
            }
            log::get().info("screenshot of frame {} written to '{}'", framesDone_, *options_.screenshot);
        }
        return false;
    }
    window_->swap();
    const auto now = std::chrono::steady_clock::now();
    if (framesDone_ == 1) firstFrameSeconds_ = std::chrono::duration<double>(now - start_).count();
    if (framesDone_ == kWarmUpFrames) warmedUp_ = now;
    return !(engine_ && Device::quitRequested());
}

// One line a benchmark can read: how soon the window showed its first frame (fonts baked and
// the renderer made), and the frames a second once the driver's caches are warm.
void DesktopHost::logFrameRate() const {
    if (framesDone_ <= kWarmUpFrames + 1) return;
    const long frames = framesDone_ - kWarmUpFrames - 1;  // the last frame is not swapped
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - warmedUp_).count();
    log::get().info("window: first frame {:.0f} ms after the window opened; {} frames after the first {} in "
                    "{:.2f} s: {:.1f} frames a second; a frame drew {} calls, {} instances, {} triangles",
                    firstFrameSeconds_ * 1000.0, frames, kWarmUpFrames, seconds, frames / seconds,
                    drawnCalls_ / (frames + 1), drawnInstances_ / (frames + 1), drawnTriangles_ / (frames + 1));
}

int runDesktop(const AppOptions& options, Engine& engine, FrameHooks hooks) {
    auto host = DesktopHost::open(options, engine);
    if (!host) return 1;
    host->setFrameHooks(std::move(hooks));
    while (host->frame()) {
    }
    host->logFrameRate();
    return host->exitCode();
}

int runDesktop(const AppOptions& options, const RenderFrameSource& source) {
    auto host = DesktopHost::open(options, source);
    if (!host) return 1;
    while (host->frame()) {
    }
    return host->exitCode();
}

}  // namespace mb
