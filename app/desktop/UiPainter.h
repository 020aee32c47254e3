#pragma once
// Draws the engine's UI model with Dear ImGui over the 3D view. Every element goes through the one
// CanvasScale (the canvas at the window's shape), so what is drawn is exactly where the pointer routing looks.
// Texts use DejaVu Sans, baked at a few sizes times the window's scale and rebaked when the scale
// changes, so letters stay sharp at any window size.
//
// Between beginFrame() and endFrame() other parts of the program may add ImGui windows of their own
// (ad overlays, dialogs); they draw over the UI model.

#include "engine/ui/UI.h"

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

struct ImFont;
struct ImDrawList;

namespace mb {

inline constexpr const char* kUiFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kUiBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// How a held or focused button looks: the colour multiplier of a pressed graphic (as a button's
// colour tint usually darkens it) and the outline of the gamepad focus.
inline constexpr float kPressedTint = 0.78f;
inline constexpr glm::vec4 kFocusOutline{1.0f, 0.85f, 0.2f, 1.0f};

class UiPainter {
  public:
    UiPainter(SDL_Window* window, void* glContext);  // needs the window's GL context current
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    void processEvent(const SDL_Event& event);
    // Starts an ImGui frame for a window of `windowSize` (window coordinates, as the mouse uses).
    void beginFrame(glm::vec2 windowSize);
    void draw(const std::vector<UIDrawItem>& items);
    void endFrame();

    const CanvasScale& scaler() const { return scaler_; }
    float bakedScale() const { return bakedScale_; }
    bool hasTrueTypeFont() const { return trueType_; }
    // Whether texts in that face show this character itself, not the missing-glyph sign.
    bool hasGlyph(char32_t c, bool bold) const;
    // Texels of the baked glyph atlas (one byte each on the GPU).
    glm::ivec2 atlasSize() const { return atlasSize_; }

  private:
    static constexpr std::array<float, 5> kBakedSizes{16.0f, 24.0f, 36.0f, 54.0f, 80.0f};  // reference px

    void bakeFonts(float scale);
    void uploadAtlas();
    ImFont* fontFor(float pixelSize, bool bold) const;
    void drawImage(ImDrawList& list, const UIDrawItem& item);
    void drawText(ImDrawList& list, const UIDrawItem& item, const std::string& text, glm::vec4 colour,
                  bool bold);

    bool trueType_ = false;  // the last bake found the DejaVu files
    std::array<ImFont*, kBakedSizes.size()> regular_{}, bold_{};
    float bakedScale_ = 0.0f;
    unsigned int fontTexture_ = 0;  // GL name
    glm::ivec2 atlasSize_{0};
    CanvasScale scaler_;
    bool frameOpen_ = false;
};

}  // namespace mb
