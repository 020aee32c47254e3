/*
 * Draws UI items with UiPainter in a real GL window and measures the pixels that come out. Each
 * drawing test fills in UIDrawItems, paint() renders them on black and returns the grabbed image,
 * and find() reduces it to the bounding box of one colour. Items therefore use strong colours that
 * stand out from the background, and the checks compare box edges, sizes and pixel counts with the
 * item's rect. The font tests also ask the painter directly which glyphs and scale it has baked.
 */
#include "app/desktop/UiPainter.h"

#include "GlTestWindow.h"

#include <epoxy/gl.h>

namespace mb {
namespace {

using test::pixelAt;

// Where pixels of one colour are in an image: their bounding box, in window pixels.
struct Box {
    // The limits start inside out, so the first matching pixel sets all four. With no match the
    // edges mean nothing and width() is negative, so check count before using them.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    // Both edges are inclusive: columns 100 to 299 make a width of 200.
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The tolerance applies to each channel by itself. The default of 40 lets yellow text match from
// 215 up in red and green and up to 40 in blue, which takes in some of the softened glyph edges;
// flat rectangles are searched with 2.
Box find(const RgbImage& img, glm::ivec3 colour, int tolerance = 40) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            glm::ivec3 d = glm::abs(pixelAt(img, x, y) - colour);
            if (d.x > tolerance || d.y > tolerance || d.z > tolerance) continue;
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x),
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

class UiPainterTest : public test::GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before window_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        painter_ = std::make_unique<UiPainter>(window_->sdl(), window_->glContext());
    }
    // windowSize is only what the painter is told to lay out for; the viewport and the real window
    // keep their size, so frames for different sizes can be compared pixel by pixel.
    RgbImage paint(const std::vector<UIDrawItem>& items, glm::vec2 windowSize = {1280, 720}) {
        glViewport(0, 0, size().x, size().y);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        painter_->beginFrame(windowSize);
        painter_->draw(items);
        painter_->endFrame();
        return grab();
    }
    static UIDrawItem text(const char* s, Rect r, TextAlign a, float fontSize = 40) {
        UIDrawItem t;
        t.kind = UIDrawItem::Kind::Text;
        t.text = s;
        t.rect = r;
        t.alignment = a;
        t.fontSize = fontSize;
        t.colour = {1, 1, 0, 1};
        return t;
    }
    std::unique_ptr<UiPainter> painter_;
};

TEST_F(UiPainterTest, UsesTheDejaVuFont) {
    EXPECT_TRUE(painter_->hasTrueTypeFont()) << kUiFontPath;
}

TEST_F(UiPainterTest, TextSitsWhereItsAlignmentPutsItInsideItsRect) {
    const Rect r{100, 100, 900, 400};
    struct Case {
        TextAlign anchor;
        int column, row;  // 0 = left/top third, 1 = middle, 2 = right/bottom
    };
    const Case cases[] = {{TextAlign::UpperLeft, 0, 0},   {TextAlign::UpperCenter, 1, 0},
                          {TextAlign::MiddleRight, 2, 1}, {TextAlign::MiddleCenter, 1, 1},
                          {TextAlign::LowerLeft, 0, 2},   {TextAlign::LowerRight, 2, 2}};
    for (const Case& c : cases) {
        Box b = find(paint({text("HELLO", r, c.anchor)}), {255, 255, 0});
        // Has to stop the test on an empty result, since the edges compared next would be
        // meaningless.
        ASSERT_GT(b.count, 100) << "anchor " << static_cast<int>(c.anchor);
        EXPECT_GE(b.x0, r.x - 1);
        EXPECT_LE(b.x1, r.x + r.width + 1);
        EXPECT_GE(b.y0, r.y - 1);
        EXPECT_LE(b.y1, r.y + r.height + 1);
        const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
        // The rect spans x from 100 to 1000, so each third is 300 wide: a text centred at 550
        // gives 450 / 300 = 1.5, cut to column 1. The cast also turns slightly negative values
        // into 0, so the edge checks above are what catch text left of the rect.
        EXPECT_EQ(static_cast<int>((cx - r.x) / (r.width / 3)), c.column)
            << "anchor " << static_cast<int>(c.anchor);
        EXPECT_EQ(static_cast<int>((cy - r.y) / (r.height / 3)), c.row)
            << "anchor " << static_cast<int>(c.anchor);
    }
}

TEST_F(UiPainterTest, LongTextWrapsInsideItsRect) {
    const Rect r{200, 200, 300, 300};
    Box b = find(paint({text("ONE TWO THREE FOUR FIVE SIX", r, TextAlign::UpperLeft, 36)}), {255, 255, 0});
    ASSERT_GT(b.count, 100);
    EXPECT_LE(b.x1, r.x + r.width + 1);
    EXPECT_GT(b.height(), 36 + 20) << "more than one line of capitals (about 26 px each)";
}

