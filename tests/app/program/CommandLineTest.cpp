// The program's command line as a player or a script meets it: what runs, what is refused, and the
// exit code each gives (0 done, 1 runtime failure with one message, 2 bad arguments with the usage).

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using mbtest::ProgramRun;

// `env` goes before the program, e.g. "MB_ASSET_DIR=/x". Without `ourBinary`, `args` starts with the
// program to run.
ProgramRun run(const std::string& args, const std::string& env = "", bool ourBinary = true) {
    return mbtest::runCommand(env + (ourBinary ? " '" MB_METROBRAWL_BINARY "' " : " ") + args);
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(data_); }
    void TearDown() override {
        std::filesystem::remove_all(data_);
        std::filesystem::remove_all(state());
    }
    std::string dataArg() const { return "--data-dir '" + data_.string() + "'"; }
    // The program's log files go into the test's own state folder, not the user's.
    ProgramRun game(const std::string& args, const std::string& env = "") {
        return run(args, "XDG_STATE_HOME='" + state().string() + "' " + env);
    }
    // Beside the data folder, not in it: a data folder holding other files gets a folder of its own.
    std::filesystem::path state() const { return data_.string() + "_state"; }
    std::filesystem::path logFile(const char* name = "metrobrawl.log") const { return state() / "metrobrawl" / name; }
    std::filesystem::path data_ =
        std::filesystem::path(::testing::TempDir()) /
        (std::string("mb_cli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
         std::to_string(getpid()));
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CommandLine, HeadlessRunsTheDemoSceneForAThousandFramesAndTheGameFromPositionZero) {
    ProgramRun demo = game("--headless --frames 1000 --scene Demo --log-level info " + dataArg());
    EXPECT_EQ(demo.exitCode, 0) << demo.output;
    EXPECT_NE(demo.output.find("headless run done: 1000 frames"), std::string::npos) << demo.output;

    ProgramRun play = game("--headless --frames 120 --level 3 " + dataArg());
    EXPECT_EQ(play.exitCode, 0) << play.output;
    EXPECT_TRUE(std::filesystem::exists(data_ / "prefs.sqlite")) << "the store lives in --data-dir";
}

TEST_F(CommandLine, BadArgumentsPrintTheUsageAndExitTwo) {
    for (const char* args : {"--no-such-flag", "--frames 0", "--level 11", "--log-level loud", "--frames ten",
                             "--autoplay loose", "--screenshot out.png"}) {
        ProgramRun r = game(std::string("--headless ") + args + " " + dataArg());
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("Usage:"), std::string::npos) << args;
    }
    ProgramRun unknownScene = game("--headless --frames 1 --scene Nowhere " + dataArg());
    EXPECT_EQ(unknownScene.exitCode, 2) << unknownScene.output;
    EXPECT_NE(unknownScene.output.find("no scene named 'Nowhere'"), std::string::npos) << unknownScene.output;
}

TEST_F(CommandLine, ADataDirectoryThatCannotBeMadeIsOneClearMessageAndExitOne) {
    const std::filesystem::path file = data_ / "a-file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ProgramRun r = game("--headless --frames 1 --data-dir '" + (file / "saves").string() + "'");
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
    ProgramRun r = game("--headless --frames 1 " + dataArg(), "MB_ASSET_DIR='" + assets.string() + "'");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find((assets / "levels.json").string()), std::string::npos) << r.output;
}

// The terminal shows warnings and errors; the log file in the state folder keeps the information
// lines too, a file per run, the last three runs kept.
TEST_F(CommandLine, TheLogGoesToAFileInTheStateFolderAndTheTerminalShowsOnlyWarnings) {
    for (int i = 0; i < 4; ++i) {
        ProgramRun r = game("--headless --frames 2 --scene Demo " + dataArg());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("[info]"), std::string::npos) << r.output;
    }
    const std::string log = readAll(logFile());
    EXPECT_NE(log.find("[info] headless run done: 2 frames"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(logFile("metrobrawl.1.log")));
    EXPECT_TRUE(std::filesystem::exists(logFile("metrobrawl.2.log")));
    EXPECT_FALSE(std::filesystem::exists(logFile("metrobrawl.3.log"))) << "three runs kept";

    ProgramRun loud = game("--headless --frames 2 --scene Demo --log-level info " + dataArg());
    EXPECT_NE(loud.output.find("[info] headless run done"), std::string::npos) << loud.output;
}

