// The scripted player on the real gameplay scene (headless, in-memory store, recording audio), the
// level state hash it is checked with, and the program's own --autoplay run.

#include "engine/core/Layers.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Render.h"
#include "game/actors/DetectCollision.h"
#include "game/autoplay/Autoplay.h"
#include "game/autoplay/Replay.h"
#include "game/autoplay/StateHash.h"
#include "game/scenes/GameScenes.h"
#include "game/support/GameTestSupport.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

using mb::SceneObject;
using mb::Prefs;
using mb::game::Autoplay;
using mb::game::GamePlayController;

namespace {

constexpr double kFrame = 1.0 / 60.0;

SceneObject* addAutoplay() {
    SceneObject* o = SceneObject::create("Autoplay");
    o->add<Autoplay>();
    SceneObject::keepAcrossLoads(o);
    return o;
}

// ---------------------------------------------------------------- the stick

// Whatever way the camera looks, the character's own rule (v * flat forward + h * right) turns the
// stick back into the direction asked for.
TEST(AutoplayStick, TheCharactersCameraRuleTurnsItBackIntoTheWantedDirection) {
    mb::Engine engine;
    SceneObject* cam = SceneObject::create("Cam");
    const glm::vec3 wanted[] = {{1, 0, 0}, {0, 0, -1}, {0.6f, 0.3f, 0.8f}, {-0.3f, 0, 0.2f}};
    for (float yaw : {0.0f, 90.0f, 135.0f, 270.0f})
        for (float tilt : {0.0f, 40.0f, -20.0f}) {
            cam->transform().setRotation(mb::euler(tilt, yaw, 0.0f));
            const glm::vec3 f = cam->transform().forward(), r = cam->transform().right();
            const glm::vec3 flatForward = glm::normalize(glm::vec3(f.x, 0, f.z));
            for (glm::vec3 w : wanted) {
                const glm::vec2 stick = Autoplay::stickToward(w, &cam->transform());
                const glm::vec3 move = stick.y * flatForward + stick.x * r;
                const glm::vec3 flatWanted(w.x, 0, w.z);
                const float push = std::min(glm::length(flatWanted), 1.0f);
                EXPECT_NEAR(glm::length(stick), push, 1e-4f) << yaw << " " << tilt;
                EXPECT_NEAR(
                    glm::dot(glm::normalize(glm::vec3(move.x, 0, move.z)), glm::normalize(flatWanted)), 1.0f,
                    1e-4f)
                    << "yaw " << yaw << " tilt " << tilt << " wanted " << w.x << "," << w.z;
            }
        }
    // No camera: the world's axes, as the character uses them then.
    EXPECT_NEAR(Autoplay::stickToward({0, 0, 1}, nullptr).y, 1.0f, 1e-5f);
    EXPECT_NEAR(Autoplay::stickToward({-1, 0, 0}, nullptr).x, -1.0f, 1e-5f);
    // Straight down, the camera has no forward: only its right moves the character.
    cam->transform().setRotation(mb::euler(90.0f, 0.0f, 0.0f));
    const glm::vec2 down = Autoplay::stickToward({1, 0, 1}, &cam->transform());
    EXPECT_NEAR(down.y, 0.0f, 1e-5f);
    EXPECT_GT(down.x, 0.5f);
    EXPECT_EQ(Autoplay::stickToward({0, 3, 0}, &cam->transform()), glm::vec2(0.0f));
}

// ---------------------------------------------------------------- on the real level

class AutoplayLevel : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        mb::game::registerGameScenes(engine, mbtest::assetDir());
        // As the program's headless run: a level's bake is waited for in the frame that starts it,
        // so the virtual clock cannot run out a test's two minutes while the worker still bakes.
        engine.setWaitForLoadWork(true);
    }

    Autoplay* start(int level) {
        Prefs::setInt("Level", level);
        Autoplay* a = addAutoplay()->component<Autoplay>();
        EXPECT_TRUE(engine.loadSceneNow("GamePlay"));  // as the program's --scene GamePlay
        engine.step(kFrame, 3);
        EXPECT_EQ(mb::Scenes::active().name, "GamePlay");
        return a;
    }
    GamePlayController* level() { return engine.findFirst<GamePlayController>(); }
    glm::vec3 playerAt() { return SceneObject::findWithTag("Player")->transform().position(); }
    // Steps until `done` or `seconds` of game time have passed; false if it never came.
    template <class F>
    bool runUntil(double seconds, F done) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done()) return true;
            engine.step(kFrame);
        }
        return done();
    }

    mbtest::LogCapture log;
};

