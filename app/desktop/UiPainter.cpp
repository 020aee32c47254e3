#include "app/desktop/UiPainter.h"

#include "engine/core/Log.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace mb {
namespace {

// Read in one piece at its exact size: growing a vector byte by byte would leave it a third empty.
std::vector<unsigned char> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
}

ImU32 toImColour(glm::vec4 c) {
    c = glm::clamp(c, 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

ImVec2 toIm(glm::vec2 v) {
    return {v.x, v.y};
}

// Latin text with its dashes, quotes, bullets and ellipsis, plus the symbols a sprite's glyph may use:
// the plain arrows, geometric shapes, stars, music signs, ticks and crosses. Whole symbol blocks (box
// drawing, the miscellaneous symbols, dingbats) would more than double the atlas at five sizes for
// glyphs no screen writes.
const ImWchar* glyphRanges() {
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x2190, 0x2199, 0x25A0,
                                     0x25FF, 0x2605, 0x2606, 0x2669, 0x266F, 0x2713, 0x2718, 0};
    return ranges;
}
// Bold faces set texts only (sprite glyphs are drawn in the regular face): Latin, punctuation, and
// the shapes that button captions, fighter cards and locked levels write (arrows, squares, a cross).
const ImWchar* boldGlyphRanges() {
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A,
                                     0x25A0, 0x25FF, 0x2716, 0x2716, 0};
    return ranges;
}

// Adds one size of a face that reads the bake's one copy of the font file. The atlas copies bytes it
// is told it does not own (a copy per size, ten in all), so it is handed them as its own and its
// claim is withdrawn at once: it never frees them, and every size of a face shares the one copy.
ImFont* addSharedFont(ImFontAtlas& atlas, std::vector<unsigned char>& ttf, float px, ImFontConfig cfg,
                      const ImWchar* ranges) {
    cfg.FontDataOwnedByAtlas = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(ttf.data(), static_cast<int>(ttf.size()), px, &cfg, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

// Scales are baked in steps of an eighth so a window being dragged wider does not rebake every frame.
float quantise(float scale) {
    return std::max(0.25f, std::round(scale * 8.0f) / 8.0f);
}

}  // namespace

UiPainter::UiPainter(SDL_Window* window, void* glContext) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the player's working directory
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    // The backend's shaders now, so that its first frame does not make a font texture of its own
    // (it would upload the atlas a second time, in RGBA); ours replaces the one this makes.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();

    bakeFonts(1.0f);
}

UiPainter::~UiPainter() {
    if (frameOpen_) ImGui::EndFrame();
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// The font files are read for each bake and let go once the atlas is on the GPU (1.5 MB the rest of
// the time): a bake, at start and when the window's scale changes, rasterises far longer than it reads.
void UiPainter::bakeFonts(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    regular_.fill(nullptr);
    bold_.fill(nullptr);
    std::vector<unsigned char> regularTtf = readFile(kUiFontPath);
    std::vector<unsigned char> boldTtf = readFile(kUiBoldFontPath);
    if (regularTtf.empty() && (trueType_ || bakedScale_ == 0.0f))
        log::get().warn(
            "UI font '{}' is missing (install fonts-dejavu-core); texts use ImGui's small built-in font",
            kUiFontPath);
    trueType_ = !regularTtf.empty();
    std::vector<unsigned char>& boldFace = boldTtf.empty() ? regularTtf : boldTtf;
    if (!trueType_) {
        ImFont* f = io.Fonts->AddFontDefault();
        regular_.fill(f);
        bold_.fill(f);
    } else {
        for (size_t i = 0; i < kBakedSizes.size(); ++i) {
            const float px = std::clamp(kBakedSizes[i] * scale, 8.0f, 160.0f);
            ImFontConfig cfg;
            // Sideways oversampling keeps small letters crisp; large ones have pixels enough.
            cfg.OversampleH = px < 20.0f ? 2 : 1;
            cfg.OversampleV = 1;
            regular_[i] = addSharedFont(*io.Fonts, regularTtf, px, cfg, glyphRanges());
            bold_[i] = addSharedFont(*io.Fonts, boldFace, px, cfg, boldGlyphRanges());
        }
    }
    uploadAtlas();
    // The glyphs are built: the atlas forgets the file bytes that go with this function.
    io.Fonts->ClearInputData();
    bakedScale_ = scale;
}

// The atlas goes to the GPU once, one byte a texel (the shader reads it as white with that alpha),
// and the CPU copies go: the glyph tables that layout needs stay.
void UiPainter::uploadAtlas() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (!fontTexture_) glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture_)));
    atlas.ClearTexData();
    atlasSize_ = {width, height};
    log::get().debug("UI fonts: atlas of {}x{} texels", width, height);
}

ImFont* UiPainter::fontFor(float pixelSize, bool bold) const {
    const auto& set = bold ? bold_ : regular_;
    // The smallest baked size at least as large: scaling glyphs down stays crisp, up goes blurry.
    for (ImFont* f : set)
        if (f && f->FontSize >= pixelSize) return f;
    return set.back();
}