TEST_F(UiPainterTest, TextAndImagesScaleWithTheWindowsShorterSide) {
    UIDrawItem image;
    image.rect = {400, 300, 200, 100};
    image.colour = {0, 1, 1, 1};
    const std::vector<UIDrawItem> items{image,
                                        text("SCALE", {100, 100, 600, 100}, TextAlign::MiddleCenter, 60)};
    RgbImage full = paint(items);
    // Half the reference height (and a wider shape): everything at half size, from the same corner.
    RgbImage half = paint(items, {1000, 360});
    // The scaler describes the latest frame, here the one for 1000 x 360: 360 / 720 = 0.5, whereas
    // the width alone would give 1000 / 1280, about 0.78.
    EXPECT_GE(painter_->scaler().scale, 0.499f);
    EXPECT_LE(painter_->scaler().scale, 0.501f);
    Box imgFull = find(full, {0, 255, 255}, 2), imgHalf = find(half, {0, 255, 255}, 2);
    EXPECT_EQ(imgFull.width(), 200);
    EXPECT_EQ(imgHalf.width(), 100);
    EXPECT_EQ(imgHalf.height(), 50);
    EXPECT_EQ(imgHalf.x0, 200);  // 400 * 0.5: no bars at the sides
    Box textFull = find(full, {255, 255, 0}), textHalf = find(half, {255, 255, 0});
    EXPECT_NEAR(textHalf.height(), textFull.height() * 0.5, 3.0);
    EXPECT_NEAR(textHalf.width(), textFull.width() * 0.5, 6.0);
}

TEST_F(UiPainterTest, FilledImageDrawsItsFractionFromTheLeft) {
    // The fractions give bars 0, 100, 240 and 400 pixels wide. Zero must leave no pixel at all, so
    // that case ends before the box is measured.
    for (float fill : {0.0f, 0.25f, 0.6f, 1.0f}) {
        UIDrawItem bar;
        bar.rect = {100, 100, 400, 40};
        bar.colour = {1, 0, 0, 1};
        bar.fill = fill;
        Box b = find(paint({bar}), {255, 0, 0}, 2);
        if (fill == 0.0f) {
            EXPECT_EQ(b.count, 0);
            continue;
        }
        EXPECT_EQ(b.x0, 100);
        EXPECT_NEAR(b.width(), 400 * fill, 1.0) << "fill " << fill;
        EXPECT_EQ(b.height(), 40);
    }
}

TEST_F(UiPainterTest, SpriteGlyphIsDrawnOnItsImageInAContrastingInk) {
    UIDrawItem icon;
    icon.rect = {300, 300, 120, 120};
    icon.colour = {0.1f, 0.1f, 0.5f, 1};
    icon.text = "\xE2\x99\xAA";  // a musical note, from the symbol ranges baked in
    icon.fontSize = 72;
    // The icon's own blue is about (26, 26, 128), far below the 225 per channel this search needs,
    // so only the glyph's ink is counted.
    Box ink = find(paint({icon}), {255, 255, 255}, 30);
    EXPECT_GT(ink.count, 50);
    EXPECT_GE(ink.x0, 300);
    EXPECT_LE(ink.x1, 420);
}

// The symbols the front end writes in its captions and cards, in both faces: a missing one would be
// drawn as the missing-glyph sign.
// The same after the fonts are baked again for another window scale, from the font bytes the painter
// kept: texts in both faces still draw.
TEST_F(UiPainterTest, BothFacesHoldTheSymbolsTheScreensWrite) {
    if (!painter_->hasTrueTypeFont()) GTEST_SKIP() << "no TrueType font installed";
    // These sizes give scales of 1, 0.5 and 1.5. The glyph and scale checks come after paint(),
    // which tells the painter the new size.
    for (glm::vec2 window : {glm::vec2{1280, 720}, glm::vec2{640, 360}, glm::vec2{1920, 1080}}) {
        SCOPED_TRACE(::testing::Message() << "window " << window.x << "x" << window.y);
        for (bool bold : {false, true}) {
            UIDrawItem line = text("\u25C0 \u25A0\u25A1 $5 \u2014 \u2716 \u25B6", {100, 100, 1000, 120},
                                   TextAlign::MiddleLeft, 48);
            // The item holds only the address of this object, so it must live until paint() has
            // returned.
            Text face;  // the painter reads the face from the text's graphic
            face.bold = bold;
            line.graphic = &face;
            EXPECT_GT(find(paint({line}, window), {255, 255, 0}).count, 200) << "bold " << bold;
            // The pixel count above could also be reached with missing-glyph signs, so each symbol
            // is looked up by itself in the face being tested.
            for (char32_t c : {U'\u25C0', U'\u25B6', U'\u25A0', U'\u25A1', U'\u2716', U'$', U'\u2014'})
                EXPECT_TRUE(painter_->hasGlyph(c, bold)) << std::hex << int(c) << " bold " << bold;
        }
        EXPECT_FLOAT_EQ(painter_->bakedScale(), window.y / 720.0f);
        // Shows that hasGlyph can answer no; without this the lookups above would pass even if it
        // said yes to everything.
        EXPECT_FALSE(painter_->hasGlyph(U'\u4E00', true)) << "a glyph outside the baked ranges is not there";
    }
}

}  // namespace
}  // namespace mb
