#pragma once
// Reading the rendered frame back and saving it as a PNG (stb_image_write, compiled into libstb).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mb {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGB, top row first, as an image file stores it
};

// Reads the back buffer of the current GL context; call after drawing and before swapping, since
// the back buffer's contents are undefined once it has been presented.
RgbImage readBackBuffer(int width, int height);

// Writes the image; false (and a logged error naming the path) when the file cannot be written.
bool writePng(const std::string& path, const RgbImage& image);

// The user's pictures folder (XDG): $XDG_PICTURES_DIR, else the one user-dirs.dirs names, else
// ~/Pictures; empty without a home directory.
std::filesystem::path picturesDirectory();
// A new file for a screenshot taken now in `folder`: metrobrawl-YYYY-MM-DD-HHMMSS.png, with a
// number added when that name is taken.
std::filesystem::path screenshotPath(const std::filesystem::path& folder);

}  // namespace mb
