/*
 * Runs whole desktop frames in a real window and checks the pixels, button counts and exit codes
 * that come out. There are two paths: runDesktop takes options and an engine, renders a few frames
 * and leaves a PNG to read back, while the click tests keep one host open, push SDL events and
 * call frame() to have them handled. An input event takes effect only inside frame(), so checks
 * come after a frame. The quit request and SDL's queue outlive a host, which is why the fixture
 * clears the request before and after a test.
 */
#include "app/desktop/DesktopHost.h"

#include "GlTestWindow.h"
#include "UiFixture.h"
#include "app/DemoScene.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/UiPainter.h"
#include "engine/device/Device.h"

#include <SDL.h>
#include <stb_image.h>

#include <filesystem>
#include <string>

#include <cstdlib>
#include <unistd.h>
#include <set>

namespace mb {
namespace {

using test::ButtonCounts;

// Asks stb for three channels whatever the file holds, so n, the file's own channel count, goes
// unused. A file that cannot be read gives a default image, which the callers' size checks then
// catch.
RgbImage loadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!data) return {};
    // The pixels are copied before stb's buffer is freed. A 1280x720 picture takes 1280 * 720 * 3
    // = 2764800 bytes.
    RgbImage image{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 3)};
    stbi_image_free(data);
    return image;
}

class DesktopHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from SetUp before the folder is made. TearDown still runs then, and
        // remove_all on a missing folder is no error.
        if (!test::haveDisplay()) GTEST_SKIP() << "DISPLAY is not set; run under xvfb-run";
        std::filesystem::create_directories(dir_);
        // A request left over from an earlier test in this process would make the first frame()
        // return false.
        Device::clearQuitRequest();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Device::clearQuitRequest();
    }
    // One folder per test and process: CTest runs the tests of this fixture side by side (and other
    // checkouts on the machine run them too), and one's TearDown must not remove the folder another
    // is writing its screenshot into.
    std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) /
                                 (std::string("mb_desktop_host_test_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                  std::to_string(getpid()));
};

// The program's demo scene through the whole windowed path: engine frames, 3D, UI text, PNG.
TEST_F(DesktopHostTest, DemoSceneScreenshotShowsTheSceneAndTheLabelWhereItIs) {
    Engine engine;
    engine.addScene(kDemoSceneName, buildDemoScene);
    ASSERT_TRUE(engine.loadSceneNow(kDemoSceneName));
    AppOptions options;
    options.screenshot = (dir_ / "demo.png").string();
    options.frames = 3;
    ASSERT_EQ(runDesktop(options, engine), 0);
    EXPECT_EQ(engine.time().frameCount, 3u);

    RgbImage shot = loadPng(*options.screenshot);
    ASSERT_EQ(shot.width, options.width);
    ASSERT_EQ(shot.height, options.height);
    std::set<uint32_t> colours;
    // Packs each pixel into one 24-bit key, so (255, 128, 0) becomes 0xFF8000 and the set counts
    // distinct colours.
    for (size_t i = 0; i < shot.pixels.size(); i += 3)
        colours.insert(shot.pixels[i] << 16 | shot.pixels[i + 1] << 8 | shot.pixels[i + 2]);
    EXPECT_GT(colours.size(), 50u) << "sky, ground, lit and shaded faces and text should all show";

    // The window is the canvas' size, so canvas rects are pixel rects.
    SceneObject* title = nullptr;
    // The engine still holds the loaded scene after runDesktop returns, so the title can be looked
    // up and its rect compared with the finished picture.
    engine.forEachObject([&](SceneObject& o) {
        if (o.name == "Title") title = &o;
    });
    ASSERT_NE(title, nullptr);
    const Rect label = title->component<UiRect>()->rect();
    const glm::ivec3 labelColour = test::toBytes(glm::vec3(kDemoLabelColour));
    auto countLabelPixels = [&](Rect r) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                // Each channel may be off by 12, so a channel of 200 accepts 188 to 212. Letter
                // edges blended further into the background are not counted.
                glm::ivec3 d = glm::abs(test::pixelAt(shot, x, y) - labelColour);
                if (d.x <= 12 && d.y <= 12 && d.z <= 12) ++n;
            }
        return n;
    };
    EXPECT_GT(countLabelPixels(label), 1500) << "the label's letters in its colour";
    Rect below = label;
    below.y += 200;  // the same size of sky and city under it: no label colour there
    EXPECT_LT(countLabelPixels(below), 10);
}

