/*
 * Runs one level from briefing to result. Scene start reads the level number, which picks the
 * level's objects, start position, objective, time limit and kill target out of parallel tables.
 * Closing the objective panel starts the countdown; each frame advances it and, when checkTask is
 * raised, compares the kills with the target. Enough kills lead to a win after a short wait, while
 * the timer or an empty health bar leads to failure, and outcome_ lets only the first result
 * count.
 */
#include "game/play/GamePlayController.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "platform/character/CameraRig.h"
#include "platform/character/CharacterMotor.h"
#include "game/ads/AdsHandler.h"
#include "game/play/CharacterInputControl.h"
#include "game/play/PlayerController.h"
#include "game/common/SavedKeys.h"
#include "game/common/SoundPlayer.h"
#include "game/common/SceneHelpers.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

namespace mb::game {

MB_METHODS(GamePlayController, Component) {
    table.add("uiController", &GamePlayController::uiController);
    table.add("SceneObjective", &GamePlayController::SceneObjective);
    table.add("ModeChecker", &GamePlayController::ModeChecker);
    table.add("LevelWin", &GamePlayController::LevelWin);
    table.add("LevelFailed", &GamePlayController::LevelFailed);
    table.add("PlayerHealth", &GamePlayController::PlayerHealth);
    table.add("TaskPanel_On", &GamePlayController::TaskPanel_On);
    table.add("TaskPanel_Off", &GamePlayController::TaskPanel_Off);
    describeActions(table);
}

namespace {

constexpr int kMagazine = 12;
constexpr int kWinCash = 1000;
constexpr int kWinCoins = 11335;
constexpr int kLastLevelWithNext = 9;  // the level after 10 is 0 again, and nothing unlocks past 10

void setText(const Ref<Text>& label, const std::string& value) {
    if (label) label->text = value;
}
SoundPlayer* sound() {
    return SoundPlayer::instance_.get();
}

}  // namespace

// Looks up the current level's row in a table. A negative level or a table that is too short gives
// an error line and null, so callers must test the result: with 4 entries, level 3 is the last
// that has one. The pointer leads into the vector itself and holds only while that vector is not
// resized.
template <class T>
const T* GamePlayController::entry(const std::vector<T>& table, const char* tableName) const {
    if (level >= 0 && static_cast<size_t>(level) < table.size()) return &table[static_cast<size_t>(level)];
    log::error("{} holds {} entries; level {} has none", tableName, table.size(), level);
    return nullptr;
}

// ---------------------------------------------------------------- scene start

void GamePlayController::onStart() {
    if (Prefs::getInt(keys::Night, 0) == 1) SceneSky::setSkybox(skymaterial);

    pc = Engine::current().findFirst<PlayerController>();
    tpc = Engine::current().findFirst<CharacterMotor>();
    flc = Engine::current().findFirst<CameraRig>();
    tpuc = Engine::current().findFirst<CharacterInputControl>();  // looked up, nothing called on it

    // Must come before the first entry() call, because entry() indexes by this number.
    level = keys::ReadLevel();
    if (auto* group = entry(LevelsList, "LevelsList")) setActive(*group, true);
    if (auto* marker = entry(PlayersPosition, "PlayersPosition"); marker && *marker && PlayerModel)
        PlayerModel->transform().setPosition((*marker)->transform().position());

    SceneObjective();

    const float* length = entry(timerList, "timerList");
    // A missing entry leaves the timer at 0, which counts as time up on the first frame after the
    // briefing is closed.
    timer = length ? *length : 0.0f;
    startTimer = false;
    gunShoot = false;
    stopeFire = false;
    KillCounter = 0;

    if (SoundPlayer* s = sound()) {
        s->StopMusicPlay();
        s->InGamePlay();
    }
    // At a time scale of 0 the countdown would stand still, so the level sets its own value and
    // does not rely on what the scene before it left.
    Time::setTimeScale(1.0f);

    const int* target = entry(NoOfEnemies, "NoOfEnemies");
    setText(totalEnimiesTxt, fmt::format("{}", target ? *target : 0));
    for (const Ref<Text>* label : {&killEnimiesTxt, &totalCarsTxt, &pickCarsTxt, &totalDiamondsTxt,
                                   &CollectDiamondsTxt, &totalCoinsTxt})
        setText(*label, "0");

    ModeChecker();

    // The loaded magazine is taken out of the total, so the two labels never count a bullet twice:
    // a total of 60 shows as 12 loaded and 48 in reserve.
    totalBullets -= kMagazine;
    remainingBullets = kMagazine;
    showBullets();
}

void GamePlayController::showBullets() {
    setText(remainingBulletTxt, fmt::format("{}", remainingBullets));
    setText(totalBulletsTxt, fmt::format("{}", totalBullets));
}

void GamePlayController::SceneObjective() {
    // Mode 0 is the easy mode, and also what a save without a mode reads as. It has its own table
    // of objectives.
    const bool easy = Prefs::getInt(keys::Mode, 0) == 0;
    const std::string* objective =
        easy ? entry(easyModeObj, "easyModeObj") : entry(objectivesLIst, "objectivesLIst");
    setText(ObjectiveTxt, objective ? *objective : std::string{});
    setActive(ObjectivePanel, true);
}

// In mode 0 the shared enemies are switched off and the level's own task object is switched on;
// any other mode uses the shared enemies and no task object.
void GamePlayController::ModeChecker() {
    if (Prefs::getInt(keys::Mode, 0) == 0) {
        setActive(allEnemies, false);
        if (auto* task = entry(easyModeTask, "easyModeTask")) setActive(*task, true);
    } else {
        setActive(allEnemies, true);
    }
}

// ---------------------------------------------------------------- every frame

void GamePlayController::onFrame() {
    if (startTimer) {
        // The test comes before the subtraction, so the frame that uses up the time still updates
        // the labels, and the failure follows on the next frame.
        if (timer > 0.0f) {
            timer -= Time::frameDuration();
            // The last frame takes the timer below 0; the labels stop at 0 min 0 sec.
            const float shown = std::max(timer, 0.0f);
            // Both parts are rounded down: 125.7 seconds shows as 2 minutes and 5 seconds.
            setText(minutesTxt, fmt::format("{}", static_cast<int>(std::floor(shown / 60.0f))));
            setText(secondTxt, fmt::format("{}", static_cast<int>(std::floor(std::fmod(shown, 60.0f)))));
        } else {
            // Cleared here as well as in LevelFailed(), which returns early once the level is
            // decided; otherwise this branch could run again every frame.
            startTimer = false;
            setText(failReasonTxt, kTimeUpReason);
            LevelFailed();
        }
    }
    if (checkTask) {
        log::info("Enimies kill = {}", KillCounter);
        // Lowered before the check, so a request raised while TaskChecker() runs is kept for the
        // next frame.
        checkTask = false;
        TaskChecker();
    }
}

void GamePlayController::TaskChecker() {
    setText(collectCoinsTxt, fmt::format("{}", collectCoins));
    const int* target = entry(NoOfEnemies, "NoOfEnemies");
    // Without a target entry the level cannot be won by kills.
    if (target && KillCounter >= *target) startRoutine(waitForWinPanel());
}

Routine GamePlayController::waitForWinPanel() {
    // The level is still open during this wait. If the player fails in these 2 seconds, LevelWin()
    // finds the outcome decided and does nothing.
    co_await WaitSeconds(2.0f);
    LevelWin();
    co_await WaitSeconds(2.0f);
}

// ---------------------------------------------------------------- win and failure

void GamePlayController::LevelWin() {
    // Every kill or pickup past the target asks again, and the car's win trigger may too.
    if (outcome_ != Outcome::Open) return;
    // Recorded before the panel, the ad and the rewards, so a repeated call cannot pay the cash
    // and coins twice.
    outcome_ = Outcome::Won;

    startTimer = false;
    setActive(WinPanel, true);
    AdsHandler::ShowInterstitial(Placeholders::UseLevelComplete);
    const int unlocked = Prefs::getInt(keys::TotalLevels, 0);
    // Only a win at or beyond the saved progress raises it: with 3 saved, winning level 3 saves 4,
    // while replaying level 1 changes nothing.
    if (level >= unlocked && level <= kLastLevelWithNext)
        Prefs::setInt(keys::TotalLevels, unlocked + 1);
    if (SoundPlayer* s = sound()) s->GameComplete();
    keys::AddInt(keys::TotalCash, kWinCash);
    keys::AddInt(keys::TotalCoins, kWinCoins);
}

void GamePlayController::LevelFailed() {
    // Every hit on an empty bar asks again; a won level is not failed afterwards.
    if (outcome_ != Outcome::Open) return;
    outcome_ = Outcome::Failed;

    startTimer = false;
    setActive(FailedPanel, true);
    AdsHandler::ShowInterstitial(Placeholders::UseLevelFail);
    if (SoundPlayer* s = sound()) s->GameOverSound();
}

// Takes the given share off the bar, so the argument is the damage and not the new health: a bar
// at 0.5 hit for 0.2 drops to 0.3. The image's fill is the only health value kept here, so without
// an image a hit neither flashes nor fails the level.
void GamePlayController::PlayerHealth(float health) {
    if (!healthImg) return;
    healthImg->setFillAmount(healthImg->fillAmount() - health);
    startRoutine(waitForBlood());
    if (healthImg->fillAmount() <= 0.0f) LevelFailed();
}

Routine GamePlayController::waitForBlood() {
    setActive(bloodImg, true);
    co_await WaitSeconds(0.5f);
    setActive(bloodImg, false);
}

// ---------------------------------------------------------------- panels

void GamePlayController::uiController(int choice) {
    if (SoundPlayer* s = sound()) s->ButtonClickPlay();
    switch (choice) {
        case 0:  // the objective's close: the countdown starts only now
            setActive(ObjectivePanel, false);
            startTimer = outcome_ == Outcome::Open;  // a level won in the briefing stays stopped
            break;
        case 1:  // pause: the world stops with the countdown until resume
            setActive(PausePanel, true);
            // CharacterInputControl also reads this zero and drops jump presses while the game is
            // paused.
            Time::setTimeScale(0.0f);
            AdsHandler::ShowInterstitial(Placeholders::UseGamePause);
            break;
        case 2:  // resume
            setActive(PausePanel, false);
            Time::setTimeScale(1.0f);
            break;
        case 3:  // next level
            // Moves the saved level on by one, so a saved 9 becomes 10; after level 10 the choice
            // returns to 0.
            if (level <= kLastLevelWithNext)
                Prefs::setInt(keys::Level, keys::ReadLevel() + 1);
            else
                Prefs::setInt(keys::Level, 0);
            spider = 1;
            Time::setTimeScale(1.0f);  // leaving the level ends a pause
            Scenes::load("levelselection");
            break;
        case 4:  // restart
            // Reloads whichever scene is active. The saved level number is untouched, so the same
            // level starts again.
            scene = Scenes::active();
            Time::setTimeScale(1.0f);
            Scenes::load(scene.name);
            break;
        case 5:  // home
            Time::setTimeScale(1.0f);
            Scenes::load("MainMenu");
            break;
        default:
            break;
    }
}

// The panel and its button trade places: this call shows the panel and hides the button, and
// TaskPanel_Off() does the reverse.
void GamePlayController::TaskPanel_On() {
    setActive(TaskPanel, true);
    setActive(TaskBtn, false);
}

void GamePlayController::TaskPanel_Off() {
    setActive(TaskPanel, false);
    setActive(TaskBtn, true);
}

}  // namespace mb::game
