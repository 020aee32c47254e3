#include "engine/prefs/SqlitePrefs.h"

#include <sqlite3.h>

#include <unistd.h>

#include <limits>
#include <system_error>

#include "engine/core/Log.h"

namespace mb {
namespace {

// Marks a file as ours, so another program's database in our place counts as damaged instead of
// getting a prefs table added to it. 'MBPF'.
constexpr int kApplicationId = 0x4D425046;
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT, WITHOUT "
    "ROWID;"
    "PRAGMA application_id = 1296191558;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
static_assert(kApplicationId == 1296191558 && kSchemaVersion == 1, "keep kCreateSchema in step");
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// A null data pointer would bind SQL NULL, which is not the empty key.
const char* keyData(std::string_view key) {
    return key.data() != nullptr ? key.data() : "";
}

bool isDamage(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_CANTOPEN:  // only reached for a file that exists; see open()
            return true;
        default:
            return false;
    }
}

std::string describe(sqlite3* db, int rc) {
    const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return fmt::format("{} (sqlite code {})", msg, rc);
}

// Runs one fixed statement and returns the first column of its first row as text.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    out.clear();
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text != nullptr) out = reinterpret_cast<const char*>(text);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

}  // namespace

int SqlitePrefs::prepareStatements(SqlitePrefs& store) {
    int rc = sqlite3_prepare_v3(store.db_, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &store.select_, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_prepare_v3(store.db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &store.upsert_, nullptr);
}

SqlitePrefs::OpenResult SqlitePrefs::open(const std::filesystem::path& file) {
    OpenResult result;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    std::unique_ptr<SqlitePrefs> store(new SqlitePrefs(file));

    bool opened = false;
    auto fail = [&](int rc, const std::string& what) {
        // Once the file itself is open, a file SQLite cannot open is its -wal or -shm: not damage.
        const int primary = rc & 0xff;
        result.status = isDamage(rc) && !(primary == SQLITE_CANTOPEN && (opened || !existed))
                            ? OpenStatus::Damaged
                            : OpenStatus::Failed;
        result.error = fmt::format("{}: {}", what, describe(store->db_, rc));
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            result.error = fmt::format("another program holds the store's lock ({}); close it and start again",
                                       describe(store->db_, rc));
        } else if (result.status == OpenStatus::Failed &&
                   (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)) {
            result.error = fmt::format("{}: {}; check that this user may write the file and its -wal and -shm",
                                       what, describe(store->db_, rc));
        }
        store.reset();  // closes the connection before anyone renames the file
        return std::move(result);
    };

    // Never through a link: the store is the file in the data folder, not whatever a link points at.
    int rc = sqlite3_open_v2(file.c_str(), &store->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) return fail(rc, "cannot open");
    opened = true;
    // SQLite quietly opens a file it may not write read-only. The player's progress is in there and
    // sound, so this is an error to fix, not a file to set aside.
    if (sqlite3_db_readonly(store->db_, "main") == 1) {
        result.status = OpenStatus::Failed;
        result.error = "the file is read-only for this user";
        return result;
    }
    sqlite3_extended_result_codes(store->db_, 1);
    sqlite3_busy_timeout(store->db_, kOpenWaitMs);
    // Until the file has proved to be ours, closing must not checkpoint: that would write a write-ahead
    // log into a damaged file and delete the log, when both should be set aside as they are.
    sqlite3_db_config(store->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Only reads until the file is known to be ours. The first read of the header is where a file of
    // garbage shows itself.
    std::string text;
    rc = queryText(store->db_, "PRAGMA quick_check", text);
    if (rc != SQLITE_OK) return fail(rc, "integrity check failed");
    if (text != "ok") return fail(SQLITE_CORRUPT, fmt::format("integrity check failed: {}", text));
    std::string tables;
    rc = queryText(store->db_, "SELECT count(*) FROM sqlite_schema", tables);
    if (rc != SQLITE_OK) return fail(rc, "cannot read the schema");
    if (tables != "0") {
        rc = queryText(store->db_, "PRAGMA application_id", text);
        if (rc != SQLITE_OK) return fail(rc, "cannot read the application id");
        if (text != std::to_string(kApplicationId)) {
            return fail(SQLITE_FORMAT, "the file is a database of another program");
        }
        // Our own id with the wrong columns fails here, and so counts as damaged too.
        if (prepareStatements(*store) != SQLITE_OK) return fail(SQLITE_SCHEMA, "unexpected prefs table");
    }

    rc = queryText(store->db_, "PRAGMA journal_mode = WAL", text);
    if (rc != SQLITE_OK) return fail(rc, "cannot switch to WAL mode");
    if (text != "wal") {
        log::get().warn("preferences store '{}' runs in journal mode '{}', not WAL", file.string(), text);
    }
    rc = queryText(store->db_, "PRAGMA synchronous = NORMAL", text);
    if (rc != SQLITE_OK) return fail(rc, "cannot set synchronous mode");
    if (tables == "0") {
        char* err = nullptr;
        rc = sqlite3_exec(store->db_, kCreateSchema, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) return fail(rc, "cannot create the prefs table");
        rc = prepareStatements(*store);
        if (rc != SQLITE_OK) return fail(rc, "cannot prepare statements");
    }
    // SQLite opens a store whose write-ahead log or shared-memory index it may not write as if all were
    // well (another user's files, a directory in their place); only the first save would fail. One
    // real write, rolled back, finds that out now, and waits a while for another program's lock.
    rc = sqlite3_exec(store->db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(store->db_,
                          "INSERT INTO prefs(key, value) VALUES('', 0) ON CONFLICT(key) DO UPDATE SET value = value",
                          nullptr, nullptr, nullptr);
    }
    const int writeRc = rc;
    if (sqlite3_get_autocommit(store->db_) == 0) sqlite3_exec(store->db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (writeRc != SQLITE_OK) return fail(writeRc, "the store cannot be written");
    sqlite3_busy_timeout(store->db_, kBusyWaitMs);
    // Ours and sound: from now on closing checkpoints and removes the log, as usual.
    sqlite3_db_config(store->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    result.status = OpenStatus::Ok;
    result.store = std::move(store);
    return result;
}

SqlitePrefs::~SqlitePrefs() {
    if (const std::string lost = close(); !lost.empty()) log::get().error("{}", lost);
}

std::string SqlitePrefs::close(int waitMs) {
    if (db_ != nullptr) {
        if (!unsaved_.empty()) {
            sqlite3_busy_timeout(db_, waitMs);
            flush();
        }
        sqlite3_finalize(select_);
        sqlite3_finalize(upsert_);
        select_ = upsert_ = nullptr;
        // The last connection to close checkpoints the WAL and removes it.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (folderLock_ >= 0) {
        ::close(folderLock_);
        folderLock_ = -1;
    }
    if (unsaved_.empty()) return {};
    std::string keys;
    for (const auto& [key, value] : unsaved_) {
        (void)value;
        if (keys.size() > 60) {
            keys += ", ...";
            break;
        }
        keys += (keys.empty() ? "'" : ", '") + key + "'";
    }
    const std::string lost = fmt::format("preferences store '{}': {} value(s) could not be saved ({}): {}",
                                         file_.string(), unsaved_.size(), keys, lastWriteError_);
    unsaved_.clear();
    return lost;
}

std::optional<int32_t> SqlitePrefs::get(std::string_view key) const {
    if (!unsaved_.empty()) {
        if (auto it = unsaved_.find(key); it != unsaved_.end()) return it->second;
    }
    if (db_ == nullptr) return std::nullopt;
    sqlite3_bind_text(select_, 1, keyData(key), static_cast<int>(key.size()), SQLITE_STATIC);
    std::optional<int32_t> value;
    const int rc = sqlite3_step(select_);
    if (rc == SQLITE_ROW) {
        const sqlite3_int64 stored = sqlite3_column_int64(select_, 0);
        if (stored >= std::numeric_limits<int32_t>::min() && stored <= std::numeric_limits<int32_t>::max()) {
            value = static_cast<int32_t>(stored);
        } else {
            // Never written by us; reading it as absent keeps the caller's default in force.
            log::get().warn("preferences key '{}' holds {}, outside the integer range; reading it as absent",
                            key, stored);
        }
    } else if (rc != SQLITE_DONE) {
        log::get().error("preferences store '{}': cannot read key '{}': {}", file_.string(), key,
                         describe(db_, rc));
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);  // drop the pointer into the caller's string
    return value;
}

bool SqlitePrefs::has(std::string_view key) const {
    return get(key).has_value();
}

bool SqlitePrefs::write(std::string_view key, int32_t value) {
    if (db_ == nullptr) return false;
    sqlite3_bind_text(upsert_, 1, keyData(key), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) {
        lastWriteError_ = describe(db_, rc);
        log::get().error("preferences store '{}': cannot write key '{}', keeping it to try again: {}",
                         file_.string(), key, lastWriteError_);
        return false;
    }
    return true;
}

void SqlitePrefs::set(std::string_view key, int32_t value) {
    if (write(key, value)) {
        if (!unsaved_.empty()) {
            if (auto it = unsaved_.find(key); it != unsaved_.end()) unsaved_.erase(it);
            // The disk or the lock let this one through: the ones kept from before may land too.
            retryUnsaved();
        }
        return;
    }
    // Keep the value for this run so every later read still sees what the game wrote.
    if (auto it = unsaved_.find(key); it != unsaved_.end()) {
        it->second = value;
    } else {
        unsaved_.emplace(std::string(key), value);
    }
}

void SqlitePrefs::retryUnsaved() {
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        it = write(it->first, it->second) ? unsaved_.erase(it) : std::next(it);
    }
}

void SqlitePrefs::flush() {
    if (db_ == nullptr) return;
    retryUnsaved();
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
        log::get().error("preferences store '{}': cannot flush: {}", file_.string(), describe(db_, rc));
    }
}

}  // namespace mb