// Clicks go through SDL's event queue into the host exactly as the window system delivers them.
class HostClickTest : public DesktopHostTest {
  protected:
    // The skip in the base SetUp leaves only that function, so it has to be checked again here
    // before a window is opened.
    void SetUp() override {
        DesktopHostTest::SetUp();
        if (IsSkipped()) return;
        host_ = DesktopHost::open(AppOptions{}, *scene_.engine);
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override {
        // The host runs on the engine that scene_ owns, so it goes first. Declaring host_ after
        // scene_ gives the same order on destruction.
        host_.reset();
        DesktopHostTest::TearDown();
    }
    // Stamps the event with this window's id. A failed assert here leaves only the helper and the
    // test body carries on, though the test is marked failed.
    void push(SDL_Event e) {
        e.button.windowID = SDL_GetWindowID(host_->window().sdl());
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Positions are cut to whole window pixels, which does no harm at a button's centre.
    void mouse(bool down, glm::vec2 at) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(at.x);
        e.button.y = static_cast<Sint32>(at.y);
        push(e);
    }
    // Layout rects are in canvas units but SDL mouse events are in window coordinates, so the
    // centre is converted.
    glm::vec2 onScreen(const Button* b) { return host_->canvasToWindow(test::UiScene::rectOf(b).center()); }

    test::UiScene scene_;
    std::unique_ptr<DesktopHost> host_;
};

TEST_F(HostClickTest, ClickAtAButtonsScreenPositionFiresItsHandlers) {
    const glm::vec2 at = onScreen(scene_.playButton);
    mouse(true, at);
    ASSERT_TRUE(host_->frame());
    // The press alone raises just the first count; the release below adds the other two.
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 0, 0}));
    EXPECT_TRUE(scene_.playButton->pressed());
    mouse(false, at);
    ASSERT_TRUE(host_->frame());
    EXPECT_EQ(scene_.play, (ButtonCounts{1, 1, 1}));
    EXPECT_EQ(scene_.quit, ButtonCounts{});
}

TEST_F(HostClickTest, AWindowOfAnotherShapeStillHitsTheButtonWhereItIsDrawn) {
    // A window narrower than 16:9 makes the canvas taller; the drawn button moves with the scale.
    SDL_SetWindowSize(host_->window().sdl(), 960, 720);
    // The window system may apply a resize late, so frames are run until the new size is seen,
    // with at most 20 * 10 = 200 ms of sleeping. The assert after the loop catches a size that
    // never came.
    for (int i = 0; i < 20 && host_->window().windowSize() != glm::ivec2(960, 720); ++i) {
        ASSERT_TRUE(host_->frame());
        SDL_Delay(10);
    }
    ASSERT_EQ(host_->window().windowSize(), glm::ivec2(960, 720));
    // One full frame at the new size before button positions are read.
    ASSERT_TRUE(host_->frame());
    const glm::vec2 at = onScreen(scene_.quitButton);
    // If both positions were equal, the last click below could not tell a scaled hit test from an
    // unscaled one.
    EXPECT_NE(at, test::UiScene::rectOf(scene_.quitButton).center());
    mouse(true, at);
    // Press and release are queued together, so a single frame has to handle both, in order, to
    // reach {1, 1, 1}.
    mouse(false, at);
    ASSERT_TRUE(host_->frame());
    EXPECT_EQ(scene_.quit, (ButtonCounts{1, 1, 1}));
    // Where the button would be at the reference scale is now empty canvas.
    mouse(true, test::UiScene::rectOf(scene_.quitButton).center());
    ASSERT_TRUE(host_->frame());
    // Still 1 from the earlier click, so this press missed the button.
    EXPECT_EQ(scene_.quit.down, 1);
}