bool UiPainter::hasGlyph(char32_t c, bool bold) const {
    const ImFont* f = fontFor(kBakedSizes.front(), bold);
    return f && f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

void UiPainter::processEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void UiPainter::beginFrame(glm::vec2 windowSize) {
    scaler_ = CanvasScale::forWindow(windowSize);
    const float wanted = quantise(scaler_.scale);
    if (wanted != bakedScale_) bakeFonts(wanted);  // fonts may only change outside a frame
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    frameOpen_ = true;
}

void UiPainter::draw(const std::vector<UIDrawItem>& items) {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    for (const UIDrawItem& item : items) {
        if (item.kind == UIDrawItem::Kind::Image) {
            drawImage(list, item);
        } else {
            const auto* text = dynamic_cast<const Text*>(item.graphic);
            glm::vec4 colour = item.colour;
            if (item.pressed) colour = glm::vec4(glm::vec3(colour) * kPressedTint, colour.a);
            drawText(list, item, item.text, colour, text && text->bold);
        }
    }
}

void UiPainter::drawImage(ImDrawList& list, const UIDrawItem& item) {
    glm::vec4 colour = item.colour;
    if (item.pressed) colour = glm::vec4(glm::vec3(colour) * kPressedTint, colour.a);
    const glm::vec2 min = scaler_.toWindow({item.rect.x, item.rect.y});
    const glm::vec2 size = glm::vec2(item.rect.width, item.rect.height) * scaler_.scale;
    const float fill = std::clamp(item.fill, 0.0f, 1.0f);
    if (fill > 0.0f && colour.a > 0.0f)
        list.AddRectFilled(toIm(min), toIm(min + glm::vec2(size.x * fill, size.y)), toImColour(colour));
    if (!item.text.empty() && colour.a > 0.0f) {
        // A sprite's glyph reads on its own colour: dark on light, light on dark.
        float luminance = glm::dot(glm::vec3(colour), glm::vec3(0.299f, 0.587f, 0.114f));
        glm::vec4 ink =
            luminance > 0.55f ? glm::vec4(0.1f, 0.1f, 0.1f, colour.a) : glm::vec4(1, 1, 1, colour.a);
        UIDrawItem glyph = item;
        glyph.alignment = TextAlign::MiddleCenter;
        drawText(list, glyph, item.text, ink, false);
    }
    if (item.focused)
        list.AddRect(toIm(min - glm::vec2(2.0f)), toIm(min + size + glm::vec2(2.0f)),
                     toImColour(kFocusOutline), 0.0f, 0, std::max(2.0f, 3.0f * scaler_.scale));
}

void UiPainter::drawText(ImDrawList& list, const UIDrawItem& item, const std::string& text, glm::vec4 colour,
                         bool bold) {
    if (text.empty() || colour.a <= 0.0f) return;
    const float px = std::max(1.0f, item.fontSize * scaler_.scale);
    ImFont* font = fontFor(px, bold);
    const glm::vec2 min = scaler_.toWindow({item.rect.x, item.rect.y});
    const glm::vec2 size = glm::vec2(item.rect.width, item.rect.height) * scaler_.scale;
    const float scale = px / font->FontSize;

    // Lines: explicit breaks, then word wrap at the rect's width, each line aligned on its own.
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };
    std::vector<Line> lines;
    const char* s = text.data();
    const char* end = text.data() + text.size();
    for (;;) {
        const char* nl = std::find(s, end, '\n');
        const char* p = s;
        do {
            const char* wrap = size.x > 0.0f ? font->CalcWordWrapPositionA(scale, p, nl, size.x) : nl;
            if (wrap == p && p < nl) {  // a word wider than the rect still advances, a whole letter at a time
                do ++wrap;
                while (wrap < nl && (static_cast<unsigned char>(*wrap) & 0xC0) == 0x80);
            }
            float w = font->CalcTextSizeA(px, FLT_MAX, 0.0f, p, wrap).x;
            lines.push_back({p, wrap, w});
            p = wrap;
            while (p < nl && *p == ' ') ++p;
        } while (p < nl);
        if (nl == end) break;
        s = nl + 1;
    }
    const float lineHeight = px;
    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    const int a = static_cast<int>(item.alignment);
    const int column = a % 3, row = a / 3;  // left/centre/right, upper/middle/lower
    float y = min.y + (row == 0 ? 0.0f : row == 1 ? (size.y - blockHeight) * 0.5f : size.y - blockHeight);
    const ImU32 col = toImColour(colour);
    for (const Line& line : lines) {
        float x = min.x + (column == 0   ? 0.0f
                           : column == 1 ? (size.x - line.width) * 0.5f
                                         : size.x - line.width);
        list.AddText(font, px, ImVec2(std::round(x), std::round(y)), col, line.begin, line.end);
        y += lineHeight;
    }
}

void UiPainter::endFrame() {
    if (!frameOpen_) return;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    frameOpen_ = false;
}

}  // namespace mb
