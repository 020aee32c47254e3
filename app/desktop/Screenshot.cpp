/*
 * Captures the GL back buffer as tightly packed RGB, encodes it as PNG and works out a folder and
 * an unused file name for it. The functions share no state: the image from readBackBuffer has
 * exactly the size writePng checks for, and the folder from picturesDirectory can go straight to
 * screenshotPath. Neither path function creates a directory, so a missing folder only shows up
 * when writePng fails.
 */
#include "app/desktop/Screenshot.h"

#include "engine/core/Log.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace mb {

RgbImage readBackBuffer(int width, int height) {
    RgbImage image;
    // The image returned here is still 0 by 0, which writePng rejects.
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // GL pads rows to 4 bytes by default: a 5-pixel row is 15 bytes but would be written as 16,
    // overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL's rows start at the bottom; files start at the top.
    image.pixels.resize(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return image;
}

bool writePng(const std::string& path, const RgbImage& image) {
    // The encoder gets only a bare pointer, so a pixel count that disagrees with the dimensions
    // must be caught here.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        log::get().error("screenshot: nothing to write to '{}' (empty frame)", path);
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(), image.width * 3)) {
        log::get().error("screenshot: cannot write '{}' (does its folder exist and is it writable?)", path);
        return false;
    }
    return true;
}

namespace {

// "$HOME/Pictures" as user-dirs.dirs writes it: only $HOME is expanded there.
std::filesystem::path expandHome(std::string value, const std::filesystem::path& home) {
    // Searching from position 0 only makes this a prefix test; 5 is the length of "$HOME", so the
    // slash after it is kept.
    if (value.rfind("$HOME", 0) == 0) return home.string() + value.substr(5);
    return value;
}

}  // namespace

std::filesystem::path picturesDirectory() {
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && env[0] == '/') return env;
    const char* homeEnv = std::getenv("HOME");
    if (!homeEnv || !*homeEnv) return {};
    const std::filesystem::path home = homeEnv;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path dirs =
        (config && config[0] == '/' ? std::filesystem::path(config) : home / ".config") / "user-dirs.dirs";
    // If the file cannot be opened, the first getline fails and the default below is used.
    std::ifstream in(dirs);
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos) break;
        std::filesystem::path p = expandHome(line.substr(key.size(), end - key.size()), home);
        // A pictures folder of "$HOME/" means the user turned it off: use the usual one.
        if (p.is_absolute() && p != home && p != home / "") return p;
        // The first complete entry decides, even when its value was rejected.
        break;
    }
    return home / "Pictures";
}

std::filesystem::path screenshotPath(const std::filesystem::path& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::filesystem::path p = folder / (std::string("metrobrawl-") + stamp + ".png");
    std::error_code ec;
    // With an error code, exists returns false on failure instead of throwing, which also ends the
    // loop. Taken names continue with "-2", then "-3".
    for (int n = 2; std::filesystem::exists(p, ec); ++n)
        p = folder / (std::string("metrobrawl-") + stamp + "-" + std::to_string(n) + ".png");
    return p;
}

}  // namespace mb
