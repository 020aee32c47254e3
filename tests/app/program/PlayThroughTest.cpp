// The real program played from a fresh start by its scripted player: the whole game won, the saved
// keys a player would have afterwards, the same run twice ending alike, and levels lost on purpose by
// time and by health. Each run goes from build position 0 and quits through the menu by itself.

#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Under the sanitizers the program runs some twenty times slower, and these runs would take a quarter
// of an hour of the machine: the sanitizer build plays the same paths in shorter runs (the soak's
// five minutes, the scripted player's purchase and mode-scene road in process, the ads' program runs).
#if defined(__SANITIZE_ADDRESS__)
#define MB_WHOLE_RUNS_ONLY_UNSANITIZED() GTEST_SKIP() << "whole-game runs are left to the release build"
#else
#define MB_WHOLE_RUNS_ONLY_UNSANITIZED() static_cast<void>(0)
#endif

// Far more frames than any of these runs needs: a run that stops here did not quit by itself.
constexpr int kFrameCap = 200000;

struct GameRun : mbtest::ProgramRun {
    // The lines holding `text`, in order.
    std::vector<std::string> lines(const std::string& text) const {
        std::vector<std::string> out;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
            const size_t start = output.rfind('\n', at) + 1;  // npos + 1 is 0
            // The time stamp differs from run to run; the rest of the line does not.
            const size_t body = output.find("] ", output.find("] ", start) + 2);
            out.push_back(output.substr(body, output.find('\n', at) - body));
        }
        return out;
    }
};

// One player's machine: a data folder with nothing else in it (the store) and the logs beside it.
struct Player {
    mbtest::TempDir tmp;
    fs::path data = tmp / "data";

    // Capped at kFrameCap frames; a replay says itself how long it runs.
    GameRun play(const std::string& args, bool capped = true) const {
        fs::create_directories(data);
        const std::string command = "XDG_STATE_HOME='" + (tmp / "state").string() +
                                    "' '" MB_METROBRAWL_BINARY "' --headless --log-level info " +
                                    (capped ? "--frames " + std::to_string(kFrameCap) : std::string()) +
                                    " --data-dir '" + data.string() + "' " + args;
        return {mbtest::runCommand(command)};
    }
    std::optional<int> stored(const std::string& key) const {
        auto opened = mb::SqlitePrefs::open(data / mb::kPrefsFileName);
        return opened.store ? opened.store->get(key) : std::nullopt;
    }
};

// Several players at once, each on its own machine: the runs take the wall time of the longest.
std::vector<GameRun> playAtOnce(const std::vector<const Player*>& players,
                                const std::vector<std::string>& args) {
    std::vector<std::future<GameRun>> running;
    for (size_t i = 0; i < players.size(); ++i)
        running.push_back(std::async(std::launch::async, [&, i] { return players[i]->play(args[i]); }));
    std::vector<GameRun> done;
    for (auto& r : running) done.push_back(r.get());
    return done;
}

void expectQuitByItself(const GameRun& run) {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.has("autoplay: pressed ExitYesBtn in MainMenu")) << run.output;
    EXPECT_FALSE(run.has("headless run done: " + std::to_string(kFrameCap) + " frames"))
        << "it quit by itself";
    EXPECT_FALSE(run.has("[error]")) << run.output;
}