// Four markers anchored to the canvas's corners over a stretched backdrop: at every window shape
// the screenshot shows each marker in its own corner of the window and the backdrop to every edge.
TEST_F(DesktopHostTest, CornerAnchorsAndStretchedPanelsFollowTheWindowAtEveryShape) {
    const glm::vec4 back{0.3f, 0.3f, 0.3f, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1},
        yellow{1, 1, 0, 1};
    Engine engine;
    engine.addScene("corners", [&](Scene& scene) {
        SceneObject* canvas = scene.createObject("Canvas");
        canvas->add<Canvas>();
        SceneObject* dim = scene.createObject("Back", &canvas->transform());
        dim->add<UiRect>()->stretch();
        dim->add<Image>()->color = back;
        auto corner = [&](const char* name, glm::vec2 anchor, glm::vec4 colour) {
            SceneObject* o = scene.createObject(name, &canvas->transform());
            // The anchor is passed again as the last argument so that a marker lies inside its
            // corner: with {1, 1} its own bottom-right corner sits on the canvas's.
            o->add<UiRect>()->setAnchored(anchor, {0, 0}, {60, 60}, anchor);
            o->add<Image>()->color = colour;
        };
        corner("TopLeft", {0, 0}, red);
        corner("TopRight", {1, 0}, green);
        corner("BottomLeft", {0, 1}, blue);
        corner("BottomRight", {1, 1}, yellow);
    });
    ASSERT_TRUE(engine.loadSceneNow("corners"));
    // The shapes are 16:9, a narrower 1.25 and a wider 2.29. One engine and one loaded scene serve
    // all three runs.
    for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(1000, 800), glm::ivec2(1600, 700)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        AppOptions options;
        options.width = size.x;
        options.height = size.y;
        options.frames = 2;
        options.screenshot = (dir_ / "corners.png").string();
        ASSERT_EQ(runDesktop(options, engine), 0);
        const RgbImage shot = loadPng(*options.screenshot);
        // The runs share one file name, so this also catches a picture left by the previous shape.
        ASSERT_EQ(glm::ivec2(shot.width, shot.height), size);
        // These are the last column and row, not the size: 1280x720 gives 1279 and 719.
        const int w = size.x - 1, h = size.y - 1;
        auto at = [&](int x, int y) { return test::pixelAt(shot, x, y); };
        using test::NearColour;
        using test::toBytes;
        EXPECT_THAT(at(2, 2), NearColour(toBytes(glm::vec3(red)), 2));
        EXPECT_THAT(at(w - 2, 2), NearColour(toBytes(glm::vec3(green)), 2));
        EXPECT_THAT(at(2, h - 2), NearColour(toBytes(glm::vec3(blue)), 2));
        EXPECT_THAT(at(w - 2, h - 2), NearColour(toBytes(glm::vec3(yellow)), 2));
        // Midpoints of the four sides, well clear of the 60-unit markers. At 1280x720 they are
        // (640, 1), (640, 718), (1, 360) and (1278, 360).
        for (glm::ivec2 edge : {glm::ivec2(size.x / 2, 1), glm::ivec2(size.x / 2, h - 1), glm::ivec2(1, size.y / 2),
                                glm::ivec2(w - 1, size.y / 2)})
            EXPECT_THAT(at(edge.x, edge.y), NearColour(toBytes(glm::vec3(back)), 2))
                << "the backdrop reaches " << edge.x << "," << edge.y;
    }
}

