#pragma once
// The durable preferences store: one SQLite file, one row per key. Every set is its own committed
// transaction in WAL mode with synchronous=NORMAL, so a killed process keeps everything it set (a power
// cut may lose the last few, which flush() guards against). Main thread only, like the rest of the game.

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
    // permission to create it, disk errors, locked by another process): a fresh file would fare no better.
    enum class OpenStatus { Ok, Damaged, Failed };
    struct OpenResult {
        std::unique_ptr<SqlitePrefs> store;
        OpenStatus status = OpenStatus::Failed;
        std::string error;
    };

    // Opens or creates the store file; the directory must exist. Never throws.
    static OpenResult open(const std::filesystem::path& file);

    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    std::optional<int32_t> get(std::string_view key) const override;
    void set(std::string_view key, int32_t value) override;
    bool has(std::string_view key) const override;
    // Retries writes the disk refused, then checkpoints the WAL into the main file (which syncs both).
    void flush() override;

    const std::filesystem::path& file() const { return file_; }
    // Writes the disk refused so far; they still read back in this run and are retried on flush().
    size_t unsavedCount() const { return unsaved_.size(); }

  private:
    explicit SqlitePrefs(std::filesystem::path file) : file_(std::move(file)) {}
    static int prepareStatements(SqlitePrefs& store);
    bool write(std::string_view key, int32_t value);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::map<std::string, int32_t, std::less<>> unsaved_;
};

}  // namespace mb
