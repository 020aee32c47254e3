#include "engine/prefs/PrefsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "engine/prefs/SqlitePrefs.h"

namespace fs = std::filesystem;

namespace mb {
namespace {

// SQLite's companions of a database file; they go wherever the file goes, or an old write-ahead log
// would be replayed into the fresh store.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    return {};
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

bool anyExists(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) return true;
    for (const char* suffix : kCompanionSuffixes) {
        if (fs::exists(fs::symlink_status(file.string() + suffix, ec))) return true;
    }
    return false;
}

// Renames the store file and its companions to an unused "<file>.damaged-<stamp>[-n]" name.
std::optional<fs::path> setAside(const fs::path& file, std::string& error) {
    const std::string base = file.string() + ".damaged-" + utcStamp();
    fs::path target = base;
    for (int n = 2; anyExists(target); ++n) target = base + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(file, target, ec);
    if (ec) {
        error = fmt::format("cannot move the damaged store '{}' aside: {}", file.string(), ec.message());
        return std::nullopt;
    }
    for (const char* suffix : kCompanionSuffixes) {
        const fs::path from = file.string() + suffix;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::rename(from, target.string() + suffix, ec);
        // A log that cannot travel with its file must at least not stay behind for the fresh store.
        if (ec) fs::remove(from, ec);
        if (ec) {
            error = fmt::format("cannot move '{}' aside: {}", from.string(), ec.message());
            return std::nullopt;
        }
    }
    return target;
}

PrefsOpenResult failure(fs::path file, std::string error) {
    PrefsOpenResult result;
    result.file = std::move(file);
    result.error = std::move(error);
    return result;
}

PrefsOpenResult openIn(const fs::path& dir) {
    if (dir.empty()) {
        return failure(
            {}, "no data directory: neither XDG_DATA_HOME nor a home directory is set; pass --data-dir");
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return failure({}, fmt::format("cannot create data directory '{}': {}", dir.string(), ec.message()));
    }
    if (!fs::is_directory(dir, ec)) {
        return failure({},
                       fmt::format("cannot use data directory '{}': it is not a directory", dir.string()));
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return failure(
            {}, fmt::format("cannot write to data directory '{}': {}", dir.string(), std::strerror(errno)));
    }

    const fs::path file = dir / kPrefsFileName;
    auto opened = SqlitePrefs::open(file);
    if (opened.status == SqlitePrefs::OpenStatus::Damaged) {
        std::string error;
        const auto aside = setAside(file, error);
        if (!aside) return failure(file, error);
        log::get().warn("preferences store '{}' is damaged ({}); moved it to '{}' and starting a fresh store",
                        file.string(), opened.error, aside->string());
        opened = SqlitePrefs::open(file);
    }
    if (opened.status != SqlitePrefs::OpenStatus::Ok) {
        return failure(file,
                       fmt::format("cannot open preferences store '{}': {}", file.string(), opened.error));
    }
    PrefsOpenResult result;
    result.file = file;
    result.store = std::move(opened.store);
    return result;
}

}  // namespace

fs::path defaultDataDirectory() {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "metrobrawl";
    }
    const fs::path home = homeDirectory();
    if (home.empty()) return {};
    return home / ".local" / "share" / "metrobrawl";
}

PrefsOpenResult openPrefsStore(const std::optional<fs::path>& dataDir) {
    try {
        return openIn(dataDir ? *dataDir : defaultDataDirectory());
    } catch (const std::exception& e) {
        return failure({}, fmt::format("cannot open the preferences store: {}", e.what()));
    }
}

}  // namespace mb
