// The real program with the real local remote configuration service beside it on a loopback port, as
// scripts/play.sh runs them: the scripted player goes from build position 0 through the consent scene
// and the menus into level 0 and wins it, headless. What the service's flags switch on shows at its
// placement and what they switch off does not; the flags fetched are cached in the store, and a later
// run with the service down or the device offline plays on those; the consent paths (refused on the
// form, given on an earlier run, the game's own panel offline) decide whether the ads are personalised.
// Each run's ads are read from the overlay's log lines ("ad overlay: interstitial shown (...)").

#include "app/Program.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "support/Memory.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using mbtest::readFile;

nlohmann::json shippedFlags() {
    return nlohmann::json::parse(readFile(fs::path(MB_SOURCE_ASSET_DIR) / ".." / "tools" / "configserver" / "flags.json"));
}

// tools/configserver, started as play.sh starts it: a flags file, any free loopback port, the port
// written to a file once it listens. Stopped with SIGTERM, as play.sh does when the game exits.
class ConfigService {
  public:
    ConfigService(const fs::path& dir, const nlohmann::json& flags) : flagsFile_(dir / "flags.json"), portFile_(dir / "port") {
        fs::create_directories(dir);
        setFlags(flags);
        const std::string flagsArg = flagsFile_.string(), portArg = portFile_.string();
        const char* argv[] = {MB_CONFIGSERVER_BINARY, "--flags", flagsArg.c_str(), "--port", "0", "--port-file",
                              portArg.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, MB_CONFIGSERVER_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && pid_ > 0 && readFile(portFile_).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port_ = std::atoi(readFile(portFile_).c_str());
    }
    ~ConfigService() { stop(); }
    ConfigService(const ConfigService&) = delete;
    ConfigService& operator=(const ConfigService&) = delete;

    // The service reads its file on every fetch: a flag can be switched between runs.
    void setFlags(const nlohmann::json& flags) const { std::ofstream(flagsFile_, std::ios::trunc) << flags.dump(2); }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool listening() const { return port_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    fs::path flagsFile_, portFile_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct GameRun : mbtest::ProgramRun {
    // Where `text` first appears, or npos.
    size_t at(const std::string& text) const { return output.find(text); }
};

// A place of its own: the data folder (the store), the state folder (the logs) and a copy of the
// game's assets whose simulated networks never fail a load, so that a missing ad is the flags' doing.
class AdsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy(mb::assetDirectory(), assets);
        nlohmann::json settings = nlohmann::json::parse(readFile(assets / "settings.json"));
        settings["adNetworks"]["failureRate"] = 0.0;
        std::ofstream(assets / "settings.json", std::ios::trunc) << settings.dump(2);
    }

    // The program headless from build position 0 with the scripted player, for 70 s of game time (level 0 is won and its interstitial closed by 55 s).
    // Level 0 every time: a run on a store an earlier run played would otherwise go on to the next level.
    GameRun play(const std::string& args) const {
        const std::string command = "MB_ASSET_DIR='" + assets.string() + "' XDG_STATE_HOME='" + (tmp / "state").string() +
                                    "' '" MB_METROBRAWL_BINARY "' --headless --autoplay --level 0 --frames 4200 --log-level info --data-dir '" +
                                    data.string() + "' " + args;
        GameRun r{mbtest::runCommand(command)};
        // After the win the scripted player presses NEXT and plays on: the level's end is the run up to there.
        if (const size_t next = r.output.find("autoplay: pressed NextBtn"); next != std::string::npos) r.output.resize(next);
        return r;
    }
    std::optional<int> stored(const std::string& key) const {
        auto opened = mb::SqlitePrefs::open(data / mb::kPrefsFileName);
        return opened.store ? opened.store->get(key) : std::nullopt;
    }
    void store(const std::map<std::string, int>& keys) const {
        fs::create_directories(data);
        auto opened = mb::SqlitePrefs::open(data / mb::kPrefsFileName);
        ASSERT_NE(opened.store, nullptr) << opened.error;
        for (const auto& [key, value] : keys) opened.store->set(key, value);
        EXPECT_EQ(opened.store->close(), "");
    }

    mbtest::TempDir tmp;
    fs::path data = tmp / "data";
    fs::path assets = tmp / "assets";
};

constexpr const char* kInterstitial = "ad overlay: interstitial shown";
constexpr const char* kBanner = "ad overlay: banner shown";
constexpr const char* kLevelWon = "autoplay: level 0 won";

struct FlagRow {
    const char* name;
    std::map<std::string, bool> flags;  // over the shipped flags.json
    bool interstitialAtTheWin;
    const char* network;  // the interstitial's, when one shows
    bool sanitizerSkips = false;
    friend void PrintTo(const FlagRow& row, std::ostream* os) { *os << row.name; }
};

class PlacementFlags : public AdsEndToEnd, public ::testing::WithParamInterface<FlagRow> {};

// The level-complete placement with the service's flags: its own flag, the interstitials' switch, the
// master switch and the network choice, each set at the service before the run.
TEST_P(PlacementFlags, TheServiceDecidesWhatShowsAtTheLevelsEnd) {
    const FlagRow& row = GetParam();
    // Each run costs the sanitizer build some 15 s; there the rows that only vary a flag are left to
    // the release build (the runs of the other tests go through the same code).
    if (mbtest::kSanitizedHeap && row.sanitizerSkips) GTEST_SKIP() << "a release-build row";
    nlohmann::json flags = shippedFlags();
    for (const auto& [key, on] : row.flags) flags[key] = on;
    ConfigService service(tmp.path(), flags);
    ASSERT_TRUE(service.listening());

    const GameRun run = play("--remote-config " + service.address());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(run.has(kLevelWon)) << run.output;
    EXPECT_EQ(run.count(kInterstitial), row.interstitialAtTheWin ? 1 : 0) << run.output;
    if (row.interstitialAtTheWin) {
        const std::string line = run.output.substr(run.at(kInterstitial), run.output.find('\n', run.at(kInterstitial)) - run.at(kInterstitial));
        EXPECT_NE(line.find(row.network), std::string::npos) << line;
        EXPECT_NE(line.find("non-personalised"), std::string::npos) << "the form was refused: " << line;
        EXPECT_GT(run.at(kInterstitial), run.at("autoplay: knocked out 2 of 2")) << "shown when the level was won";
    }
    if (flags["HideAllAds"].get<bool>()) {
        EXPECT_EQ(run.count(kBanner), 0) << run.output;
    }
    // What the service said is what the store keeps for the next run.
    for (const char* key : {"HideAllAds", "UseInterstitial", "UseAdmobInterstitial", "UseLevelComplete"})
        EXPECT_EQ(stored(key), flags[key].get<bool>() ? 1 : 0) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PlacementFlags,
    ::testing::Values(FlagRow{"AllOn", {}, true, "AdMob"},
                      FlagRow{"LevelCompleteOff", {{"UseLevelComplete", false}}, false, "", true},
                      FlagRow{"InterstitialsOff", {{"UseInterstitial", false}}, false, "", true},
                      FlagRow{"HideAllAds", {{"HideAllAds", true}}, false, ""},
                      FlagRow{"AppLovinFirst", {{"UseAdmobInterstitial", false}}, true, "AppLovin MAX", true}),
    [](const auto& row) { return std::string(row.param.name); });

// One player's runs on one store: the flag turned off at the service, then the service down, then the
// device offline, then the flag on again.
TEST_F(AdsEndToEnd, AFlagTurnedOffAndOnBetweenRunsAndTheCachedFlagsWithoutTheService) {
    nlohmann::json flags = shippedFlags();
    ConfigService service(tmp.path(), flags);
    ASSERT_TRUE(service.listening());
    const std::string address = "--remote-config " + service.address();

    GameRun run = play(address);
    EXPECT_EQ(run.count(kInterstitial), 1) << "on at the service\n" << run.output;

    flags["UseLevelComplete"] = false;
    service.setFlags(flags);
    run = play(address);
    EXPECT_TRUE(run.has(kLevelWon)) << run.output;
    EXPECT_EQ(run.count(kInterstitial), 0) << "turned off at the service\n" << run.output;
    EXPECT_EQ(stored("UseLevelComplete"), 0);

    // Down, and with the flag back on in its file: the run plays on what the store cached, off.
    flags["UseLevelComplete"] = true;
    service.setFlags(flags);
    service.stop();
    run = play(address);
    EXPECT_TRUE(run.has(kLevelWon)) << run.output;
    EXPECT_TRUE(run.has("remote configuration: the service cannot be reached")) << run.output;
    EXPECT_EQ(run.count(kInterstitial), 0) << "the service down: the cached flag\n" << run.output;
    EXPECT_EQ(stored("UseLevelComplete"), 0) << "the cache is left as it was";

    ConfigService again(tmp / "again", flags);
    ASSERT_TRUE(again.listening());
    run = play("--offline --remote-config " + again.address());
    EXPECT_TRUE(run.has(kLevelWon)) << run.output;
    EXPECT_EQ(run.count(kInterstitial) + run.count(kBanner), 0) << "offline: no ad at all\n" << run.output;
    EXPECT_EQ(stored("UseLevelComplete"), 0) << "offline: no fetch";

    run = play("--remote-config " + again.address());
    EXPECT_EQ(run.count(kInterstitial), 1) << "on again at the service\n" << run.output;
    EXPECT_EQ(stored("UseLevelComplete"), 1);
}

// Offline from the first run: the consent library is not asked, the game's own panel is accepted, no
// ad is requested, nothing is fetched and no one signs in.
TEST_F(AdsEndToEnd, OfflineTheConsentPanelIsAcceptedAndNoAdNorFetchHappens) {
    ConfigService service(tmp.path(), shippedFlags());
    ASSERT_TRUE(service.listening());
    const GameRun run = play("--offline --remote-config " + service.address());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.has("autoplay: pressed AcceptBtn in Consent")) << run.output;
    EXPECT_FALSE(run.has("ConsentForm")) << "the consent form is not shown offline\n" << run.output;
    EXPECT_TRUE(run.has(kLevelWon)) << run.output;
    EXPECT_EQ(run.count(kInterstitial) + run.count(kBanner), 0) << run.output;
    EXPECT_EQ(stored("Consent"), 1);
    EXPECT_EQ(stored("consent.status"), std::nullopt);
    EXPECT_EQ(stored("UseLevelComplete"), std::nullopt) << "no flag was fetched and cached";
    EXPECT_EQ(stored("remoteconfig.token.0"), std::nullopt) << "no one signed in";
}