TEST(AutoplayFrontEnd, AFreshStartIsPlayedThroughTheMenusIntoTheStoredLevel) {
    auto store = std::make_shared<mb::MemoryPrefs>();
    Prefs::setBackend(store);
    GamePlayController::resetAllSignals();
    {
        mbtest::LogCapture log;
        mb::Engine engine;
        mb::game::registerGameScenes(engine, mbtest::smallLevelWorld());
        Prefs::setInt("Level", 2);
        Prefs::setInt("TotalLevels", 3);
        addAutoplay();
        ASSERT_TRUE(engine.loadSceneNow(0));
        for (int i = 0; i < 60 * 60 && !engine.findFirst<GamePlayController>(); ++i) engine.step(kFrame);
        engine.step(kFrame);  // the level's first frame reads its choices
        auto* level = engine.findFirst<GamePlayController>();
        ASSERT_NE(level, nullptr) << "play reached within a minute";
        EXPECT_EQ(level->levelIndex(), 2);
        EXPECT_EQ(Prefs::getInt("Mode", 0), 1);
        EXPECT_EQ(Prefs::getInt("Policy"), 1) << "the policy was accepted on the way";
        // The gangs at full strength: the mode card turned from easy to normal.
        for (const char* press :
             {"pressed AcceptBtn in Splash", "pressed PlayBtn in MainMenu", "pressed NextModeBtn in MainMenu",
              "pressed NormalCardPlayBtn in MainMenu", "pressed Level_2 in MainMenu"})
            EXPECT_EQ(log.count(spdlog::level::info, {press}), 1) << press;
    }
    Prefs::setBackend(nullptr);
}

// The camera's look angle at the start: the scripted player steers by it, so a turned camera must
// make no difference to where the character walks. The level's gang is sent home first, so this is
// all walking: with no enemy about it takes every pickup and then stands.
class AutoplayLevelCamera : public AutoplayLevel, public ::testing::WithParamInterface<float> {};

