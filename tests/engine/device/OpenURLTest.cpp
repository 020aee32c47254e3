// Opening web pages: which addresses are refused, and how an accepted one reaches the system browser.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/device/Device.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Replaces the browser with a recorder for one test.
class OpenURLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The launcher captures this fixture, so TearDown has to replace it before opened_ is
        // destroyed.
        Device::setUrlLauncher([this](const std::string& url) { opened_.push_back(url); });
    }
    void TearDown() override { Device::setUrlLauncher({}); }
    std::vector<std::string> opened_;
};

TEST_F(OpenURLTest, RefusesEverythingButHttpAndHttpsWithAWarning) {
    struct Case {
        std::string url;
        const char* why;
    };
    // Each row pairs an address with a fragment of the reason that must be logged. The NUL row
    // needs the s suffix, since a plain literal would end at the NUL and pass as a valid address.
    // The last row is 21 + 9000 = 9021 characters long.
    const Case cases[] = {
        {"file:///etc/passwd", "scheme 'file'"},
        {"javascript:alert(1)", "scheme 'javascript'"},
        {"data:text/html,<script>x</script>", "scheme 'data'"},
        {"ftp://files.example.test/a", "scheme 'ftp'"},
        {"mailto:someone@example.test", "scheme 'mailto'"},
        {"", "empty"},
        {"http//example.test", "no scheme"},
        {"/privacy.html", "no scheme"},
        {"www.example.test", "no scheme"},
        {"http:example.test", "no '//'"},
        {"https://", "no host"},
        {"http:///etc/passwd", "no host"},
        {"https://example.test/a b", "whitespace"},
        {" https://example.test", "whitespace"},
        {"https://example.test/\nSet-Cookie: x", "control character"},
        {"https://example.test/\t", "control character"},
        {"https://example.test/\x7f", "control character"},
        {"https://example.test/\0.html"s, "control character"},
        // not from a literal: GCC 12 warns falsely about the copy (stringop-overflow)
        {std::string("https://example.test/").append(9000, 'a'), "longer than"},
    };
    for (const auto& c : cases) {
        test::LogCapture logs;
        Device::openAddress(c.url);
        EXPECT_TRUE(logs.has(spdlog::level::warn, "OpenURL refused")) << c.url;
        EXPECT_TRUE(logs.has(spdlog::level::warn, c.why)) << c.url;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(opened_.empty()) << "first opened: " << opened_.front();
}

// The line break has to appear in the log as the four characters \x0a, which keeps the rest of the
// address on the same log line.
TEST_F(OpenURLTest, RefusedAddressCannotWriteLinesIntoTheLog) {
    test::LogCapture logs;
    Device::openAddress("https://example.test/\n[error] forged line");
    EXPECT_TRUE(logs.has(spdlog::level::warn, "\\x0a[error] forged line"));
    EXPECT_FALSE(logs.has(spdlog::level::warn, "\n"));
}

TEST_F(OpenURLTest, OpensHttpAndHttpsInAnyCaseExactlyAsGiven) {
    const std::vector<std::string> accepted = {
        "http://example.test/privacy",
        "HTTPS://EXAMPLE.TEST/Terms?x=1#top",
        "hTtP://example.test",
        "https://x.test/?a=1;touch${IFS}/tmp/pwned&b=$(id)",
        "https://example.test/caf%C3%A9/\xE6\x9D\xB1",
    };
    for (const auto& url : accepted) Device::openAddress(url);
    // Comparing whole vectors checks order, count and bytes together: no case folding, no
    // re-encoding, and shell characters left as they are.
    EXPECT_EQ(opened_, accepted);
}

// A stand-in xdg-open first in PATH, writing the number of its arguments and each argument (ended by
// a NUL byte) to a file.
class XdgOpenSpawnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty launcher selects the real path that runs xdg-open, which these tests then
        // redirect through PATH.
        Device::setUrlLauncher({});
        const char* path = std::getenv("PATH");
        oldPath_ = path ? std::optional<std::string>(path) : std::nullopt;
        const fs::path script = bin_ / "xdg-open";
        // The script collects its output in a .part file and renames it at the end, so a test that
        // sees the final file can read it whole.
        test::writeFile(script,
                        "#!/bin/sh\n"
                        "out=\"$MB_FAKE_XDG_OUT\"\n"
                        "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n"
                        "mv \"$out.part\" \"$out\"\n");
        chmod(script.c_str(), 0755);
        // The old PATH stays behind the test directory because the script itself needs mv.
        setenv("PATH", (bin_.path().string() + ":" + oldPath_.value_or("/usr/bin:/bin")).c_str(), 1);
        setenv("MB_FAKE_XDG_OUT", out_.c_str(), 1);
    }
    void TearDown() override {
        if (oldPath_) setenv("PATH", oldPath_->c_str(), 1);
        unsetenv("MB_FAKE_XDG_OUT");
    }

    // Children of this process that the system still lists, zombies included.
    static std::vector<pid_t> children() {
        // Finds children by scanning /proc for processes whose parent is this one. A zombie keeps
        // its entry there until it is waited for, so an empty result also means that all were
        // reaped.
        std::vector<pid_t> found;
        const std::string self = std::to_string(getpid());
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
            const size_t close = line.rfind(')');
            // A process may end between the directory listing and this read; the line is then
            // empty and the entry is skipped.
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid == self) found.push_back(std::stoi(name));
        }
        return found;
    }

    // Polls every 10 ms and gives up after 10 seconds. The condition is tested before the
    // deadline, so one that already holds returns true at once.
    template <class Done>
    static bool waitFor(Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    test::TempDir bin_;
    // Built from bin_, so it must stay declared after it.
    fs::path out_ = bin_ / "args";
    std::optional<std::string> oldPath_;
};

TEST_F(XdgOpenSpawnTest, AddressArrivesAsOneArgumentAndNoShellRunsIt) {
    // A shell would split this at the semicolon and run touch, with ${IFS} standing in for the
    // space. The file /tmp/pwned is therefore the sign that one was involved, and any leftover is
    // removed first.
    const std::string url = "https://x.test/?a=1;touch${IFS}/tmp/pwned&b=$(id)";
    std::error_code ec;
    fs::remove("/tmp/pwned", ec);

    const auto started = std::chrono::steady_clock::now();
    Device::openAddress(url);
    // The frame does not wait for the browser.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    ASSERT_TRUE(waitFor([&] { return fs::exists(out_); })) << "the stand-in xdg-open never ran";
    const std::string written = test::readFile(out_);
    // The leading 1 is the argument count, and the NUL closes that single argument.
    EXPECT_EQ(written, "1\n" + url + '\0');
    EXPECT_FALSE(fs::exists("/tmp/pwned"));
    // Reaped in the background: no zombie is left behind.
    EXPECT_TRUE(waitFor([] { return children().empty(); })) << "child still listed: " << children().front();
}

TEST_F(XdgOpenSpawnTest, MissingXdgOpenIsAWarningNotACrash) {
    test::TempDir empty;
    // With only an empty directory in PATH the lookup has to fail; TearDown brings the old value
    // back.
    setenv("PATH", empty.path().c_str(), 1);
    test::LogCapture logs;
    Device::openAddress("https://example.test/");
    EXPECT_TRUE(logs.has(spdlog::level::warn, "xdg-open: No such file or directory"));
    // Checked without waiting: a failed launch must have cleaned up its child by the time
    // openAddress returns.
    EXPECT_TRUE(children().empty());
}

}  // namespace
}  // namespace mb
