// Finding and opening the store in the data directory: where it lives, what happens to a damaged
// file, and the error a data directory that cannot be used gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
  public:
    void set(const char* name, const char* value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The set-aside store files, without the SQLite companions that travel with them.
std::vector<fs::path> setAsideFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("prefs.sqlite.damaged-", 0) != 0) continue;
        if (endsWith(name, "-wal") || endsWith(name, "-shm") || endsWith(name, "-journal")) continue;
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void rawExec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(PrefsDataDirectory, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/p", "/data/xdg/metrobrawl"},
        {nullptr, "/home/p", "/home/p/.local/share/metrobrawl"},
        {"", "/home/p", "/home/p/.local/share/metrobrawl"},
        // XDG allows only absolute paths here; a relative one is ignored.
        {"relative/dir", "/home/p", "/home/p/.local/share/metrobrawl"},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(defaultDataDirectory(), fs::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(PrefsOpen, DefaultDirectoryIsCreatedWithItsParents) {
    test::TempDir tmp;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (tmp / "a/b").c_str());
    auto opened = openPrefsStore();
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_TRUE(opened.error.empty());
    EXPECT_EQ(opened.file, tmp / "a/b/metrobrawl/prefs.sqlite");
    opened.store->set("Policy", 1);
    opened.store.reset();
    EXPECT_EQ(openPrefsStore(tmp / "a/b/metrobrawl").store->get("Policy"), 1);
}

// The store keeps the remote service's sign-in token: what the game makes is the player's alone,
// under the usual umask, and a store kept from a run that made it readable to all is narrowed and
// still holds its keys. The folders above the game's own are made as usual.
TEST(PrefsOpen, TheStoreAndTheFolderTheGameMakesAreThePlayersAlone) {
    auto mode = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::mask); };
    struct Umask {
        mode_t old = umask(022);
        ~Umask() { umask(old); }
    } usual;
    test::TempDir tmp;
    {
        auto opened = openPrefsStore(tmp / "up/metrobrawl");
        ASSERT_NE(opened.store, nullptr) << opened.error;
        opened.store->set("remoteconfig.token", 7);  // the write-ahead log and its index exist now
        const fs::path file = opened.file;
        for (const fs::path& f : {file, fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")}) {
            ASSERT_TRUE(fs::exists(f)) << f;
            EXPECT_EQ(mode(f), 0600) << f;
        }
        EXPECT_EQ(mode(tmp / "up/metrobrawl"), 0700);
        EXPECT_EQ(mode(tmp / "up"), 0755) << "a parent is not the game's to narrow";
    }

    // A store left readable to all by an earlier run, in a folder the player made.
    const fs::path old = tmp / "old";
    fs::create_directories(old);
    {
        auto opened = openPrefsStore(old);
        ASSERT_NE(opened.store, nullptr) << opened.error;
        opened.store->set("TotalCash", 900);
    }
    fs::permissions(old / kPrefsFileName, fs::perms(0644));
    auto again = openPrefsStore(old);
    ASSERT_NE(again.store, nullptr) << again.error;
    EXPECT_EQ(again.store->get("TotalCash"), 900);
    EXPECT_EQ(mode(old / kPrefsFileName), 0600);
    EXPECT_EQ(mode(old), 0755) << "a folder that was there is left as the player made it";
}

// What a damaged store looks like on disk; each is built in the data directory before opening.
struct Damage {
    const char* name;
    std::function<void(const fs::path& file)> make;
};

const Damage kDamages[] = {
    {"Garbage",
     [](const fs::path& file) {
         std::string bytes(6000, '\0');
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
         test::writeFile(file, bytes);
     }},
    {"CorruptedTablePage",
     [](const fs::path& file) {
         {
             auto store = SqlitePrefs::open(file).store;
             for (int i = 0; i < 50; ++i) store->set("key" + std::to_string(i), i);
         }
         std::string bytes = test::readFile(file);
         ASSERT_GE(bytes.size(), 8192u);
         for (size_t i = 4096; i < 8192; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0xff));
         test::writeFile(file, bytes);
     }},
    {"AnotherProgramsDatabase",
     [](const fs::path& file) { rawExec(file, "CREATE TABLE scores(player TEXT, points INTEGER)"); }},
    {"OurIdWithWrongColumns",
     [](const fs::path& file) {
         rawExec(file, "CREATE TABLE prefs(name TEXT, v TEXT); PRAGMA application_id = 1296191558;");
     }},
    {"DirectoryInPlaceOfTheFile", [](const fs::path& file) { fs::create_directory(file); }},
};

