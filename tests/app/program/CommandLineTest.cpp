// The program's command line as a player or a script meets it: what runs, what is refused, and the
// exit code each gives (0 done, 1 runtime failure with one message, 2 bad arguments with the usage).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// `env` goes before the program, e.g. "MB_ASSET_DIR=/x".
ProgramRun run(const std::string& args, const std::string& env = "") {
    ProgramRun r;
    const std::string command = env + " '" MB_METROBRAWL_BINARY "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(data_); }
    void TearDown() override { std::filesystem::remove_all(data_); }
    std::string dataArg() const { return "--data-dir '" + data_.string() + "'"; }
    std::filesystem::path data_ =
        std::filesystem::path(::testing::TempDir()) /
        (std::string("mb_cli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(CommandLine, HeadlessRunsTheDemoSceneForAThousandFramesAndTheGameFromPositionZero) {
    ProgramRun demo = run("--headless --frames 1000 --scene Demo " + dataArg());
    EXPECT_EQ(demo.exitCode, 0) << demo.output;
    EXPECT_NE(demo.output.find("headless run done: 1000 frames"), std::string::npos) << demo.output;

    ProgramRun game = run("--headless --frames 120 --level 3 " + dataArg());
    EXPECT_EQ(game.exitCode, 0) << game.output;
    EXPECT_TRUE(std::filesystem::exists(data_ / "prefs.sqlite")) << "the store lives in --data-dir";
}

TEST_F(CommandLine, BadArgumentsPrintTheUsageAndExitTwo) {
    for (const char* args : {"--no-such-flag", "--frames 0", "--level 11", "--log-level loud", "--frames ten",
                             "--screenshot out.png"}) {
        ProgramRun r = run(std::string("--headless ") + args + " " + dataArg());
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("Usage:"), std::string::npos) << args;
    }
    ProgramRun unknownScene = run("--headless --frames 1 --scene Nowhere " + dataArg());
    EXPECT_EQ(unknownScene.exitCode, 2) << unknownScene.output;
    EXPECT_NE(unknownScene.output.find("no scene named 'Nowhere'"), std::string::npos) << unknownScene.output;
}

TEST_F(CommandLine, ADataDirectoryThatCannotBeMadeIsOneClearMessageAndExitOne) {
    const std::filesystem::path file = data_ / "a-file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ProgramRun r = run("--headless --frames 1 --data-dir '" + (file / "saves").string() + "'");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find((file / "saves").string()), std::string::npos) << "the message names the path";
}

TEST_F(CommandLine, ABadLevelsFileStopsStartUpWithOneMessageNamingIt) {
    const std::filesystem::path assets = data_ / "assets";
    std::filesystem::create_directories(assets);
    FILE* f = std::fopen((assets / "levels.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{ not json", f);
    std::fclose(f);
    ProgramRun r = run("--headless --frames 1 " + dataArg(), "MB_ASSET_DIR='" + assets.string() + "'");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find((assets / "levels.json").string()), std::string::npos) << r.output;
}

}  // namespace

namespace {

// A recorded run plays back to the same end; a changed recording names the frame where the runs parted,
// and a replay leaves the player's saved progress alone.
TEST_F(CommandLine, ARecordedRunReplaysToTheSameEndAndAChangedOneSaysWhereItParted) {
    const std::string file = (data_ / "run.replay").string();
    ProgramRun rec = run("--headless --scene GamePlay --level 0 --autoplay --frames 600 --log-level warn --record '" +
                         file + "' " + dataArg());
    ASSERT_EQ(rec.exitCode, 0) << rec.output;
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto storeTime = std::filesystem::last_write_time(data_ / "prefs.sqlite");

    ProgramRun same = run("--headless --replay '" + file + "' " + dataArg());
    EXPECT_EQ(same.exitCode, 0) << same.output;
    EXPECT_NE(same.output.find("600 frames, the same state hash"), std::string::npos) << same.output;
    EXPECT_EQ(std::filesystem::last_write_time(data_ / "prefs.sqlite"), storeTime) << "the store is not touched";

    // The checkpoint at frame 300 claims another state.
    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("hash 300 ");
    ASSERT_NE(at, std::string::npos);
    char& digit = text[at + 9];
    digit = digit == '0' ? '1' : '0';
    std::ofstream(file, std::ios::trunc) << text;
    ProgramRun parted = run("--headless --replay '" + file + "' " + dataArg());
    EXPECT_EQ(parted.exitCode, 1) << parted.output;
    EXPECT_NE(parted.output.find("parted by frame 300"), std::string::npos) << parted.output;

    ProgramRun mixed = run("--headless --replay '" + file + "' --level 2 " + dataArg());
    EXPECT_EQ(mixed.exitCode, 2) << "a replay says where it starts";
    ProgramRun missing = run("--headless --replay '" + (data_ / "nothing.replay").string() + "' " + dataArg());
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot be opened"), std::string::npos) << missing.output;
}

}  // namespace
