#include "app/desktop/DesktopHost.h"

#include "app/desktop/DesktopWindow.h"
#include "app/desktop/GlRenderer.h"
#include "app/desktop/Screenshot.h"
#include "engine/core/Log.h"

#include <SDL.h>

#include <chrono>
#include <exception>

namespace mb {

int runDesktop(const AppOptions& options, const RenderFrameSource& source) {
    WindowSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.fullscreen = options.fullscreen;
    WindowError error = WindowError::None;
    std::string message;
    auto window = DesktopWindow::open(settings, error, message);
    if (!window) {
        log::get().error("{}", message);
        return 1;
    }
    try {
        GlRenderer renderer;
        // A screenshot run stops after its frame; a plain --frames run after its count.
        const int frameLimit = options.frames ? *options.frames : (options.screenshot ? 1 : 0);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 1;; ++frame) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) return 0;
                if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat)
                    window->toggleFullscreen();
            }
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            glm::ivec2 size = window->drawableSize();
            renderer.draw(source(seconds), size.x, size.y);
            if (frameLimit > 0 && frame >= frameLimit) {
                if (options.screenshot && !writePng(*options.screenshot, readBackBuffer(size.x, size.y)))
                    return 1;
                return 0;
            }
            window->swap();
        }
    } catch (const std::exception& ex) {
        log::get().error("renderer failed: {}", ex.what());
        return 1;
    }
}

}  // namespace mb
