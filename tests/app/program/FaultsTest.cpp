// The real program against what a careful tester put in its way: links, pipes and folders where the
// store should be, another program's lock on it, a second copy of the game, data folders that are not
// the game's own, a scene that does not exist, and hostile data files. Each row: what is put in place,
// the exit code, the one line on the terminal, what is left on disk, and that nothing outside the data
// folder was touched.

#include "app/Program.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mbtest::ProgramRun;

namespace fs = std::filesystem;

using mbtest::readFile;

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A temporary place: the data folder, a file and a missing path outside it for links to point at, and
// a copy of the game's assets that a row may spoil.
struct Place {
    mbtest::TempDir tmp;
    fs::path data = tmp / "data";
    fs::path file = data / mb::kPrefsFileName;
    fs::path outside = tmp / "outside.txt";
    fs::path nowhere = tmp / "nowhere";
    fs::path assets = tmp / "assets";
    // Held for the length of the run by rows that play another program or copy.
    sqlite3* otherConnection = nullptr;
    std::unique_ptr<mb::SqlitePrefs> otherCopy;

    Place() {
        fs::create_directory(data);
        writeFile(outside, "someone else's file");
        fs::copy(mb::assetDirectory(), assets);
    }
    ~Place() { sqlite3_close(otherConnection); }

    void storeWithLevel(int level) const {
        auto store = mb::SqlitePrefs::open(file).store;
        ASSERT_NE(store, nullptr);
        store->set("Level", level);
    }
    std::optional<int> storedLevel(const fs::path& at) const {
        if (!fs::is_regular_file(fs::symlink_status(at))) return std::nullopt;
        auto opened = mb::SqlitePrefs::open(at);
        return opened.store ? opened.store->get("Level") : std::nullopt;
    }
    std::optional<int> storedLevel() const { return storedLevel(file); }
    size_t entriesInData() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(data), fs::directory_iterator()));
    }
    void spoilLevels(const std::string& text) const { writeFile(assets / "levels.json", text); }
    std::string levelsWithFirstTimer(const std::string& timer) const {
        std::string text = readFile(assets / "levels.json");
        const auto at = text.find("\"timer\"");
        const auto colon = text.find(':', at), end = text.find(',', at);
        return text.replace(colon + 1, end - colon - 1, std::string(" ").append(timer));
    }
};