// A damaged store is set aside with a warning on the terminal and a notice to the player, once.
TEST_F(CommandLine, ADamagedStoreIsSetAsideAndToldToThePlayerOnce) {
    {
        std::ofstream junk(data_ / "prefs.sqlite", std::ios::binary);
        junk << std::string(5000, '\x5a');
    }
    ProgramRun first = game("--headless --frames 2 --scene Demo " + dataArg());
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("is damaged"), std::string::npos) << first.output;
    ProgramRun second = game("--headless --frames 2 --scene Demo " + dataArg());
    EXPECT_EQ(second.exitCode, 0) << second.output;
    const std::string told = readAll(logFile("metrobrawl.1.log")), again = readAll(logFile());
    EXPECT_NE(told.find("notice: Your saved progress could not be read"), std::string::npos) << told;
    EXPECT_EQ(again.find("notice:"), std::string::npos) << "the fresh store is fine: nothing to tell";
}

TEST_F(CommandLine, VersionPrintsTheVersion) {
    ProgramRun r = game("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("metrobrawl " MB_VERSION), std::string::npos) << r.output;
}

// cmake --install into a temporary prefix: the installed program finds its data in
// <prefix>/share/metrobrawl (not the source tree) and starts headless; the desktop entry and the icon
// are in place.
TEST_F(CommandLine, AnInstalledTreeStartsHeadlessAndFindsItsData) {
    const std::filesystem::path prefix = data_.string() + "_prefix";
    struct Remove {
        std::filesystem::path p;
        ~Remove() { std::filesystem::remove_all(p); }
    } removePrefix{prefix};
    const std::string install = std::string("'" MB_CMAKE_COMMAND "' --install '" MB_BUILD_DIR "' --prefix '") +
                                prefix.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const std::filesystem::path bin = prefix / "bin" / "metrobrawl";
    ASSERT_TRUE(std::filesystem::exists(bin));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/metrobrawl/assets/levels.json"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/metrobrawl/sounds/manifest.json"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/applications/metrobrawl.desktop"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor/scalable/apps/metrobrawl.svg"));

    // A levels file the source tree does not have proves which data the installed game read.
    std::ofstream(prefix / "share/metrobrawl/assets/levels.json") << "{ broken";
    ProgramRun broken = run("'" + bin.string() + "' --headless --frames 1 " + dataArg(),
                            "XDG_STATE_HOME='" + state().string() + "'", false);
    EXPECT_EQ(broken.exitCode, 1) << broken.output;
    EXPECT_NE(broken.output.find((prefix / "share/metrobrawl/assets/levels.json").string()), std::string::npos)
        << broken.output;
    std::filesystem::copy_file(MB_SOURCE_ASSET_DIR "/levels.json", prefix / "share/metrobrawl/assets/levels.json",
                               std::filesystem::copy_options::overwrite_existing);
    ProgramRun good = run("'" + bin.string() + "' --headless --frames 30 " + dataArg(),
                          "XDG_STATE_HOME='" + state().string() + "'", false);
    EXPECT_EQ(good.exitCode, 0) << good.output;
}

}  // namespace

namespace {

// A recorded run plays back to the same end; a changed recording names the frame where the runs parted,
// and a replay leaves the player's saved progress alone.
TEST_F(CommandLine, ARecordedRunReplaysToTheSameEndAndAChangedOneSaysWhereItParted) {
    const std::string file = (data_ / "run.replay").string();
    ProgramRun rec = game("--headless --scene GamePlay --level 0 --autoplay --frames 600 --log-level warn --record '" +
                         file + "' " + dataArg());
    ASSERT_EQ(rec.exitCode, 0) << rec.output;
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto storeTime = std::filesystem::last_write_time(data_ / "prefs.sqlite");

    ProgramRun same = game("--headless --log-level info --replay '" + file + "' " + dataArg());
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
    ProgramRun parted = game("--headless --replay '" + file + "' " + dataArg());
    EXPECT_EQ(parted.exitCode, 1) << parted.output;
    EXPECT_NE(parted.output.find("parted by frame 300"), std::string::npos) << parted.output;

    ProgramRun mixed = game("--headless --replay '" + file + "' --level 2 " + dataArg());
    EXPECT_EQ(mixed.exitCode, 2) << "a replay says where it starts";
    ProgramRun missing = run("--headless --replay '" + (data_ / "nothing.replay").string() + "' " + dataArg());
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot be opened"), std::string::npos) << missing.output;
}

}  // namespace
