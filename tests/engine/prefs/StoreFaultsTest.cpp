// What stands in the data folder when the game opens its store, and who else holds it: links, pipes
// and folders where the store file should be, companions that are no files, another program's lock,
// a second copy of the game, and which folder a given path becomes. Each case on a real SQLite file
// in a temporary folder, with a file outside the folder that must come through untouched.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

namespace fs = std::filesystem;

// A folder for the store with a file beside it, outside the data folder, that links may point at.
class Place {
  public:
    // Members are initialised in declaration order before this body runs, so every path already
    // hangs off `tmp`. The time is read after the write, because the write itself changes it.
    // `nowhere` is deliberately left unmade.
    Place() {
        fs::create_directory(data);
        test::writeFile(outside, "someone else's file");
        outsideTime_ = fs::last_write_time(outside);
    }
    // Nothing outside the data folder was written, and no link's target was made.
    void expectOutsideUntouched() const {
        // Content and time are both compared: a rewrite with the same bytes would pass the first
        // check and fail the second.
        EXPECT_EQ(test::readFile(outside), "someone else's file");
        EXPECT_EQ(fs::last_write_time(outside), outsideTime_);
        // `symlink_status` does not follow links, so even another dangling link made at `nowhere`
        // would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "a dangling link's target was created";
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            EXPECT_TRUE(entry.path() == data || entry.path() == outside) << "made outside: " << entry.path();
    }
    // `directory_iterator` gives entries in no set order; sorting lets a test address them by
    // index.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay the first member: `data`, `outside` and `nowhere` are built from it, and `file`
    // from `data`.
    test::TempDir tmp;
    fs::path data = tmp / "data";
    fs::path file = data / kPrefsFileName;
    fs::path outside = tmp / "outside.txt";
    fs::path nowhere = tmp / "nowhere";

  private:
    fs::file_time_type outsideTime_;
};

// 'path', as the messages quote it (built with append: g++ 12 warns falsely on "'" + std::string).
std::string quoted(const fs::path& path) {
    std::string out(1, '\'');
    out.append(path.string()).append(1, '\'');
    return out;
}

