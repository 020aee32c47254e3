/*
 * Checks that a drawn frame survives the trip into a PNG file and back, and that the folder and
 * file name for a screenshot are chosen as expected. The upright test draws with GlRenderer,
 * writes the grabbed pixels with writePng and decodes them again with stb_image, so both ends of
 * the path are covered. The other tests need no window: they give writePng input it must refuse,
 * or point the environment at a temporary home and ask picturesDirectory and screenshotPath for
 * their answers.
 */
#include "app/desktop/Screenshot.h"

#include "GlTestWindow.h"
#include "app/desktop/GlRenderer.h"

#include <stb_image.h>

#include <filesystem>

namespace mb {
namespace {

using test::NearColour;

class ScreenshotTest : public test::GlWindowTest {
  protected:
    std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) / "mb_screenshot_test";
    void SetUp() override {
        GlWindowTest::SetUp();
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
};

// The top-left of the file must be the top-left of the window: the sky above, the ground below.
TEST_F(ScreenshotTest, PngKeepsTheWindowUprightAndItsColours) {
    RenderFrame f;
    f.fog.enabled = false;
    f.sky.top = f.sky.horizon = {0, 0, 1};
    f.main.camera.position = {0, 1, 0};
    f.light = {{0, -1, 0}, {1, 1, 1}, 0.0f, {1, 1, 1}};
    DrawItem ground;
    ground.shape = PrimitiveShape::Plane;
    ground.model = glm::mat4(1.0f);
    // Only x and z are stretched, so the ground reaches far out while its height stays unscaled
    // below the camera at y = 1.
    ground.model[0][0] = ground.model[2][2] = 1000.0f;
    ground.colour = {0, 1, 0, 1};
    f.items.push_back(ground);
    GlRenderer renderer;
    renderer.draw(f, size().x, size().y);
    std::string path = (dir_ / "shot.png").string();
    ASSERT_TRUE(writePng(path, grab()));

    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds, which is why the copy
    // below can count on w * h * 3 bytes; n receives the file's own channel count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(data, nullptr);
    RgbImage loaded{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 3)};
    stbi_image_free(data);
    EXPECT_EQ(w, size().x);
    EXPECT_EQ(h, size().y);
    // Five rows in from the top and bottom edges; an image written upside down would swap the blue
    // and the green.
    EXPECT_THAT(test::pixelAt(loaded, w / 2, 5), NearColour(glm::ivec3(0, 0, 255), 2));
    EXPECT_THAT(test::pixelAt(loaded, w / 2, h - 5), NearColour(glm::ivec3(0, 255, 0), 2));
}

TEST(Screenshot, UnwritablePathOrEmptyImageIsAnErrorNotACrash) {
    // 2 * 2 * 3 = 12 bytes, a complete image, so only the path can make this write fail.
    RgbImage image{2, 2, std::vector<uint8_t>(12, 128)};
    EXPECT_FALSE(writePng("/nonexistent-folder/for/sure/shot.png", image));
    EXPECT_FALSE(writePng(::testing::TempDir() + "/empty.png", RgbImage{}));
    // A 4 x 4 image needs 48 bytes and this one holds 10, so writePng must compare the buffer with
    // the stated size.
    RgbImage truncated{4, 4, std::vector<uint8_t>(10, 0)};
    EXPECT_FALSE(writePng(::testing::TempDir() + "/short.png", truncated));
}

}  // namespace
}  // namespace mb

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace mb {
namespace {

// Sets an environment variable for the test's lifetime, putting back what was there.
class ScopedEnv {
  public:
    // The old value is copied into a string before the variable changes, because setenv and
    // unsetenv may invalidate what getenv returned. A nullopt value removes the variable for the
    // lifetime of the object.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PicturesFolder, FollowsTheUsersFoldersFileThenTheUsualPlace) {
    mbtest::TempDir home;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv pictures("XDG_PICTURES_DIR", std::nullopt);
    EXPECT_EQ(picturesDirectory(), home / "Pictures") << "no user-dirs.dirs";

    std::filesystem::create_directories(home / ".config");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // picturesDirectory reads it.
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(picturesDirectory(), home / "Bilder");

    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
    EXPECT_EQ(picturesDirectory(), home / "Pictures") << "a folder set to the home itself means none";

    // The variable wins over the file, which still has its own entry. Being destroyed before
    // `pictures`, this object unsets the variable first, and `pictures` then restores the value
    // from before the test.
    ScopedEnv set("XDG_PICTURES_DIR", "/srv/shots");
    EXPECT_EQ(picturesDirectory(), std::filesystem::path("/srv/shots"));
}

TEST(PicturesFolder, AScreenshotNeverReplacesAnEarlierOne) {
    mbtest::TempDir dir;
    const std::filesystem::path first = screenshotPath(dir.path());
    EXPECT_EQ(first.parent_path(), dir.path());
    EXPECT_EQ(first.extension(), ".png");
    // Creating the file is what takes the first name; screenshotPath only picks a path, as the
    // last check confirms for the second.
    std::ofstream(first) << "x";
    const std::filesystem::path second = screenshotPath(dir.path());
    EXPECT_NE(second, first);
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
}  // namespace mb