struct ConsentRow {
    const char* name;
    std::map<std::string, int> earlier;  // the store as an earlier run left it
    bool formShown;
    int personalised;  // stored after the run
    const char* ads;   // how the ads are labelled
    friend void PrintTo(const ConsentRow& row, std::ostream* os) { *os << row.name; }
};

class ConsentPaths : public AdsEndToEnd, public ::testing::WithParamInterface<ConsentRow> {};

TEST_P(ConsentPaths, TheChoiceIsKeptAndEveryAdCarriesIt) {
    const ConsentRow& row = GetParam();
    if (!row.earlier.empty()) store(row.earlier);
    ConfigService service(tmp.path(), shippedFlags());
    ASSERT_TRUE(service.listening());
    const GameRun run = play("--remote-config " + service.address());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.has("pressed ConsentFormRefuseBtn"), row.formShown) << run.output;
    EXPECT_FALSE(run.has("pressed AcceptBtn in Consent")) << "the form settled it: no panel\n" << run.output;
    EXPECT_EQ(stored("consent.status"), 3) << "obtained";
    EXPECT_EQ(stored("consent.personalised"), row.personalised);
    ASSERT_GE(run.count(kInterstitial), 1) << run.output;
    const std::string ad = std::string("· AdMob · ") + row.ads + ")";
    EXPECT_EQ(run.count(ad), run.count(kInterstitial) + run.count(kBanner)) << "every ad is " << row.ads << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ConsentPaths,
    ::testing::Values(ConsentRow{"RefusedOnTheForm", {}, true, 0, "non-personalised"},
                      ConsentRow{"GivenOnAnEarlierRun", {{"consent.status", 3}, {"consent.personalised", 1}, {"Policy", 1}},
                                 false, 1, "personalised"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
