// The durable store: what survives a reopen, a killed process and a disk that refuses writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "engine/prefs/SqlitePrefs.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs `body` in a child process and returns how it ended; the child must end by _exit or a signal.
template <class Body>
int inChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Reads the table behind the store's back, as raw rows.
std::map<std::string, sqlite3_int64> rawRows(const fs::path& file) {
    std::map<std::string, sqlite3_int64> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        rows[std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)))] =
            sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

class SqlitePrefsTest : public ::testing::Test {
  protected:
    std::unique_ptr<SqlitePrefs> open() {
        auto opened = SqlitePrefs::open(file_);
        EXPECT_EQ(opened.status, SqlitePrefs::OpenStatus::Ok) << opened.error;
        return std::move(opened.store);
    }
    test::TempDir dir_;
    fs::path file_ = dir_ / "prefs.sqlite";
};

TEST_F(SqlitePrefsTest, ValuesSurviveReopenAndTheFileIsInWalMode) {
    {
        auto store = open();
        store->set("Level", 3);
        store->set("TotalCash", 2000);
        store->set("Level", 4);
    }
    auto store = open();
    EXPECT_EQ(store->get("Level"), 4);
    EXPECT_EQ(store->get("TotalCash"), 2000);
    EXPECT_FALSE(store->has("TotalCoins"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(SqlitePrefsTest, WhatWasSetBeforeSigkillIsThereAfterReopen) {
    open();  // create the file first, so the child only writes
    const int status = inChild([&] {
        auto opened = SqlitePrefs::open(file_);
        if (!opened.store) _exit(3);
        opened.store->set("TotalLevels", 5);
        opened.store->set("TotalCash", 6000);
        // No flush, no close, no destructors: the process simply vanishes.
        raise(SIGKILL);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The killed process never checkpointed: the values live only in its write-ahead log.
    EXPECT_TRUE(fs::exists(file_.string() + "-wal"));

    auto store = open();
    EXPECT_EQ(store->get("TotalLevels"), 5);
    EXPECT_EQ(store->get("TotalCash"), 6000);
}

TEST_F(SqlitePrefsTest, TrickyKeysLandInTheTableByteForByte) {
    const std::set<std::string> keys = {"Level'); DROP TABLE prefs; --", "\"q\"", "it's", "a\0b"s, "a", ""};
    {
        auto store = open();
        int v = 1;
        for (const auto& key : keys) store->set(key, v++);
    }
    const auto rows = rawRows(file_);
    std::set<std::string> stored;
    for (const auto& [key, value] : rows) stored.insert(key);
    EXPECT_EQ(stored, keys);
    auto store = open();
    int v = 1;
    for (const auto& key : keys) EXPECT_EQ(store->get(key), v++);
}

TEST_F(SqlitePrefsTest, StoredValueOutsideIntRangeReadsAsAbsentWithAWarning) {
    open();
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    ASSERT_EQ(
        sqlite3_exec(db, "INSERT INTO prefs VALUES('TotalCoins', 1099511627776)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    test::LogCapture logs;
    auto store = open();
    EXPECT_FALSE(store->get("TotalCoins").has_value());
    EXPECT_TRUE(logs.has(spdlog::level::warn, "TotalCoins"));
}

// A disk that refuses to grow the write-ahead log (here: a file size limit) must not make the game
// forget what it wrote in this run, and the write must land once the disk takes it again.
TEST_F(SqlitePrefsTest, RefusedWriteStillReadsBackAndLandsOnFlush) {
    open();
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        auto opened = SqlitePrefs::open(file_);
        if (!opened.store) _exit(3);
        auto& store = *opened.store;
        store.set("Level", 1);
        const auto wal = fs::file_size(file_.string() + "-wal");
        rlimit limit{static_cast<rlim_t>(wal), RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
        store.set("TotalCash", 7000);
        if (store.unsavedCount() != 1) _exit(5);  // the disk did refuse it
        if (store.get("TotalCash") != 7000 || !store.has("TotalCash")) _exit(6);
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        store.flush();
        if (store.unsavedCount() != 0) _exit(7);
        raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "child failed at step " << WEXITSTATUS(status);
    auto store = open();
    EXPECT_EQ(store->get("TotalCash"), 7000);
    EXPECT_EQ(store->get("Level"), 1);
}

}  // namespace
}  // namespace mb