void PrintTo(const Damage& damage, std::ostream* os) {
    *os << damage.name;
}

class DamagedStoreTest : public ::testing::TestWithParam<Damage> {
  protected:
    void TearDown() override { Prefs::setBackend(nullptr); }
    test::TempDir dir_;
    fs::path file_ = dir_ / kPrefsFileName;
};

TEST_P(DamagedStoreTest, IsSetAsideAndTheGameGoesOnWithAFreshStore) {
    GetParam().make(file_);
    const bool wasFile = fs::is_regular_file(file_);
    const std::string original = wasFile ? test::readFile(file_) : "";

    test::LogCapture logs;
    auto opened = openPrefsStore(dir_.path());
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_TRUE(opened.error.empty());
    EXPECT_TRUE(logs.has(spdlog::level::warn, "is damaged"));

    // Moved, not deleted: the player's old file is still there to look at.
    const auto aside = setAsideFiles(dir_.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(opened.setAside, aside[0]) << "the program is told where, to tell the player";
    if (wasFile) {
        EXPECT_TRUE(test::readFile(aside[0]) == original)
            << "the set-aside file differs from the damaged one";
    }

    // The fresh store starts empty and is a working durable store.
    Prefs::setBackend(std::move(opened.store));
    EXPECT_EQ(Prefs::getInt("key1", -1), -1);
    EXPECT_FALSE(Prefs::hasKey("Level"));
    Prefs::setInt("Level", 2);
    EXPECT_EQ(Prefs::getInt("Level"), 2);
    Prefs::setBackend(nullptr);
    auto reopened = openPrefsStore(dir_.path());
    ASSERT_NE(reopened.store, nullptr) << reopened.error;
    EXPECT_EQ(reopened.store->get("Level"), 2);
    EXPECT_EQ(setAsideFiles(dir_.path()).size(), 1u) << "a good store must not be set aside";
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStoreTest, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.name); });

// A killed game leaves its last values in the write-ahead log. If the main file is then damaged, that
// log belongs to the damaged file: replayed into the fresh store it would bring back a broken past.
TEST(DamagedStoreWithLog, TheLogGoesAsideWithTheFile) {
    test::TempDir dir;
    const fs::path file = dir / kPrefsFileName;
    SqlitePrefs::open(file);
    const pid_t pid = fork();
    if (pid == 0) {
        auto store = SqlitePrefs::open(file).store;
        if (store) store->set("TotalCash", 1000);
        raise(SIGKILL);
        _exit(1);
    }
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(file.string() + "-wal"));
    test::writeFile(file, std::string(4096, 'x'));

    auto opened = openPrefsStore(dir.path());
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_FALSE(opened.store->has("TotalCash"));
    const auto aside = setAsideFiles(dir.path());
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(fs::exists(aside[0].string() + "-wal"));
}

TEST(PrefsOpen, UnusableDataDirectoryGivesAnErrorNamingPathAndReason) {
    test::TempDir tmp;
    const fs::path regular = tmp / "save.txt";
    test::writeFile(regular, "not a directory");
    struct Case {
        fs::path dir;
        const char* reason;
    };
    const Case cases[] = {
        {regular / "metrobrawl", "Not a directory"},
        {regular, "Not a directory"},
    };
    for (const auto& c : cases) {
        auto opened = openPrefsStore(c.dir);
        EXPECT_EQ(opened.store, nullptr);
        EXPECT_NE(opened.error.find(c.dir.string()), std::string::npos) << opened.error;
        EXPECT_NE(opened.error.find(c.reason), std::string::npos) << opened.error;
    }
}

