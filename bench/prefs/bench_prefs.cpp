// What a game write costs: Prefs::SetInt through the SQLite store against the floor, a raw
// prepared SQLite upsert on the same kind of file (WAL, synchronous=NORMAL, one commit per write).
// Both run in the same directory in the same run; the goal is at most 1.2x the raw figure.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"

namespace {

namespace fs = std::filesystem;

// The keys a won level writes, and a few more, cycled so the table is not a single row.
constexpr std::array<const char*, 8> kKeys = {"Level", "TotalLevels", "TotalCash",      "TotalCoins",
                                              "Mode",  "night",       "SelectedPlayer", "Player1"};

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "mb-bench-prefs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Puts Prefs on the game's SQLite store in `dir`; false, with the benchmark skipped, if it
// cannot be opened.
bool useStoreIn(const ScratchDir& dir, benchmark::State& state) {
    auto opened = mb::openPrefsStore(dir.path());
    if (!opened.store) {
        state.SkipWithError(opened.error.c_str());
        return false;
    }
    mb::Prefs::setBackend(std::move(opened.store));
    return true;
}

void PrefsSetInt_Sqlite(benchmark::State& state) {
    ScratchDir dir;
    if (!useStoreIn(dir, state)) return;
    int i = 0;
    for (auto _ : state) {
        mb::Prefs::setInt(kKeys[i & 7], i);
        ++i;
    }
    mb::Prefs::setBackend(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrefsSetInt_Sqlite);

struct RawDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
    explicit RawDb(const fs::path& file) {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(
            db,
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
            "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT, WITHOUT "
            "ROWID;",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(
            db,
            "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
            "excluded.value",
            -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
        sqlite3_prepare_v3(db, "SELECT value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                           &select, nullptr);
    }
    ~RawDb() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(select);
        sqlite3_close_v2(db);
    }
};

void RawSqliteUpsert(benchmark::State& state) {
    ScratchDir dir;
    RawDb raw(dir.path() / "raw.sqlite");
    if (raw.upsert == nullptr) {
        state.SkipWithError(sqlite3_errmsg(raw.db));
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const char* key = kKeys[i & 7];
        sqlite3_bind_text(raw.upsert, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_int(raw.upsert, 2, i);
        if (sqlite3_step(raw.upsert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(raw.db));
        sqlite3_reset(raw.upsert);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawSqliteUpsert);

void PrefsGetInt_Sqlite(benchmark::State& state) {
    ScratchDir dir;
    if (!useStoreIn(dir, state)) return;
    for (const char* key : kKeys) mb::Prefs::setInt(key, 1);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mb::Prefs::getInt(kKeys[i++ & 7]));
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(PrefsGetInt_Sqlite);

void RawSqliteSelect(benchmark::State& state) {
    ScratchDir dir;
    RawDb raw(dir.path() / "raw.sqlite");
    for (const char* key : kKeys) {
        sqlite3_bind_text(raw.upsert, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_int(raw.upsert, 2, 1);
        sqlite3_step(raw.upsert);
        sqlite3_reset(raw.upsert);
    }
    int i = 0;
    for (auto _ : state) {
        sqlite3_bind_text(raw.select, 1, kKeys[i++ & 7], -1, SQLITE_STATIC);
        if (sqlite3_step(raw.select) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(raw.select, 0));
        sqlite3_reset(raw.select);
    }
}
BENCHMARK(RawSqliteSelect);

// The in-memory store, for scale: what the game pays in tests and before a store is opened.
void PrefsSetInt_Memory(benchmark::State& state) {
    mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
    int i = 0;
    for (auto _ : state) {
        mb::Prefs::setInt(kKeys[i & 7], i);
        ++i;
    }
    mb::Prefs::setBackend(nullptr);
}
BENCHMARK(PrefsSetInt_Memory);

}  // namespace