// From a fresh start to the end of the last level, twice at once on two machines. The win pays 1000
// cash and 11335 coins a level; the first fighter for sale costs 5000, bought once the cash exceeds
// it. "TotalLevels" is the highest open level, which play raises up to 10 (winning level 10 opens
// nothing further).
TEST(PlayThrough, AFreshStartWinsAllElevenLevelsBuysAFighterQuitsAndDoesTheSameEveryTime) {
    MB_WHOLE_RUNS_ONLY_UNSANITIZED();
    const Player first, second;
    const std::vector<GameRun> runs = playAtOnce({&first, &second}, {"--autoplay", "--autoplay win"});
    const GameRun& run = runs[0];
    expectQuitByItself(run);
    for (int level = 0; level <= 10; ++level)
        EXPECT_EQ(run.count("autoplay: level " + std::to_string(level) + " won with "), 1)
            << "level " << level << "\n"
            << run.output;
    EXPECT_TRUE(run.has("autoplay: quitting after 11 levels won")) << run.output;

    // Both roads into play: the menu's levels panel, and the mode scene with the level-selection
    // scene (its grid turned to the second page); NEXT for the rest.
    EXPECT_TRUE(run.has("autoplay: pressed Level_0 in MainMenu")) << run.output;
    EXPECT_TRUE(run.has("autoplay: pressed NightBtn in Modepanel")) << run.output;
    EXPECT_TRUE(run.has("autoplay: pressed NextPageBtn in levelselection")) << run.output;
    EXPECT_TRUE(run.has("autoplay: pressed Level_6 in levelselection")) << run.output;
    EXPECT_GE(run.count("autoplay: pressed NextBtn in GamePlay"), 9) << run.output;
    EXPECT_EQ(run.count("autoplay: pressed BuyConfirmBtn in MainMenu"), 1) << run.output;

    // What the player's store holds afterwards.
    EXPECT_EQ(first.stored("TotalLevels"), 10);
    EXPECT_EQ(first.stored("TotalCash"), 11 * 1000 - 5000);
    EXPECT_EQ(first.stored("TotalCoins"), 11 * 11335);
    EXPECT_EQ(first.stored("Player1"), 1);
    EXPECT_EQ(first.stored("Player2"), std::nullopt);
    EXPECT_EQ(first.stored("SelectedPlayer"), 1);
    EXPECT_EQ(first.stored("Level"), 10);
    EXPECT_EQ(first.stored("Mode"), 1) << "the gangs at full strength";
    EXPECT_EQ(first.stored("night"), 1) << "the mode scene's road was taken at night";
    EXPECT_EQ(first.stored("Policy"), 1);

    // The second machine, with "win" named: the same run, line for line in its states.
    const GameRun& again = runs[1];
    expectQuitByItself(again);
    const std::vector<std::string> hashes = run.lines("state hash");
    EXPECT_GE(hashes.size(), 40u) << run.output;
    EXPECT_EQ(hashes, again.lines("state hash"));
    EXPECT_EQ(run.lines("autoplay: quitting"), again.lines("autoplay: quitting"));
    EXPECT_EQ(second.stored("TotalCash"), first.stored("TotalCash"));
}

// Lost on purpose, once by letting the clock run out where the level starts (no enemy sees that
// far) and once by walking into the gang and taking its punches; either way nothing is paid or
// opened, and the mode goes into a recording, whose replay ends the same.
TEST(PlayThrough, ALevelIsLostByTimeAndByHealthAndNothingIsPaid) {
    MB_WHOLE_RUNS_ONLY_UNSANITIZED();
    const Player byTime, byHealth;
    const std::string replay = (byTime.tmp / "lost.replay").string();
    const std::vector<GameRun> runs = playAtOnce(
        {&byTime, &byHealth}, {"--autoplay lose --record '" + replay + "'", "--autoplay lose-by-health"});
    for (const GameRun& run : runs) {
        expectQuitByItself(run);
        EXPECT_EQ(run.count("autoplay: level 0 failed"), 1) << run.output;
        EXPECT_FALSE(run.has(" won with ")) << run.output;
        EXPECT_TRUE(run.has("autoplay: pressed FailHomeBtn in GamePlay")) << run.output;
    }
    EXPECT_TRUE(runs[0].has("autoplay: level 0 failed: out of time after 180 s of play")) << runs[0].output;
    EXPECT_FALSE(runs[0].has("autoplay: fighting")) << runs[0].output;
    EXPECT_TRUE(runs[1].has("autoplay: level 0 failed: out of health")) << runs[1].output;
    EXPECT_EQ(runs[1].count("autoplay: knocked out"), 0) << "it never strikes back\n" << runs[1].output;
    for (const Player* p : {&byTime, &byHealth}) {
        EXPECT_EQ(p->stored("TotalLevels"), std::nullopt);
        EXPECT_EQ(p->stored("TotalCash"), std::nullopt);
        EXPECT_EQ(p->stored("TotalCoins"), std::nullopt);
    }

    std::ifstream in(replay);
    const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(recorded.find("autoplay \"lose\"\n"), std::string::npos) << recorded.substr(0, 400);
    const Player viewer;
    const GameRun replayed = viewer.play("--replay '" + replay + "'", false);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_TRUE(replayed.has("the same state hash")) << replayed.output;
    EXPECT_TRUE(replayed.has("autoplay: level 0 failed: out of time")) << replayed.output;
}

}  // namespace