// A failed ASSERT returns from this helper alone, not from the test that called it, so the caller
// carries on without the lock state it asked for.
void rawExec(sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// One kind of entry put at the store's path before the first open. `make` gets the finished Place,
// so it can aim a link at `outside`, `nowhere` or `tmp`.
struct InPlace {
    const char* name;
    std::function<void(const Place&)> make;
    fs::file_type type;  // what the set-aside entry still is: moved, never opened or followed
};

class SomethingElseInPlaceOfTheStore : public ::testing::TestWithParam<InPlace> {};

// Puts the entry in place, opens the store through the game's own entry point, then checks the
// warning, the fresh store, the moved entry and the surroundings in turn.
TEST_P(SomethingElseInPlaceOfTheStore, IsSetAsideUnopenedAndAFreshStoreIsMade) {
    Place place;
    GetParam().make(place);
    test::LogCapture logs;
    auto opened = openPrefsStore(place.data);
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_EQ(logs.count(spdlog::level::warn, {"is damaged", "not a file", "moved it to"}), 1);
    opened.store->set("Level", 6);
    // An empty string from `close` means that nothing was lost. Closing comes before the folder is
    // listed because SQLite's `-wal` and `-shm` files stand beside an open database and would
    // spoil the count of two.
    ASSERT_EQ(opened.store->close(), "");

    // Checked without following links: a link to a regular file would pass a plain
    // `is_regular_file`.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place.file)));
    const auto names = place.entries();
    ASSERT_EQ(names.size(), 2u) << "the fresh store and what was in its place";
    // A name that is the beginning of another sorts before it, so the fresh store is `names[0]`
    // and the moved entry `names[1]`. `rfind` from position 0 can match at the start alone, which
    // makes it a prefix test.
    EXPECT_EQ(names[1].rfind("prefs.sqlite.damaged-", 0), 0u) << names[1];
    // A link must still be a link and a pipe still a pipe: copying the entry instead of renaming
    // it could leave a regular file here.
    EXPECT_EQ(fs::symlink_status(place.data / names[1]).type(), GetParam().type);
    EXPECT_EQ(SqlitePrefs::open(place.file).store->get("Level"), 6);
    place.expectOutsideUntouched();
}

// The loop's target is a relative name, resolved in the link's own folder, so it points at itself.
// The folder case links to the parent of the data folder. A plain read of the pipe would block
// until something wrote to it, so opening it could hang the test.
INSTANTIATE_TEST_SUITE_P(
    Entries, SomethingElseInPlaceOfTheStore,
    ::testing::Values(
        InPlace{"DanglingLink", [](const Place& p) { fs::create_symlink(p.nowhere, p.file); }, fs::file_type::symlink},
        InPlace{"LinkToAFileOutside", [](const Place& p) { fs::create_symlink(p.outside, p.file); },
                fs::file_type::symlink},
        InPlace{"LinkToDevNull", [](const Place& p) { fs::create_symlink("/dev/null", p.file); },
                fs::file_type::symlink},
        InPlace{"LinkLoop", [](const Place& p) { fs::create_symlink(kPrefsFileName, p.file); },
                fs::file_type::symlink},
        InPlace{"LinkToAFolder", [](const Place& p) { fs::create_symlink(p.tmp.path(), p.file); },
                fs::file_type::symlink},
        InPlace{"NamedPipe", [](const Place& p) { ASSERT_EQ(mkfifo(p.file.c_str(), 0600), 0); }, fs::file_type::fifo}),
    [](const auto& i) { return std::string(i.param.name); });

// `suffix` is appended to the store file's path, `make` receives that full path, and `says` is how
// the error must name the kind of entry found there.
struct Companion {
    const char* name;
    const char* suffix;
    std::function<void(const Place&, const fs::path& companion)> make;
    const char* says;
};

class CompanionThatIsNoFile : public ::testing::TestWithParam<Companion> {};

// The store file is sound and holds progress: not ours to set aside, so an error that says what to move.
TEST_P(CompanionThatIsNoFile, IsAnErrorAndTheStoreIsLeftAsItIs) {
    Place place;
    // The temporary store is destroyed at the end of this statement. When the last connection to a
    // WAL database closes, SQLite removes `-wal` and `-shm`, which leaves the name free for `make`
    // to take.
    SqlitePrefs::open(place.file).store->set("TotalLevels", 4);
    const fs::path companion = place.file.string() + GetParam().suffix;
    GetParam().make(place, companion);

    auto opened = openPrefsStore(place.data);
    EXPECT_EQ(opened.store, nullptr);
    // For ShmFolder the error must contain the quoted path ending in `-shm`, followed by "is a
    // folder, not a file; move it away".
    EXPECT_NE(opened.error.find(quoted(companion) + " is " + GetParam().says + ", not a file; move it away"),
              std::string::npos)
        << opened.error;
    // The two are the store and the companion; a set-aside copy or a leftover lock file would make
    // three.
    EXPECT_EQ(place.entries().size(), 2u) << "nothing set aside, nothing made";
    // `fs::remove` deletes a link itself and not its target, so this cannot touch `outside`. With
    // the companion gone, the progress must read back as it was.
    fs::remove(companion);
    EXPECT_EQ(SqlitePrefs::open(place.file).store->get("TotalLevels"), 4);
    place.expectOutsideUntouched();
}

// Covers both suffixes. Two cases are links, one to an existing file and one to nothing, and both
// must be reported as links and not by what they lead to.
INSTANTIATE_TEST_SUITE_P(
    Companions, CompanionThatIsNoFile,
    ::testing::Values(
        Companion{"ShmFolder", "-shm", [](const Place&, const fs::path& c) { fs::create_directory(c); }, "a folder"},
        Companion{"WalLinkOutside", "-wal", [](const Place& p, const fs::path& c) { fs::create_symlink(p.outside, c); },
                  "a symbolic link"},
        Companion{"ShmDanglingLink", "-shm",
                  [](const Place& p, const fs::path& c) { fs::create_symlink(p.nowhere, c); }, "a symbolic link"},
        Companion{"WalPipe", "-wal", [](const Place&, const fs::path& c) { ASSERT_EQ(mkfifo(c.c_str(), 0600), 0); },
                  "a named pipe"}),
    [](const auto& i) { return std::string(i.param.name); });

// Another program (a backup, a curious player with the sqlite3 shell) holding the write lock.
class AnotherProgramsLock : public ::testing::Test {
  protected:
    // The store is made and closed first, so the raw connection finds an existing database.
    // Opening that connection takes no lock yet; `lock` does.
    void SetUp() override {
        SqlitePrefs::open(place_.file).store->set("Level", 1);
        ASSERT_EQ(sqlite3_open(place_.file.c_str(), &other_), SQLITE_OK);
    }
    // Closing rolls back an open transaction, so a test that stops while locked still lets go. It
    // runs before `place_` is destroyed, so the connection is gone before its folder.
    void TearDown() override { sqlite3_close(other_); }
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
    // statement.
    void lock() { rawExec(other_, "BEGIN IMMEDIATE"); }
    void unlock() { rawExec(other_, "ROLLBACK"); }

    Place place_;
    sqlite3* other_ = nullptr;
};

// Two opens against the same lock: the first meets it for the whole wait and fails, the second
// sees it released partway and succeeds.
TEST_F(AnotherProgramsLock, AtStartIsWaitedOnThenReported) {
    lock();
    auto refused = openPrefsStore(place_.data);
    EXPECT_EQ(refused.store, nullptr);
    EXPECT_NE(refused.error.find("another program holds the store's lock"), std::string::npos) << refused.error;

    // A lock let go of while the game waits is no error at all.
    std::thread other([this] {
        // A quarter of the open's own wait: late enough for the open to meet the lock, with three
        // quarters left for it to try again.
        std::this_thread::sleep_for(std::chrono::milliseconds(SqlitePrefs::kOpenWaitMs / 4));
        unlock();
    });
    auto opened = openPrefsStore(place_.data);
    // Joined before the ASSERT below: returning from the test with a joinable thread would
    // terminate the whole program.
    other.join();
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_EQ(opened.store->get("Level"), 1);
}

// The first refused write is carried by a later `set`, the second by `close`. Both routes must
// lead to the file, which the reopen at the end proves.
TEST_F(AnotherProgramsLock, DuringPlayKeepsTheValueAndSavesItOnceTheLockIsGone) {
    auto opened = openPrefsStore(place_.data);
    ASSERT_NE(opened.store, nullptr) << opened.error;
    lock();
    opened.store->set("Level", 5);
    EXPECT_EQ(opened.store->unsavedCount(), 1u);
    EXPECT_EQ(opened.store->get("Level"), 5) << "the game reads what it wrote";
    unlock();
    opened.store->set("TotalCash", 1000);  // a write that lands takes the kept one with it
    EXPECT_EQ(opened.store->unsavedCount(), 0u);
    lock();
    // Refused as well, and no other `set` follows, so `close` is what has to save it.
    opened.store->set("TotalCoins", 11335);
    unlock();
    EXPECT_EQ(opened.store->close(), "");
    auto reopened = SqlitePrefs::open(place_.file).store;
    EXPECT_EQ(reopened->get("Level"), 5);
    EXPECT_EQ(reopened->get("TotalCash"), 1000);
    EXPECT_EQ(reopened->get("TotalCoins"), 11335);
}

// Here the lock outlasts the store, so `close` has to give up and return what was lost: how many
// values, their keys, the reason and the file.
TEST_F(AnotherProgramsLock, HeldToTheEndIsReportedByClose) {
    auto opened = openPrefsStore(place_.data);
    ASSERT_NE(opened.store, nullptr) << opened.error;
    lock();
    opened.store->set("Level", 9);
    opened.store->set("TotalLevels", 9);
    const std::string lost = opened.store->close(50);
    EXPECT_NE(lost.find("2 value(s) could not be saved ('Level', 'TotalLevels'): database is locked"),
              std::string::npos)
        << lost;
    EXPECT_NE(lost.find(place_.file.string()), std::string::npos) << lost;
    unlock();
    // The 1 from SetUp is still there: the 9 was reported lost and did not reach the file
    // afterwards.
    EXPECT_EQ(SqlitePrefs::open(place_.file).store->get("Level"), 1);
}

TEST(SecondCopy, OfTheGameOnTheSameFolderIsRefusedUntilTheFirstCloses) {
    Place place;
    auto first = openPrefsStore(place.data);
    ASSERT_NE(first.store, nullptr) << first.error;
    // Both copies live in this one process, so the refusal has to work between two opens of the
    // same process too.
    auto second = openPrefsStore(place.data);
    EXPECT_EQ(second.store, nullptr);
    EXPECT_EQ(second.error, "another copy of the game is using data directory '" + place.data.string() +
                                "'; close it first");
    first.store->set("Level", 2);
    EXPECT_EQ(first.store->close(), "");
    auto third = openPrefsStore(place.data);
    // `first.store` still exists as an object here; it is `close`, not destruction, that frees the
    // folder.
    ASSERT_NE(third.store, nullptr) << third.error;
    EXPECT_EQ(third.store->get("Level"), 2);
    EXPECT_EQ(third.store->close(), "");
    EXPECT_EQ(place.entries(), std::vector<std::string>{kPrefsFileName}) << "the lock leaves no file behind";
}

// `make` prepares the folder, or leaves it missing. `usedBelowGiven` is the subfolder the game
// should pick instead.
struct GivenFolder {
    const char* name;
    std::function<void(const fs::path& given)> make;
    const char* usedBelowGiven;  // "" when the given folder itself is the data folder
};

class GivenDataFolder : public ::testing::TestWithParam<GivenFolder> {};

// Asks `dataFolderFor` first, then opens the store with the same path, and both must settle on the
// same folder.
TEST_P(GivenDataFolder, IsUsedOnlyWhenItIsTheGamesOwn) {
    Place place;
    const fs::path given = place.data / "given";
    GetParam().make(given);
    std::string note;
    const fs::path used = dataFolderFor(given, note);
    const std::string below = GetParam().usedBelowGiven;
    EXPECT_EQ(used, below.empty() ? given : given / below);
    // A note is expected exactly when the game moves to a subfolder, so the player learns why the
    // files are not where they were asked for.
    EXPECT_EQ(note.empty(), std::string(GetParam().usedBelowGiven).empty()) << note;
    if (!note.empty()) {
        EXPECT_NE(note.find(quoted(given) + " holds other files"), std::string::npos) << note;
    }

    auto opened = openPrefsStore(given);
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_EQ(opened.file, used / kPrefsFileName);
    place.expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, GivenDataFolder,
    ::testing::Values(GivenFolder{"Missing", [](const fs::path&) {}, ""},
                      GivenFolder{"Empty", [](const fs::path& g) { fs::create_directory(g); }, ""},
                      GivenFolder{"HoldingAStore",
                                  [](const fs::path& g) {
                                      fs::create_directory(g);
                                      // Makes a store file and closes it at once. Its presence
                                      // marks the folder as the game's own, even with a stranger's
                                      // `notes.txt` beside it.
                                      SqlitePrefs::open(g / kPrefsFileName);
                                      test::writeFile(g / "notes.txt", "mine");
                                  },
                                  ""},
                      GivenFolder{"HoldingOnlyASetAsideStore",
                                  [](const fs::path& g) {
                                      fs::create_directory(g);
                                      // The name is what counts: a set-aside store alone, with no
                                      // live one, still marks the folder as the game's.
                                      test::writeFile(g / "prefs.sqlite.damaged-20260101T000000Z", "x");
                                  },
                                  ""},
                      // `--data-dir /` or a home folder: the game makes a folder of its own inside.
                      GivenFolder{"HoldingOtherFiles",
                                  [](const fs::path& g) {
                                      fs::create_directories(g / "etc");
                                      test::writeFile(g / "passwd", "root");
                                  },
                                  kDataFolderName}),
    [](const auto& i) { return std::string(i.param.name); });

// The full message is compared, so a silent fall back to some default folder would fail on both
// checks.
TEST(GivenDataFolder, AnEmptyPathIsAnErrorNotTheDefault) {
    auto opened = openPrefsStore(fs::path());
    EXPECT_EQ(opened.store, nullptr);
    EXPECT_EQ(opened.error, "no data directory: the one given is an empty path");
}

}  // namespace
}  // namespace mb