// Runs openPrefsStore as a user without write access to what root made here: as "nobody" in a child
// when the tests run as root (root writes through any permission bits), else in-process.
std::string openErrorAsUnprivileged(const fs::path& dir) {
    if (geteuid() != 0) return openPrefsStore(dir).error;
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const std::string error = openPrefsStore(dir).error;
        const ssize_t written = write(out[1], error.data(), error.size());
        _exit(written == static_cast<ssize_t>(error.size()) ? 0 : 3);
    }
    close(out[1]);
    std::string error;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return error;
}

TEST(PrefsOpen, WithoutWriteAccessTheErrorSaysWhereAndWhy) {
    test::TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    const fs::path lockedDir = tmp / "locked";
    fs::create_directory(lockedDir);
    fs::permissions(lockedDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // A sound store the user may read but not write: an error, and the file stays where it is.
    const fs::path openDir = tmp / "open";
    fs::create_directory(openDir);
    SqlitePrefs::open(openDir / kPrefsFileName).store->set("TotalLevels", 7);
    fs::permissions(openDir, fs::perms::all);
    fs::permissions(openDir / kPrefsFileName,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct Case {
        fs::path dir;
        fs::path named;
        const char* reason;
    };
    const Case cases[] = {
        {lockedDir, lockedDir, "Permission denied"},
        {openDir, openDir / kPrefsFileName, "read-only"},
    };
    for (const auto& c : cases) {
        const std::string error = openErrorAsUnprivileged(c.dir);
        EXPECT_NE(error.find(c.named.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(setAsideFiles(openDir).empty());
    fs::permissions(lockedDir, fs::perms::owner_all);
    EXPECT_EQ(SqlitePrefs::open(openDir / kPrefsFileName).store->get("TotalLevels"), 7);
}

// Another process with the store open, so its -wal and -shm stay in place as they would for another
// program or user. A process of its own: SQLite shares an open -shm between the connections of one
// process, and a forked child would write through the parent's.
class HeldOpenElsewhere {
  public:
    explicit HeldOpenElsewhere(const fs::path& file) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(2);
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(3);
            while (read(release_[0], &c, 1) > 0) {
            }
            _exit(0);  // without closing: the -wal and -shm stay, as after a crash
        }
        close(ready[1]);
        close(release_[0]);
        char c = 0;
        ok_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~HeldOpenElsewhere() {
        close(release_[1]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

  private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ok_ = false;
};

// The store file is this user's, but its write-ahead log or shared-memory index is not writable (left
// by another user, or by the same user under another umask): SQLite opens such a store as if all were
// well and only the first save fails, so the open must find out with a write of its own.
TEST(PrefsOpen, ACompanionThisUserCannotWriteIsAnErrorAtOpenNotALostSave) {
    for (const char* suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        test::TempDir tmp;
        fs::permissions(tmp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        const fs::path dir = tmp / "data";
        const fs::path file = dir / kPrefsFileName;
        fs::create_directory(dir);
        SqlitePrefs::open(file).store->set("TotalLevels", 3);
        {
            HeldOpenElsewhere holder(file);
            ASSERT_TRUE(holder.ok());
            const fs::path companion = file.string() + suffix;
            ASSERT_TRUE(fs::exists(companion));
            if (geteuid() == 0) {
                // The folder, the store and the other companion are nobody's; this one stays root's.
                const std::string other = file.string() + (std::string(suffix) == "-wal" ? "-shm" : "-wal");
                for (const std::string& path : {dir.string(), file.string(), other})
                    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
            }
            fs::permissions(companion, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

            const std::string error = openErrorAsUnprivileged(dir);
            EXPECT_NE(error.find("cannot open preferences store '" + file.string() + "'"), std::string::npos)
                << error;
            EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
            EXPECT_TRUE(setAsideFiles(dir).empty()) << "sound progress is not set aside";
        }
        fs::permissions(file.string() + suffix, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(SqlitePrefs::open(file).store->get("TotalLevels"), 3);
    }
}

}  // namespace
}  // namespace mb
