#include "engine/prefs/PrefsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>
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

PrefsOpenResult failure(fs::path dir, fs::path file, std::string error) {
    PrefsOpenResult result;
    result.dir = std::move(dir);
    result.file = std::move(file);
    result.error = std::move(error);
    return result;
}

// What stands where a file of the store should be, for messages.
const char* describeType(fs::file_type type) {
    switch (type) {
        case fs::file_type::symlink: return "a symbolic link";
        case fs::file_type::directory: return "a folder";
        case fs::file_type::fifo: return "a named pipe";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::block:
        case fs::file_type::character: return "a device";
        default: return "not a regular file";
    }
}

// The data folder's lock, open for as long as the store is: flock() on the folder itself, so no file
// is left behind, and the lock goes with the process however it ends.
struct FolderLock {
    int fd = -1;
    ~FolderLock() {
        if (fd >= 0) close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// "" or the error; without a lock (a folder this user may not list) the game goes on with a warning.
std::string lockFolder(const fs::path& dir, FolderLock& lock) {
    lock.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0) {
        log::get().warn("cannot lock data directory '{}' ({}): a second copy of the game would not be noticed",
                        dir.string(), std::strerror(errno));
        return {};
    }
    if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EWOULDBLOCK) {
        return fmt::format("another copy of the game is using data directory '{}'; close it first",
                           dir.string());
    }
    log::get().warn("cannot lock data directory '{}' ({}): a second copy of the game would not be noticed",
                    dir.string(), std::strerror(errno));
    return {};
}

// The store holds the remote service's sign-in token: the folder the game makes for it is the
// player's alone (0700). Its parents are made as usual; a folder that exists is left as it is.
void makeDataFolder(const fs::path& dir, std::error_code& ec) {
    if (fs::exists(fs::symlink_status(dir, ec))) return;
    ec.clear();
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (ec) return;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ec = std::error_code(errno, std::generic_category());
}

// The store file and its companions are the player's alone (0600), whatever the umask: a missing
// store file is made so before SQLite opens it (SQLite gives its -wal and -shm the file's mode), and
// one kept from an earlier run with wider modes is narrowed, and so is a copy set aside. Never
// through a link. A file this user cannot narrow (not its owner) keeps working with a warning.
void keepToOwner(const fs::path& file) {
    auto narrow = [](const fs::path& f, bool create) {
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT | O_EXCL : 0);
        const int fd = open(f.c_str(), flags, 0600);
        if (fd < 0) return;  // gone, a link or not ours to open: the open that follows says what is wrong
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0 && fchmod(fd, st.st_mode & 0700) != 0) {
            const int error = errno;
            log::get().warn("cannot make '{}' private to this user: {}", f.string(), std::strerror(error));
        }
        close(fd);
    };
    std::error_code ec;
    narrow(file, !fs::exists(fs::symlink_status(file, ec)));
    for (const char* suffix : kCompanionSuffixes) {
        const fs::path companion = file.string() + suffix;
        if (fs::exists(fs::symlink_status(companion, ec))) narrow(companion, false);
    }
}

