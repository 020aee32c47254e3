// A process killed outright while it writes saved progress: the store must open again, pass SQLite's
// integrity check, hold every value whose write had returned, and let the game start on it. A child
// process writes and reports each returned write through a pipe; the parent kills it at a random moment.

#include "PrefsTestSupport.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 40;       // writes cycle over this many keys, so most overwrite an older value
constexpr int kRounds = 250;    // kills
constexpr int kPerRound = 400;  // writes a child attempts before it would stop by itself

std::string keyOf(int write) { return "key" + std::to_string(write % kKeys); }

// In the child: writes `count` values from `first` on, each key's value being the write's number, and
// reports each number on `ackFd` after its set returned. Never returns.
[[noreturn]] void writeUntilKilled(const fs::path& file, int first, int count, int ackFd) {
    auto opened = mb::SqlitePrefs::open(file);
    if (!opened.store) _exit(3);
    for (int i = first; i < first + count; ++i) {
        opened.store->set(keyOf(i), i);
        if (write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
    }
    _exit(0);
}

std::string integrityOf(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

TEST(KilledWriter, EveryReturnedWriteSurvivesAKillAtAnyMoment) {
    mbtest::TempDir dir;
    const fs::path file = dir / mb::kPrefsFileName;
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> acksBeforeKill(0, 60);  // 0: killed while it opens the store
    std::uniform_int_distribution<int> waitMicros(0, 400);     // then a moment inside a later write
    std::vector<int> expected(kKeys, -1);  // the last returned write of each key, -1 for none yet
    int next = 0;
    int killedMidWay = 0;

    for (int round = 0; round < kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            writeUntilKilled(file, next, kPerRound, pipeFds[1]);
        }
        close(pipeFds[1]);
        int acked = next;  // writes next .. acked-1 returned before the kill
        auto takeAck = [&] {
            int n = -1;
            if (read(pipeFds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return false;
            EXPECT_EQ(n, acked) << "writes are reported in order";
            expected[static_cast<size_t>(n % kKeys)] = n;
            ++acked;
            return true;
        };
        for (int wanted = acksBeforeKill(random); acked - next < wanted && takeAck();) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(waitMicros(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status);
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the writer failed by itself in round " << round << " (status " << status << ")";

        while (takeAck()) {
        }
        close(pipeFds[0]);
        if (killed && acked > next) ++killedMidWay;

        ASSERT_EQ(integrityOf(file), "ok") << "round " << round;
        auto reopened = mb::SqlitePrefs::open(file);
        ASSERT_EQ(reopened.status, mb::SqlitePrefs::OpenStatus::Ok) << reopened.error;
        for (int k = 0; k < kKeys; ++k) {
            const std::optional<int32_t> stored = reopened.store->get(keyOf(k));
            const int want = expected[static_cast<size_t>(k)];
            // The write in flight at the kill (number `acked`) may have committed without being reported.
            const bool inFlight = stored && *stored == acked && acked % kKeys == k;
            if (want < 0 && !inFlight) {
                EXPECT_FALSE(stored) << keyOf(k) << " in round " << round;
            } else if (!inFlight) {
                ASSERT_TRUE(stored) << keyOf(k) << " lost in round " << round;
                EXPECT_EQ(*stored, want) << keyOf(k) << " in round " << round;
            }
            if (inFlight) expected[static_cast<size_t>(k)] = acked;
        }
        next = acked + 1;  // never reuse a number that may have reached the disk
    }
    EXPECT_GT(killedMidWay, kRounds / 2) << "most kills should land while the writer is writing";

    // The game starts on the store the kills left: it opens as it is, not set aside as damaged.
    mbtest::LogCapture log;
    mb::PrefsOpenResult game = mb::openPrefsStore(dir.path());
    ASSERT_TRUE(game.store) << game.error;
    EXPECT_EQ(game.file, file);
    EXPECT_FALSE(fs::exists(dir / (std::string(mb::kPrefsFileName) + ".damaged"))) << "nothing set aside";
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
}

}  // namespace