struct Row {
    const char* name;
    std::function<void(Place&)> setup;  // puts the file, link or holder in place
    std::string args;                   // replaces "--data-dir <data>" when it holds --data-dir
    int exitCode;
    const char* says;                   // the one line on the terminal holds this
    std::function<void(const Place&)> left;  // what is on disk afterwards
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

// Runs the program headless for two frames, storing "Level" 6, on the place's data folder and assets.
// `args` may give its own --data-dir ("$DATA" stands for the data folder) and --log-level.
ProgramRun runProgram(const Place& place, std::string args) {
    if (auto at = args.find("$DATA"); at != std::string::npos) args.replace(at, 5, place.data.string());
    std::string command = "MB_ASSET_DIR='" + place.assets.string() + "' '" MB_METROBRAWL_BINARY
                          "' --headless --frames 2 --level 6 ";
    if (args.find("--data-dir") == std::string::npos) command += "--data-dir '" + place.data.string() + "' ";
    if (args.find("--log-level") == std::string::npos) command += "--log-level warn ";
    command += args;
    return mbtest::runCommand(command);
}

class ProgramFaults : public ::testing::TestWithParam<Row> {};

TEST_P(ProgramFaults, EndInOneClearLineAndTouchNothingOutsideTheDataFolder) {
    const Row& row = GetParam();
    Place place;
    row.setup(place);
    const fs::file_time_type outsideTime = fs::last_write_time(place.outside);

    const ProgramRun r = runProgram(place, row.args);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.output;
    const std::string first = r.output.substr(0, r.output.find('\n'));
    EXPECT_NE(first.find(row.says), std::string::npos) << r.output;
    EXPECT_LT(first.size(), 300u) << "short, even with the temporary folder's path in it";
    if (row.exitCode == 2) {
        EXPECT_NE(r.output.find("Usage:"), std::string::npos) << r.output;
    } else {
        EXPECT_EQ(r.output, first + "\n") << "one line and no other";
    }
    row.left(place);

    EXPECT_EQ(readFile(place.outside), "someone else's file");
    EXPECT_EQ(fs::last_write_time(place.outside), outsideTime);
    EXPECT_FALSE(fs::exists(fs::symlink_status(place.nowhere))) << "a link's target was created";
}

void levelIsSix(const Place& p) {
    EXPECT_EQ(p.storedLevel(), 6) << "a fresh store holds what the run stored";
}

// The set-aside entry is still what it was: moved, never opened or followed.
std::function<void(const Place&)> freshStoreBeside(fs::file_type what) {
    return [what](const Place& p) {
        levelIsSix(p);
        int aside = 0;
        for (const auto& e : fs::directory_iterator(p.data)) {
            if (e.path().filename().string().rfind("prefs.sqlite.damaged-", 0) != 0) continue;
            ++aside;
            EXPECT_EQ(fs::symlink_status(e.path()).type(), what) << e.path();
        }
        EXPECT_EQ(aside, 1);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramFaults,
    ::testing::Values(
        // Saved progress.
        Row{"ShmIsAFolder",
            [](Place& p) {
                p.storeWithLevel(4);
                fs::create_directory(p.file.string() + "-shm");
            },
            "", 1, "prefs.sqlite-shm' is a folder, not a file; move it away",
            [](const Place& p) {
                fs::remove(p.file.string() + "-shm");
                EXPECT_EQ(p.storedLevel(), 4) << "nothing was stored, nothing set aside";
                EXPECT_EQ(p.entriesInData(), 1u);
            }},
        Row{"AnotherProgramHoldsTheWriteLock",
            [](Place& p) {
                p.storeWithLevel(4);
                ASSERT_EQ(sqlite3_open(p.file.c_str(), &p.otherConnection), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(p.otherConnection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            },
            "", 1, "another program holds the store's lock (database is locked",
            [](const Place& p) {
                sqlite3_exec(p.otherConnection, "ROLLBACK", nullptr, nullptr, nullptr);
                EXPECT_EQ(p.storedLevel(), 4);
            }},
        Row{"SecondCopyOfTheGame",
            [](Place& p) {
                auto opened = mb::openPrefsStore(p.data);
                ASSERT_NE(opened.store, nullptr) << opened.error;
                p.otherCopy = std::move(opened.store);
            },
            "", 1, "another copy of the game is using data directory",
            [](const Place& p) { EXPECT_FALSE(p.otherCopy->has("Level")); }},
        Row{"StoreIsADanglingLink", [](Place& p) { fs::create_symlink(p.nowhere, p.file); }, "", 0,
            "is damaged (it is a symbolic link, not a file)", freshStoreBeside(fs::file_type::symlink)},
        Row{"StoreLinksToAFileOutside", [](Place& p) { fs::create_symlink(p.outside, p.file); }, "", 0,
            "is damaged (it is a symbolic link, not a file)", freshStoreBeside(fs::file_type::symlink)},
        Row{"StoreLinksToDevNull", [](Place& p) { fs::create_symlink("/dev/null", p.file); }, "", 0,
            "is damaged (it is a symbolic link, not a file)", freshStoreBeside(fs::file_type::symlink)},
        Row{"StoreIsALinkLoop", [](Place& p) { fs::create_symlink(mb::kPrefsFileName, p.file); }, "", 0,
            "is damaged (it is a symbolic link, not a file)", freshStoreBeside(fs::file_type::symlink)},
        Row{"StoreIsANamedPipe", [](Place& p) { ASSERT_EQ(mkfifo(p.file.c_str(), 0600), 0); }, "", 0,
            "is damaged (it is a named pipe, not a file)", freshStoreBeside(fs::file_type::fifo)},
        Row{"DataDirHoldsOtherFiles",
            [](Place& p) {
                fs::create_directory(p.data / "etc");
                writeFile(p.data / "passwd", "root");
            },
            "--data-dir '$DATA'", 0, "holds other files: keeping saved progress in",
            [](const Place& p) {
                EXPECT_EQ(p.storedLevel(p.data / mb::kDataFolderName / mb::kPrefsFileName), 6);
                EXPECT_FALSE(fs::exists(p.file)) << "nothing among the other files";
                EXPECT_EQ(readFile(p.data / "passwd"), "root");
            }},
        Row{"DataDirIsEmptyText", [](Place&) {}, "--data-dir ''", 2, "--data-dir: an empty path is no directory",
            [](const Place& p) { EXPECT_EQ(p.entriesInData(), 0u); }},
        // The command line: every argument is checked before anything is stored or opened.
        Row{"UnknownSceneAfterALevel", [](Place&) {}, "--scene nosuch", 2, "there is no scene named 'nosuch'",
            [](const Place& p) { EXPECT_EQ(p.entriesInData(), 0u) << "no store was even opened"; }},
        // Data files.
        Row{"LevelsNested100000Deep",
            [](Place& p) { p.spoilLevels(p.levelsWithFirstTimer(std::string(100000, '[') + std::string(100000, ']'))); },
            "", 1, "levels.json: line 5, column 77: nested deeper than 64 levels",
            [](const Place& p) { EXPECT_EQ(p.entriesInData(), 0u); }},
        Row{"LevelsNumberOverflow", [](Place& p) { p.spoilLevels(p.levelsWithFirstTimer("1e999")); }, "", 1,
            "levels.json: line 5, column 16: the number 1e999 is too large",
            [](const Place& p) { EXPECT_EQ(p.entriesInData(), 0u); }},
        Row{"LevelsHugeListForANumber",
            [](Place& p) {
                std::string list = "[0";
                for (int i = 1; i < 30000; ++i) list.append(",").append(std::to_string(i));
                p.spoilLevels(p.levelsWithFirstTimer(list + "]"));
            },
            "", 1, "levels.json: level 0: \"timer\" must be a number, not [0,1,2,3,",
            [](const Place& p) { EXPECT_EQ(p.entriesInData(), 0u); }}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