TEST_F(HostClickTest, ButtonsAreDrawnReleasedPressedAndFocused) {
    const Rect r = test::UiScene::rectOf(scene_.playButton);
    const glm::vec2 at = onScreen(scene_.playButton);
    const glm::vec3 colour(0.2f, 0.3f, 0.8f);  // the fixture's button image
    // The capture must be requested before the frame it is to record. This lambda returns a value,
    // so it uses EXPECT_TRUE; ASSERT_TRUE needs a void function.
    auto drawnAt = [&](glm::vec2 p) {
        host_->captureNextFrame();
        EXPECT_TRUE(host_->frame());
        return test::pixelAt(host_->lastCapture(), static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_THAT(drawnAt(at), test::NearColour(test::toBytes(colour), 2));
    mouse(true, at);
    EXPECT_THAT(drawnAt(at), test::NearColour(test::toBytes(colour * kPressedTint), 2));
    mouse(false, at);
    EXPECT_THAT(drawnAt(at), test::NearColour(test::toBytes(colour), 2));
    // Gamepad focus draws an outline just outside the rect.
    scene_.ui().moveFocus(1);
    // The outline is looked for beside this button, so the check means nothing if the focus went
    // elsewhere.
    ASSERT_EQ(scene_.ui().focused(), scene_.playButton);
    // One canvas unit left of the button at mid height, where its own image no longer covers the
    // pixel.
    const glm::vec2 edge = host_->canvasToWindow({r.x - 1.0f, r.center().y});
    EXPECT_THAT(drawnAt(edge), test::NearColour(test::toBytes(glm::vec3(kFocusOutline)), 2));
}

TEST_F(HostClickTest, ClosingTheWindowOrTheGamesQuitEndsTheLoopWithZero) {
    ASSERT_TRUE(host_->frame());
    Device::quit();
    EXPECT_FALSE(host_->frame());
    EXPECT_EQ(host_->exitCode(), 0);
    // The request stays set until cleared. Without this the next frame() would return false anyway
    // and the SDL_QUIT check would prove nothing.
    Device::clearQuitRequest();

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Pushed directly because push() writes a window id into the button fields, which a quit event
    // does not have.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(host_->frame());
    EXPECT_EQ(host_->exitCode(), 0);
}

// F12 writes the frame into the pictures folder (XDG) and a notice says where; F2 shows the frame
// figures in the corner and hides them again.
TEST_F(HostClickTest, F12SavesAScreenshotInThePicturesFolderAndF2ShowsTheFrameFigures) {
    // SetUp creates only dir_, so saving the screenshot has to create this subfolder. TearDown
    // removes it along with dir_.
    const std::filesystem::path pictures = dir_ / "Pictures";
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    // Only the scancode is filled in, so the host has to recognise the key by that. No key-up is
    // sent, and a press alone is enough.
    auto key = [&](SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.state = SDL_PRESSED;
        e.key.windowID = SDL_GetWindowID(host_->window().sdl());
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    key(SDL_SCANCODE_F12);
    ASSERT_TRUE(host_->frame());
    // Unset before the checks on the result, so that a failed assert there cannot leave the
    // variable set for later tests in the process.
    unsetenv("XDG_PICTURES_DIR");
    const std::filesystem::path shot = host_->lastScreenshot();
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.parent_path(), pictures);
    const RgbImage image = loadPng(shot.string());
    // The picture has the drawable's size in pixels, which on high-density displays can differ
    // from the window size.
    EXPECT_EQ(image.width, host_->window().drawableSize().x);
    const glm::vec2 at = onScreen(scene_.playButton);
    EXPECT_THAT(test::pixelAt(image, static_cast<int>(at.x), static_cast<int>(at.y)),
                test::NearColour(test::toBytes(glm::vec3(0.2f, 0.3f, 0.8f)), 2))
        << "the picture is the frame";
    const std::vector<std::string> notices = scene_.ui().notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(shot.string()), std::string::npos) << notices[0];

    key(SDL_SCANCODE_F2);
    ASSERT_TRUE(host_->frame());
    EXPECT_TRUE(host_->statsShown());
    // The figures need not be there on the first frame, so up to 60 frames are run, with at most
    // 60 * 15 = 900 ms of sleeping.
    for (int i = 0; i < 60 && scene_.ui().statusLine.find("fps") == std::string::npos; ++i) {
        ASSERT_TRUE(host_->frame());
        SDL_Delay(15);
    }
    EXPECT_NE(scene_.ui().statusLine.find("fps"), std::string::npos) << scene_.ui().statusLine;
    EXPECT_NE(scene_.ui().statusLine.find("ms"), std::string::npos);
    key(SDL_SCANCODE_F2);
    ASSERT_TRUE(host_->frame());
    EXPECT_TRUE(scene_.ui().statusLine.empty());
}

// The parent folder does not exist, so the PNG cannot be written, and the failure has to come back
// as the return value.
TEST_F(DesktopHostTest, ScreenshotThatCannotBeWrittenIsExitCodeOne) {
    test::UiScene scene;
    AppOptions options;
    options.screenshot = "/nonexistent-folder/shot.png";
    EXPECT_EQ(runDesktop(options, *scene.engine), 1);
}

}  // namespace
}  // namespace mb
