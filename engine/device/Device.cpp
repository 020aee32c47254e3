#include "engine/device/Device.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace mb {
namespace {

// Far beyond any page in settings; keeps a runaway string out of the argument list.
constexpr size_t kMaxUrlLength = 8192;

struct DeviceState {
    Device::UrlLauncher launcher;
    bool quitRequested = false;
    std::optional<Reachability> reachabilityOverride;
};

DeviceState& state() {
    static DeviceState s;
    return s;
}

// The address as it may appear in a log line: control bytes shown as \xNN so a refused address cannot
// forge log lines of its own.
std::string printable(std::string_view url) {
    std::string out;
    for (const char c : url.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    if (url.size() > 200) out += "...";
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Why the address must not be opened, or nothing when it may.
std::optional<std::string> refusal(std::string_view url) {
    if (url.empty()) return "the address is empty";
    if (url.size() > kMaxUrlLength)
        return fmt::format("the address is longer than {} characters", kMaxUrlLength);
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "the address contains a control character";
        if (u == ' ') return "the address contains whitespace";
    }
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return "the address has no scheme; only http and https are opened";
    const std::string_view scheme = url.substr(0, colon);
    if (!equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) {
        return fmt::format("the scheme '{}' is not http or https", printable(scheme));
    }
    const std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return "the address has no '//' after its scheme";
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (authority.empty()) return "the address has no host";
    return std::nullopt;
}

// Starts xdg-open directly (no shell: the address is one argument and nothing in it is interpreted)
// and reaps it on a thread of its own, so neither the frame waits nor a zombie stays behind.
void openWithXdgOpen(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The browser gets neither our open files nor our terminal input.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t reset;
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    sigaddset(&reset, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &reset);
    // Its own session: a Ctrl-C meant for the game does not close the browser.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log::get().warn("cannot open '{}' in the browser: xdg-open: {}", printable(url), std::strerror(rc));
        return;
    }

    // The reaper holds its own reference to the logger, which may outlive the engine's static one.
    auto logger = spdlog::get("metrobrawl");
    try {
        std::thread([pid, logger, shown = printable(url)] {
            int status = 0;
            pid_t done = 0;
            do {
                done = waitpid(pid, &status, 0);
            } while (done < 0 && errno == EINTR);
            if (done == pid && logger && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
                logger->warn("xdg-open '{}' exited with status {}", shown, WEXITSTATUS(status));
            }
        }).detach();
    } catch (const std::system_error& e) {
        log::get().warn("cannot watch xdg-open (pid {}): {}", pid, e.what());
    }
}

}  // namespace

void Device::openAddress(std::string_view url) {
    if (auto why = refusal(url)) {
        log::get().warn("OpenURL refused '{}': {}", printable(url), *why);
        return;
    }
    const std::string address(url);
    log::get().info("OpenURL '{}'", address);
    if (const auto& launcher = state().launcher) {
        launcher(address);
    } else {
        openWithXdgOpen(address);
    }
}

void Device::setUrlLauncher(UrlLauncher launcher) {
    state().launcher = std::move(launcher);
}

void Device::quit() {
    if (!state().quitRequested) log::get().info("Device.Quit requested");
    state().quitRequested = true;
}

bool Device::quitRequested() {
    return state().quitRequested;
}

void Device::clearQuitRequest() {
    state().quitRequested = false;
}

Reachability Device::reachability() {
    if (const auto& forced = state().reachabilityOverride) return *forced;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        log::get().warn("cannot list network interfaces ({}); reporting not reachable", std::strerror(errno));
        return Reachability::Offline;
    }
    const Reachability found = reachabilityOf(interfaces);
    freeifaddrs(interfaces);
    return found;
}

void Device::setReachabilityOverride(std::optional<Reachability> reachability) {
    state().reachabilityOverride = reachability;
}

}  // namespace mb
