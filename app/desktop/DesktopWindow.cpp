/*
 * Opens an SDL window with a current OpenGL 3.3 core context and wraps the calls made on it
 * afterwards. Opening goes in a fixed order: display check, SDL subsystems, context attributes,
 * window, context, version check, vsync. A step that fails fills the error and message and returns
 * null, and once the object exists its destructor undoes whatever was already made. The other
 * methods use the window handle unchecked, so they rely on a completed open.
 */
#include "app/desktop/DesktopWindow.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <string>

namespace mb {
namespace {
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

// A variable set to an empty string counts as unset.
bool envSet(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

// SDL quietly falls back to its offscreen or dummy driver when no window system answers; for the
// player that is "no display", unless they chose such a driver themselves.
bool fallbackDriver(const char* driver) {
    return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

constexpr const char* kNoDisplay = "no display: set DISPLAY or run with --headless";
}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowSettings& settings, WindowError& error,
                                                   std::string& message) {
    error = WindowError::None;
    message.clear();
    // Touches are routed to the UI on their own; synthesised mouse clicks would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const bool driverChosen = envSet("SDL_VIDEODRIVER");
    // Fails before SDL starts when no display is named; choosing a driver explicitly skips this,
    // so an offscreen run can proceed.
    if (!driverChosen && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
        error = WindowError::NoDisplay;
        message = kNoDisplay;
        return nullptr;
    }
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        error = WindowError::NoDisplay;
        message = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
        return nullptr;
    }
    // Created only after the subsystems are up, because its destructor shuts them down. The failed
    // returns above must not do that, while those below depend on it.
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    if (!driverChosen && fallbackDriver(SDL_GetCurrentVideoDriver())) {
        error = WindowError::NoDisplay;
        message = std::string(kNoDisplay) + " (cannot open display '" +
                  (envSet("DISPLAY") ? SDL_getenv("DISPLAY") : "") + "')";
        return nullptr;
    }

    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Desktop fullscreen covers the screen at its current resolution instead of switching the
    // display mode.
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
    if (!w->window_) {
        error = WindowError::NoOpenGL;
        message = std::string("cannot open an OpenGL window: ") + SDL_GetError();
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = WindowError::NoOpenGL;
        message = std::string("OpenGL 3.3 core is not available (install Mesa's libgl1-mesa-dri): ") +
                  SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // epoxy reports ten times the major version plus the minor, so 3.3 is 33 and 2.1 is 21. It
    // asks the driver, so the context must already be current.
    if (epoxy_gl_version() < 33) {
        error = WindowError::NoOpenGL;
        message = "OpenGL 3.3 core is not available (the driver offers " +
                  std::to_string(epoxy_gl_version() / 10) + "." + std::to_string(epoxy_gl_version() % 10) +
                  ")";
        return nullptr;
    }
    w->setVsync(settings.vsync);
    // Logs the requested size; a fullscreen window can differ.
    log::get().info("window {}x{}, OpenGL {} on {}", settings.width, settings.height,
                    reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return w;
}

DesktopWindow::~DesktopWindow() {
    // The context goes before the window it was created for, and both before the video subsystem.
    // Either may be null after a failed open.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    // Only our subsystems: the sound device may still be open on SDL's audio subsystem.
    SDL_QuitSubSystem(kSubsystems);
}

glm::ivec2 DesktopWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 DesktopWindow::drawableSize() const {
    int w = 0, h = 0;
    // On a high-DPI display this can exceed the window size, so viewports need this one and mouse
    // positions the other.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

bool DesktopWindow::fullscreen() const {
    // The desktop flag includes the plain fullscreen bit, so either mode counts as fullscreen.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void DesktopWindow::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        log::get().warn("cannot switch fullscreen {}: {}", on ? "on" : "off", SDL_GetError());
}

void DesktopWindow::setVsync(bool on) {
    // Adaptive vsync first (tears rather than stalls on a late frame), then plain, then none.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    // Reached when adaptive vsync is refused or vsync is turned off; only a failure to turn it on
    // is logged.
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0 && on)
        log::get().debug("vsync unavailable here: {}", SDL_GetError());
}

void DesktopWindow::swap() {
    SDL_GL_SwapWindow(window_);
}

}  // namespace mb
