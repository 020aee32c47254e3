#pragma once
// The game window on SDL2 with an OpenGL 3.3 core context: landscape 1280x720 by default,
// resizable, fullscreen on F11 (the host decides the key), vsync when the driver allows it.

#include <glm/glm.hpp>

#include <memory>
#include <string>

struct SDL_Window;

namespace mb {

struct WindowSettings {
    std::string title = "Metro Brawl";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

enum class WindowError { None, NoDisplay, NoOpenGL };

class DesktopWindow {
  public:
    // Opens the window; on failure returns nullptr and fills `error` and `message` (one line that
    // says what to do).
    static std::unique_ptr<DesktopWindow> open(const WindowSettings& settings, WindowError& error,
                                               std::string& message);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    SDL_Window* sdl() const { return window_; }
    void* glContext() const { return context_; }

    glm::ivec2 windowSize() const;    // in window (mouse) coordinates
    glm::ivec2 drawableSize() const;  // in framebuffer pixels
    bool fullscreen() const;
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen()); }
    void setVsync(bool on);
    void swap();

  private:
    DesktopWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace mb