PrefsOpenResult openIn(const fs::path& dir) {
    if (dir.empty()) {
        return failure(
            {}, {}, "no data directory: neither XDG_DATA_HOME nor a home directory is set; pass --data-dir");
    }
    std::error_code ec;
    makeDataFolder(dir, ec);
    if (ec) {
        return failure(dir, {},
                       fmt::format("cannot create data directory '{}': {}", dir.string(), ec.message()));
    }
    if (!fs::is_directory(dir, ec)) {
        return failure(dir, {},
                       fmt::format("cannot use data directory '{}': {}", dir.string(), std::strerror(ENOTDIR)));
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return failure(dir, {},
                       fmt::format("cannot write to data directory '{}': {}", dir.string(), std::strerror(errno)));
    }
    FolderLock lock;
    if (std::string error = lockFolder(dir, lock); !error.empty()) return failure(dir, {}, error);

    const fs::path file = dir / kPrefsFileName;
    fs::path movedTo;  // where a damaged store went, for the player to be told
    // Only a regular file is opened: a link (dangling, to a file elsewhere, to a device, a loop), a
    // pipe or a folder in its place is moved aside, never followed or opened.
    if (const auto st = fs::symlink_status(file, ec); fs::exists(st) && !fs::is_regular_file(st)) {
        std::string error;
        const auto aside = setAside(file, error);
        if (!aside) return failure(dir, file, error);
        log::get().warn("preferences store '{}' is damaged (it is {}, not a file); moved it to '{}' and starting "
                        "a fresh store",
                        file.string(), describeType(st.type()), aside->string());
        movedTo = *aside;
    }
    // A regular store file with a -wal or -shm that is not one would fail or write through a link:
    // that is the player's progress and not ours to set aside.
    for (const char* suffix : kCompanionSuffixes) {
        const fs::path companion = file.string() + suffix;
        if (const auto st = fs::symlink_status(companion, ec); fs::exists(st) && !fs::is_regular_file(st)) {
            return failure(dir, file,
                           fmt::format("cannot open preferences store '{}': '{}' is {}, not a file; move it away",
                                       file.string(), companion.string(), describeType(st.type())));
        }
    }

    keepToOwner(file);
    auto opened = SqlitePrefs::open(file);
    if (opened.status == SqlitePrefs::OpenStatus::Damaged) {
        std::string error;
        const auto aside = setAside(file, error);
        if (!aside) return failure(dir, file, error);
        log::get().warn("preferences store '{}' is damaged ({}); moved it to '{}' and starting a fresh store",
                        file.string(), opened.error, aside->string());
        movedTo = *aside;
        keepToOwner(*aside);
        keepToOwner(file);
        opened = SqlitePrefs::open(file);
    }
    if (opened.status != SqlitePrefs::OpenStatus::Ok) {
        return failure(dir, file,
                       fmt::format("cannot open preferences store '{}': {}", file.string(), opened.error));
    }
    PrefsOpenResult result;
    result.dir = dir;
    result.file = file;
    result.store = std::move(opened.store);
    result.store->holdFolderLock(lock.release());
    result.setAside = movedTo;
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

fs::path dataFolderFor(const fs::path& given, std::string& note) {
    std::error_code ec;
    if (!fs::is_directory(given, ec)) return given;  // made as the game's own, or refused as no folder
    if (fs::exists(fs::symlink_status(given / kPrefsFileName, ec))) return given;
    // Empty, or holding only what a store leaves (its companions, copies set aside).
    bool onlyStoreFiles = true;
    fs::directory_iterator entries(given, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        if (entries->path().filename().string().rfind(kPrefsFileName, 0) != 0) {
            onlyStoreFiles = false;
            break;
        }
    }
    if (!ec && onlyStoreFiles) return given;
    const fs::path own = given / kDataFolderName;
    note = fmt::format("data directory '{}' holds other files: keeping saved progress in '{}'", given.string(),
                       own.string());
    return own;
}

PrefsOpenResult openPrefsStore(const std::optional<fs::path>& dataDir) {
    try {
        if (!dataDir) return openIn(defaultDataDirectory());
        if (dataDir->empty()) return failure({}, {}, "no data directory: the one given is an empty path");
        std::string note;
        const fs::path dir = dataFolderFor(*dataDir, note);
        if (!note.empty()) log::get().warn("{}", note);
        PrefsOpenResult result = openIn(dir);
        if (!result.error.empty() && dir != *dataDir)
            result.error += fmt::format(" (given: '{}')", dataDir->string());
        return result;
    } catch (const std::exception& e) {
        return failure({}, {}, fmt::format("cannot open the preferences store: {}", e.what()));
    }
}

}  // namespace mb
