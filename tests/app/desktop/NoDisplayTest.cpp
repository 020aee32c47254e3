// The real program, started the way a player without a display would start it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

ProgramRun runProgram(const std::string& args) {
    ProgramRun r;
    FILE* p = popen(args.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(NoDisplay, ProgramSaysSoInOneLineAndExitsOne) {
    const std::filesystem::path data = std::filesystem::path(::testing::TempDir()) / "mb_no_display_data";
    std::filesystem::create_directories(data);
    ProgramRun r = runProgram("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" MB_METROBRAWL_BINARY
                              "' --data-dir '" +
                              data.string() + "' --frames 5 2>&1");
    std::filesystem::remove_all(data);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const auto at = r.output.find("no display: set DISPLAY or run with --headless");
    ASSERT_NE(at, std::string::npos) << r.output;
    // One line for the player: the program logged no other error first (the sound library may still
    // mutter about the missing sound card; that is not ours to word).
    EXPECT_EQ(r.output.find("[error]"), r.output.rfind("[error]")) << r.output;
    EXPECT_EQ(r.output.find("no display"), r.output.rfind("no display")) << r.output;
}

}  // namespace
