#pragma once
// The durable preferences store: one SQLite file, one row per key. Every set is its own committed
// transaction in WAL mode with synchronous=NORMAL, so a killed process keeps everything it set (a power
// cut may lose the last few, which flush() guards against). Main thread only, like the rest of the game.
//
// A write the disk or another program's lock refuses is never dropped: it still reads back in this run,
// is retried after every later write that lands, on flush() and on close(), and close() says what could
// not be saved in the end.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/prefs/PrefsBackend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mb {

class SqlitePrefs final : public PrefsBackend {
  public:
    // Damaged: the file is there but is no usable store (not a database, corrupted, someone else's
    // schema, unreadable); the caller may set it aside and start afresh. Failed: anything else (no
    // permission to create or write it or its companions, disk errors, locked by another program past
    // the wait): a fresh file would fare no better.
    enum class OpenStatus { Ok, Damaged, Failed };
    struct OpenResult {
        std::unique_ptr<SqlitePrefs> store;
        OpenStatus status = OpenStatus::Failed;
        std::string error;
    };

    // Opens or creates the store file, never through a symbolic link; the directory must exist. The
    // store is proved writable by a write that is rolled back. Never throws.
    static OpenResult open(const std::filesystem::path& file);

    // How long a write waits for another program's lock: during play a frame must not freeze for long;
    // at open and close there is time to wait.
    static constexpr int kBusyWaitMs = 250;
    static constexpr int kOpenWaitMs = 2000;
    static constexpr int kCloseWaitMs = 2000;

    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    std::optional<int32_t> get(std::string_view key) const override;
    void set(std::string_view key, int32_t value) override;
    bool has(std::string_view key) const override;
    // Retries writes the disk refused, then checkpoints the WAL into the main file (which syncs both).
    void flush() override;
    // Retries what is unsaved (waiting up to `waitMs` for a lock), checkpoints and closes. Returns "" when
    // everything the game set is on disk, else one line saying what was lost and why. The store answers
    // nothing after this; the destructor closes a store nobody closed and logs the loss.
    std::string close(int waitMs = kCloseWaitMs);
    // Keeps `fd` (the data folder's lock) open until the store is closed.
    void holdFolderLock(int fd) { folderLock_ = fd; }

    const std::filesystem::path& file() const { return file_; }
    // Writes the disk refused so far; they still read back in this run and are retried on flush().
    size_t unsavedCount() const { return unsaved_.size(); }

  private:
    explicit SqlitePrefs(std::filesystem::path file) : file_(std::move(file)) {}
    static int prepareStatements(SqlitePrefs& store);
    bool write(std::string_view key, int32_t value);
    void retryUnsaved();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::map<std::string, int32_t, std::less<>> unsaved_;
    std::string lastWriteError_;
    int folderLock_ = -1;
};

}  // namespace mb