TEST_P(AutoplayLevelCamera, ClosesTheBriefingWalksToThePickupsKeepsTheHealthPacksForWhenHurtThenStandsStill) {
    Autoplay* a = start(0);
    for (auto* enemy : engine.findAll<mb::game::DetectCollision>()) enemy->HideEnimy();
    if (GetParam() != 0.0f) {  // as a mouse drag would turn the rig: one frame of "Mouse X"
        mb::Input::state().setAxis("Mouse X", GetParam() / 1.5f, "test");
        engine.step(kFrame);
        mb::Input::state().setAxis("Mouse X", 0.0f, "test");
    }
    ASSERT_TRUE(active("ObjectivePanel"));
    ASSERT_FALSE(level()->countdownRunning());

    // The briefing goes by its button, and the countdown starts with it.
    run(1.5);
    EXPECT_FALSE(active("ObjectivePanel"));
    EXPECT_TRUE(level()->countdownRunning());
    EXPECT_EQ(a->pickupCount(), 10) << "level 0 and its easy task place ten pickups";

    // The first coins are a few metres off: a character that walks true has them in seconds.
    run(6.0);
    EXPECT_GE(GamePlayController::collectCoins, 3);
    EXPECT_EQ(text("collectCoinsTxt"), std::to_string(GamePlayController::collectCoins))
        << "the HUD counts them";
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: picked up coin 1 of 10"), 1);

    // Every coin and gem; the health pack waits, as the character is not hurt.
    const int packs = static_cast<int>(SceneObject::findAllWithTag("Health").size());
    EXPECT_EQ(packs, 2) << "level 0 and its easy task place a health pack each";
    ASSERT_TRUE(runUntil(40.0, [&] { return a->pickedUp() == a->pickupCount() - packs; }))
        << a->pickedUp() << " of " << a->pickupCount() << " reached";
    EXPECT_EQ(SceneObject::findAllWithTag("Coin").size(), 0u);
    EXPECT_EQ(SceneObject::findAllWithTag("Diamond").size(), 0u);
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: giving up"), 0);

    // Hurt, it goes for the health packs.
    level()->healthImg->setFillAmount(0.3f);
    ASSERT_TRUE(runUntil(40.0, [&] { return a->pickedUp() == a->pickupCount(); }))
        << a->pickedUp() << " of " << a->pickupCount() << " reached";
    EXPECT_EQ(SceneObject::findAllWithTag("Health").size(), 0u);
    EXPECT_NEAR(level()->healthImg->fillAmount(), 0.7f, 1e-4f) << "two packs of 0.2";

    // Nothing left: it lets go of the stick and the character stays where it is.
    run(1.0);
    const glm::vec3 rest = playerAt();
    run(3.0);
    EXPECT_LT(glm::length(playerAt() - rest), 0.02f);
    EXPECT_EQ(mb::Input::getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(mb::Input::getAxis("Vertical"), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(LookAngles, AutoplayLevelCamera, ::testing::Values(0.0f, 135.0f));

// Level 0 won by fighting, in the easy mode a fresh store plays and in normal mode: the scripted
// player picks up what lies around, walks to the enemies, knocks them out through the "Attack"
// button and presses NEXT on the win panel.
class AutoplayFight : public AutoplayLevel, public ::testing::WithParamInterface<int> {};

TEST_P(AutoplayFight, WinsLevelZeroByFightingAndGoesOnToTheNext) {
    Prefs::setInt("Mode", GetParam());
    Autoplay* a = start(0);
    ASSERT_TRUE(runUntil(170.0, [&] { return active("WinPanel"); }))
        << a->knockedOut() << " of " << a->enemyCount() << " knocked out, " << GamePlayController::KillCounter
        << " kills counted";
    EXPECT_GE(GamePlayController::KillCounter, 2);
    EXPECT_EQ(a->knockedOut(), GamePlayController::KillCounter);
    EXPECT_EQ(text("killEnimiesTxt"), std::to_string(GamePlayController::KillCounter));
    EXPECT_TRUE(level()->countdownRunning() == false) << "a won level stops its countdown";
    EXPECT_FALSE(active("FailedPanel"));
    EXPECT_EQ(Prefs::getInt("TotalLevels", 0), 1);
    EXPECT_GE(log.count(spdlog::level::info, "autoplay: fighting a thug"), a->enemyCount()) << "each one fought";
    // Behind the win panel it lets go of the stick, looks at the panel a moment and presses NEXT.
    engine.step(kFrame, 2);
    EXPECT_EQ(mb::Input::getAxis("Vertical"), 0.0f);
    EXPECT_EQ(mb::Input::getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: level 0 won with"), 1);
    ASSERT_TRUE(runUntil(2.0, [&] { return mb::Scenes::active().name == "levelselection"; }));
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: pressed NextBtn in GamePlay"), 1);
    EXPECT_EQ(Prefs::getInt("Level", 0), 1) << "NEXT moved the stored level on";
    EXPECT_EQ(a->levelsWon(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, AutoplayFight, ::testing::Values(0, 1),
                         [](const auto& p) { return p.param == 0 ? std::string("Easy") : std::string("Normal"); });

// A win that leaves more cash than the first fighter costs: HOME, the character panel, the fighter
// browsed to and bought, then the other road back into play (the mode scene at night, its loading
// screen, the level-selection scene) into the next level, with the bought fighter.
TEST_F(AutoplayLevel, BuysTheNextFighterWhenTheCashIsThereAndTakesTheModeScenesRoadOn) {
    Prefs::setInt("Mode", 1);
    Prefs::setInt("TotalCash", 4500);  // the win's 1000 makes it more than the 5000 asked
    Autoplay* a = start(0);
    ASSERT_TRUE(runUntil(90.0, [&] { return mb::Scenes::active().name == "MainMenu"; }));
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: pressed WinHomeBtn in GamePlay"), 1);
    ASSERT_TRUE(runUntil(120.0, [&] { return level() != nullptr; }))
        << "back in play within two minutes, not in " << mb::Scenes::active().name << " at time scale "
        << mb::Time::timeScale();
    engine.step(kFrame);
    EXPECT_EQ(level()->levelIndex(), 1);
    EXPECT_EQ(Prefs::getInt("Player1", 0), 1);
    EXPECT_EQ(Prefs::getInt("SelectedPlayer", 0), 1);
    EXPECT_EQ(Prefs::getInt("TotalCash", 0), 500);
    EXPECT_EQ(Prefs::getInt("night", 0), 1);
    EXPECT_EQ(Prefs::getInt("Mode", 0), 1);
    for (const char* press : {"pressed CharactersBtn in MainMenu", "pressed NextPlayerBtn in MainMenu",
                              "pressed BuyBtn in MainMenu", "pressed BuyConfirmBtn in MainMenu",
                              "pressed BoughtOkBtn in MainMenu", "pressed DayNightBtn in MainMenu",
                              "pressed StartBtn in Modepanel", "pressed NightBtn in Modepanel",
                              "pressed UnlockNextBtn in levelselection", "pressed Level_1 in levelselection"})
        EXPECT_EQ(log.count(spdlog::level::info, {press}), 1) << press;
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: fighter 1 is ours"), 1);
    EXPECT_EQ(a->levelsWon(), 1);
}

// It survives the reload of a restart, takes the new scene's briefing and pickups from the start,
// and keeps still while the pause panel is up.
TEST_F(AutoplayLevel, TakesUpEachNewGamePlaySceneAfterALoad) {
    Autoplay* a = start(0);
    ASSERT_TRUE(runUntil(10.0, [&] { return a->pickedUp() >= 2; }));
    const int coins = GamePlayController::collectCoins;

    ASSERT_TRUE(click("PauseBtn"));
    engine.step(kFrame, 2);
    const glm::vec3 paused = playerAt();
    EXPECT_EQ(mb::Input::getAxis("Vertical"), 0.0f) << "a paused level gets no stick";
    ASSERT_TRUE(click("PauseRestartBtn"));
    engine.step(kFrame, 3);
    ASSERT_NE(level(), nullptr);
    EXPECT_NE(playerAt(), paused) << "the restart put the character back at its start";
    EXPECT_TRUE(active("ObjectivePanel"));

    run(1.5);
    EXPECT_FALSE(active("ObjectivePanel"));
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: level 0 with 10 pickups"), 2);
    ASSERT_TRUE(runUntil(10.0, [&] { return a->pickedUp() >= 1; }));
    EXPECT_GT(GamePlayController::collectCoins, coins);
    EXPECT_EQ(log.count(spdlog::level::info, "autoplay: picked up coin 1 of 10"), 2);
}

// A recording made while it plays holds only what a player did: its presses on the canvas and its
// stick are the frame's own work (the replay brings it back to do them again), a player's mouse between
// frames is input.
TEST_F(AutoplayLevel, ARecordingMadeWhileItPlaysHoldsOnlyThePlayersInput) {
    Autoplay* a = start(0);
    mb::game::ReplayRecorder recorder(engine, mb::game::Replay{.scene = "GamePlay", .autoplay = "win"});
    auto& input = mb::Input::state();
    for (int f = 0; f < 6 * 60; ++f) {
        if (f == 90) input.setMousePosition({400.0f, 300.0f});
        if (f == 120) input.setAxis("Mouse X", 0.5f, "mouse");
        if (f == 121) input.setAxis("Mouse X", 0.0f, "mouse");
        engine.step(kFrame);
        recorder.afterFrame();
    }
    ASSERT_FALSE(active("ObjectivePanel")) << "it pressed the briefing's button";
    ASSERT_GE(a->pickedUp(), 1) << "and walked";

    const std::vector<mb::InputEvent> recorded = recorder.finish().input;
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].kind, mb::InputEvent::Kind::MousePosition);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(recorded[i].kind, mb::InputEvent::Kind::Axis);
        EXPECT_EQ(recorded[i].name, "Mouse X");
        EXPECT_EQ(recorded[i].source, "mouse");
    }
    EXPECT_EQ(recorded[1].x, 0.5f);
}

// Something across the way to the first coin: a block it can jump, a wall it starts to climb. Held
// up, it jumps and steps aside, and gets to the coin all the same.
struct Obstacle {
    const char* what;
    glm::vec3 size;  // across the way, high, thick
    const char* layer;
};

void PrintTo(const Obstacle& o, std::ostream* os) {
    *os << o.what;
}

class AutoplayObstacle : public AutoplayLevel, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(AutoplayObstacle, HeldUpItJumpsOrStepsAsideAndStillGetsThere) {
    Autoplay* a = start(0);
    const glm::vec3 from = playerAt();
    // Level 0's nearest pickup is the coin at (4, 0, 6); the block stands square across the way.
    const glm::vec3 coin{4.0f, 0.0f, 6.0f};
    const glm::vec3 way = glm::normalize(coin - glm::vec3(from.x, 0.0f, from.z));
    SceneObject* block = SceneObject::create("Obstacle");
    block->layer = mb::Layers::index(GetParam().layer);
    block->transform().setPosition(from + way * 3.0f + glm::vec3(0.0f, GetParam().size.y * 0.5f, 0.0f));
    block->transform().setRotation(mb::lookRotation(way));
    block->add<mb::BoxCollider>([&](mb::BoxCollider& c) { c.size = GetParam().size; });

    EXPECT_TRUE(runUntil(15.0, [&] { return a->pickedUp() >= 1; })) << GetParam().what << " stopped it";
    EXPECT_EQ(GamePlayController::collectCoins, a->pickedUp());
}

INSTANTIATE_TEST_SUITE_P(AcrossTheWay, AutoplayObstacle,
                         ::testing::Values(Obstacle{"a knee-high block", {4.0f, 0.8f, 0.5f}, "Default"},
                                           Obstacle{"a long climbable wall", {16.0f, 30.0f, 0.5f}, "Wall"}),
                         [](const auto& param) { return std::string(param.param.layer); });

// ---------------------------------------------------------------- the state hash

// Everything the hash promises to cover moves it; what no player can see (under a centimetre) does not.
TEST_F(AutoplayLevel, StateHashFollowsWhatAPlayerSees) {
    ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
    engine.step(kFrame, 2);
    GamePlayController* c = level();
    ASSERT_NE(c, nullptr);
    SceneObject* player = SceneObject::findWithTag("Player");
    player->transform().setPosition({1.0f, 0.0f, 2.0f});

    EXPECT_EQ(mb::game::levelStateHash(), mb::game::levelStateHash());
    const uint64_t before = mb::game::levelStateHash();
    player->transform().setPosition({1.003f, 0.0f, 2.0f});
    EXPECT_EQ(mb::game::levelStateHash(), before) << "3 mm is below the rounding";
    player->transform().setPosition({1.0f, 0.0f, 2.0f});

    struct Change {
        const char* what;
        std::function<void()> make, undo;
    };
    const Change changes[] = {
        {"player 1 cm along z",
         [&] {
             player->transform().setPosition({1.0f, 0.0f, 2.01f});
         },
         [&] {
             player->transform().setPosition({1.0f, 0.0f, 2.0f});
         }},
        {"KillCounter", [] { ++GamePlayController::KillCounter; }, [] { --GamePlayController::KillCounter; }},
        {"collectCoins", [] { ++GamePlayController::collectCoins; },
         [] { --GamePlayController::collectCoins; }},
        {"coin label", [&] { c->collectCoinsTxt->text = "7"; }, [&] { c->collectCoinsTxt->text = "0"; }},
        {"minutes label", [&] { c->minutesTxt->text = "2"; }, [&] { c->minutesTxt->text = "--"; }},
        {"seconds label", [&] { c->secondTxt->text = "59"; }, [&] { c->secondTxt->text = "--"; }},
        {"health fill", [&] { c->healthImg->setFillAmount(0.99f); },
         [&] { c->healthImg->setFillAmount(1.0f); }},
        {"objective panel", [&] { c->ObjectivePanel->setActive(false); },
         [&] { c->ObjectivePanel->setActive(true); }},
        {"win panel", [&] { c->WinPanel->setActive(true); }, [&] { c->WinPanel->setActive(false); }},
        {"failed panel", [&] { c->FailedPanel->setActive(true); }, [&] { c->FailedPanel->setActive(false); }},
        {"pause panel", [&] { c->PausePanel->setActive(true); }, [&] { c->PausePanel->setActive(false); }},
        {"task panel", [&] { c->TaskPanel->setActive(true); }, [&] { c->TaskPanel->setActive(false); }},
        {"a stored key written", [] { Prefs::setInt("TotalCoins", 0); }, [] {}},
        {"a stored value", [] { Prefs::setInt("TotalCoins", 5); }, [] {}},
    };
    for (const Change& change : changes) {
        const uint64_t was = mb::game::levelStateHash();
        change.make();
        EXPECT_NE(mb::game::levelStateHash(), was) << change.what << " is not in the hash";
        change.undo();
    }
}

// ---------------------------------------------------------------- determinism

struct ScriptedRun {
    uint64_t hash = 0;
    std::string state;
    int picked = 0;
};

// A scripted run of a level in an engine, store and audio recorder of its own, from program start.
// `heapShift` blocks of odd sizes are held through the run, so its objects, bodies and contacts sit
// at other addresses than a run before it: an order that follows pointers would show.
ScriptedRun scriptedRun(int levelIndex, double seconds, int heapShift = 0) {
    std::vector<std::unique_ptr<char[]>> shift;
    for (int i = 0; i < heapShift; ++i)
        shift.push_back(std::make_unique<char[]>(static_cast<size_t>(16 + (i * 37) % 700)));
    auto store = std::make_shared<mb::MemoryPrefs>();
    Prefs::setBackend(store);
    using C = GamePlayController;
    C::resetAllSignals();
    ScriptedRun out;
    {
        mb::Engine engine;
        mb::game::registerGameScenes(engine, mbtest::assetDir());
        Prefs::setInt("Level", levelIndex);
        Autoplay* a = addAutoplay()->component<Autoplay>();
        EXPECT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step(kFrame, static_cast<int>(seconds * 60));
        out.hash = mb::game::levelStateHash();
        out.state = mb::game::describeLevelState();
        out.picked = a->pickedUp();
    }
    Prefs::setBackend(nullptr);
    return out;
}

TEST(AutoplayDeterminism, TheSameScriptedLevelEndsInTheSameStateEveryTime) {
    // 20 s: well into the walk, between pickups, with the countdown running.
    const ScriptedRun first = scriptedRun(0, 20.0);
    const ScriptedRun second = scriptedRun(0, 20.0, 5000);
    EXPECT_GE(first.picked, 3) << "the run did something worth comparing";
    EXPECT_EQ(first.hash, second.hash) << "first run:\n" << first.state << "second run:\n" << second.state;

    const ScriptedRun other = scriptedRun(3, 20.0);
    const ScriptedRun otherAgain = scriptedRun(3, 20.0, 3001);
    EXPECT_GE(other.picked, 1);
    EXPECT_EQ(other.hash, otherAgain.hash) << "first run:\n"
                                           << other.state << "second run:\n"
                                           << otherAgain.state;
    EXPECT_NE(other.hash, first.hash) << "another level, another state:\n" << other.state;
}

// ---------------------------------------------------------------- the program

#ifdef MB_METROBRAWL_BINARY
// The real program, headless with the scripted player, in a data directory of its own. The heap
// is filled with `perturb` on every allocation and free (glibc), so a read of memory nobody wrote
// differs between runs with different values.
mbtest::ProgramRun runAutoplayProgram(int perturb) {
    mbtest::TempDir data;
    // The scripted player's lines are information lines: the terminal shows them when asked to.
    return mbtest::runCommand("MALLOC_PERTURB_=" + std::to_string(perturb) + " XDG_STATE_HOME='" +
                              (data / "state").string() + "' '" MB_METROBRAWL_BINARY
                              "' --headless --autoplay --scene GamePlay --frames 1800 --log-level info --data-dir '" +
                              data.path().string() + "'");
}

// The lines that log the level's state hash, in order.
std::vector<std::string> hashLines(const mbtest::ProgramRun& r) {
    std::vector<std::string> out;
    for (size_t at = r.output.find("autoplay: level "); at != std::string::npos;
         at = r.output.find("autoplay: level ", at + 1)) {
        const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        if (line.find("state hash") != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(AutoplayProgram, HeadlessAutoplayPicksThingsUpWinsByFightingExitsCleanlyAndRepeatsItself) {
    const mbtest::ProgramRun first = runAutoplayProgram(85);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(first.has("autoplay: picked up coin 1 of")) << first.output;
    EXPECT_TRUE(first.has("autoplay: level 0 won with 2 kills"))
        << "level 0 is won by fighting within its first 30 s\n"
        << first.output;
    EXPECT_TRUE(first.has("headless run done: 1800 frames")) << first.output;
    EXPECT_FALSE(first.has("[error]")) << first.output;

    // 30 s of play logs the level's state at 10 s and 20 s; a second process, with other garbage
    // in its heap, logs the same.
    const mbtest::ProgramRun second = runAutoplayProgram(170);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_GE(hashLines(first).size(), 2u) << first.output;
    EXPECT_EQ(hashLines(first), hashLines(second)) << first.output << "\n----\n" << second.output;
}

// `env` goes before the program ("XDG_STATE_HOME=...").
mbtest::ProgramRun runProgram(const std::string& env, const std::string& args) {
    return mbtest::runCommand(env + " '" MB_METROBRAWL_BINARY "' " + args);
}

// A run of Downtown won by the scripted player, recorded once and kept beside these tests, plays back
// to the state it recorded. The recording holds frame times, device input and the state hash every
// second: a change to the game that a player could see (the level's content, how enemies or the
// character move, the scripted player's play) parts it from this recording on purpose. Then record
// it again and commit the new file:
//   MB_RECORD_REPLAYS=1 build/release/tests/test_game_autoplay --gtest_filter='AutoplayReplay.*'
TEST(AutoplayReplay, TheKeptRecordingOfAWonLevelPlaysBackToItsRecordedState) {
    const std::filesystem::path kept = std::filesystem::path(MB_REPLAY_DIR) / "downtown-won.replay";
    mbtest::TempDir tmp;
    const std::string place = "XDG_STATE_HOME='" + (tmp / "state").string() + "' ";
    if (const char* again = std::getenv("MB_RECORD_REPLAYS"); again && *again) {
        // 30 s of play from the level's start: the briefing, the fight, the win panel and NEXT.
        const mbtest::ProgramRun recorded =
            runProgram(place, "--headless --scene GamePlay --level 0 --autoplay --frames 1800 --data-dir '" +
                                  (tmp / "data").string() + "' --record '" + kept.string() + "'");
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    }
    ASSERT_TRUE(std::filesystem::exists(kept)) << kept;
    const mbtest::ProgramRun played =
        runProgram(place, "--headless --log-level info --replay '" + kept.string() + "'");
    EXPECT_TRUE(played.has("the same state hash"))
        << "the game has changed since " << kept.filename().string()
        << " was recorded; if on purpose, record it again (see this test)\n"
        << played.output;
    EXPECT_TRUE(played.has("autoplay: level 0 won with 2 kills")) << played.output;
    EXPECT_EQ(played.exitCode, 0) << played.output;
}
#endif

}  // namespace
