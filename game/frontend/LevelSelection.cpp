/*
 * Lets the player browse level cards and grid pages and start a level that is already open. Both
 * screens read "TotalLevels" when they start to clear the lock overlays, and a click checks the
 * saved value again before the choice is stored under keys::Level. After that the paths part: the
 * menu's panel steps its bar on a timer and then loads "GamePlay" asynchronously, while the other
 * screen hands over to "lastloading". Cards and pages are tracked by two separate indices that
 * wrap at both ends.
 */
#include "game/frontend/LevelSelection.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/Prefs.h"
#include "game/ads/AdsHandler.h"
#include "game/common/SavedKeys.h"
#include "game/common/SceneSignals.h"
#include "game/common/SoundPlayer.h"
#include "game/frontend/LoadingScreen.h"
#include "game/common/SceneHelpers.h"

#include <algorithm>

namespace mb::game {

// ---------------------------------------------------------------- shared

MB_METHODS(LevelGrid, Component) {
    table.add("UnlockedLevels", &LevelGrid::UnlockedLevels);
    table.add("NextLevel", &LevelGrid::NextLevel);
    table.add("PreviouseLevel", &LevelGrid::PreviouseLevel);
    table.add("NextPatch", &LevelGrid::NextPatch);
    table.add("PrePatch", &LevelGrid::PrePatch);
}

void LevelGrid::readUnlocked() {
    unlockLevels = Prefs::getInt(keys::TotalLevels, 0);
    UnlockedLevels();
}

void LevelGrid::UnlockedLevels() {
    // The saved number may run past the list, so the index is capped: with 10 locks and 12 saved,
    // last is 9. The cast to int keeps an empty list at -1, for which the loop does not run; an
    // unsigned size would wrap instead.
    const int last = std::min(unlockLevels, static_cast<int>(LocksList.size()) - 1);
    for (int i = 0; i <= last; ++i) setActive(LocksList[static_cast<size_t>(i)], false);
}

bool LevelGrid::open(int level) {
    // Read afresh, since a static function has no unlockLevels to consult. With 4 saved, levels 0
    // to 4 pass and 5 is refused; with nothing saved, only level 0 passes.
    const int unlocked = Prefs::getInt(keys::TotalLevels, 0);
    if (level >= 0 && level <= unlocked) return true;
    log::warn("level {} refused: only levels 0 to {} are open", level, unlocked);
    return false;
}

void LevelGrid::clickSound() {
    if (SoundPlayer::instance_) SoundPlayer::instance_->ButtonClickPlay();
}

void LevelGrid::NextLevel() {
    if (Levels.empty()) return;
    lvlNo = std::min(lvlNo, static_cast<int>(Levels.size()) - 1);  // a list the scene shortened
    setActive(Levels[static_cast<size_t>(lvlNo)], false);
    // Wraps past the end: with 5 cards, 3 goes to 4 and 4 goes to 0.
    lvlNo = lvlNo + 1 < static_cast<int>(Levels.size()) ? lvlNo + 1 : 0;
    setActive(Levels[static_cast<size_t>(lvlNo)], true);
}

void LevelGrid::PreviouseLevel() {
    if (Levels.empty()) return;
    lvlNo = std::min(lvlNo, static_cast<int>(Levels.size()) - 1);  // a list the scene shortened
    setActive(Levels[static_cast<size_t>(lvlNo)], false);
    lvlNo = lvlNo - 1 >= 0 ? lvlNo - 1 : static_cast<int>(Levels.size()) - 1;
    setActive(Levels[static_cast<size_t>(lvlNo)], true);
}

void LevelGrid::NextPatch() {
    if (levelsPatch.empty()) return;
    // Every page is hidden, not just the current one, so a page the scene left switched on does
    // not stay visible beside the new one.
    for (const auto& page : levelsPatch) setActive(page, false);
    patchNo = patchNo + 1 < static_cast<int>(levelsPatch.size()) ? patchNo + 1 : 0;
    setActive(levelsPatch[static_cast<size_t>(patchNo)], true);
}

void LevelGrid::PrePatch() {
    if (levelsPatch.empty()) return;
    for (const auto& page : levelsPatch) setActive(page, false);
    patchNo = patchNo - 1 >= 0 ? patchNo - 1 : static_cast<int>(levelsPatch.size()) - 1;
    setActive(levelsPatch[static_cast<size_t>(patchNo)], true);
}

// ---------------------------------------------------------------- the menu's levels panel

MB_METHODS(LevelSelection, LevelGrid) {
    table.add("SelectedLevel", &LevelSelection::SelectedLevel);
    table.add("LoadLevel", &LevelSelection::LoadLevel);
}

void LevelSelection::onStart() {
    readUnlocked();
}

void LevelSelection::SelectedLevel(int choice) {
    if (!open(choice)) return;
    SceneName = "GamePlay";
    Prefs::setInt(keys::Level, choice);
    setActive(LoadingPanel, true);
    if (progressText) progressText->text = percentText(0.0f);
    startRoutine(SceneDelay());
    clickSound();
}

void LevelSelection::LoadLevel(const std::string& sceneIndex) {
    startRoutine(LoadAsynchronouly(sceneIndex));
}

// Three waits of 3 seconds put the start of the load 9 seconds after the click. The counter ends
// the loop rather than the fill, so it finishes even when there is no bar to read.
Routine LevelSelection::SceneDelay() {
    step_ = 0;
    while (true) {
        co_await WaitSeconds(3.0f);
        const float fill = (sliderImg ? sliderImg->fillAmount() : 0.0f) + kLoadingStep;
        showFill(sliderImg.get(), progressText.get(), fill);
        if (++step_ >= kLoadingSteps) {
            startRoutine(LoadAsynchronouly(SceneName));
            co_return;
        }
    }
}

// The name is taken by value because the routine outlives the call that started it: the copy lives
// in the coroutine's frame, where a reference could dangle after the first suspension.
Routine LevelSelection::LoadAsynchronouly(std::string sceneIndex) {
    SceneLoad operation = Scenes::loadAsync(sceneIndex);
    while (operation.valid() && !operation.isDone()) {
        // The timed steps cover the lower half of the bar and the load the upper: progress 0.4
        // shows 70%.
        showFill(sliderImg.get(), progressText.get(), operation.progress() * 0.5f + 0.5f);
        co_await NextFrame();
    }
}

// ---------------------------------------------------------------- the "levelselection" scene

MB_METHODS(MISSIONSELECTION, LevelGrid) {
    table.add("SelectedLevel", &MISSIONSELECTION::SelectedLevel);
    table.add("gansgtermodeoff", &MISSIONSELECTION::gansgtermodeoff);
    table.add("powermodeon", &MISSIONSELECTION::powermodeon);
    table.add("powermodeoff", &MISSIONSELECTION::powermodeoff);
    table.add("buylvlselection", &MISSIONSELECTION::buylvlselection);
    table.add("buylvlselectionoff", &MISSIONSELECTION::buylvlselectionoff);
    table.add("levelpanelon", &MISSIONSELECTION::levelpanelon);
}

void MISSIONSELECTION::onStart() {
    setActive(gnagstermode, true);
    readUnlocked();
    if (SceneSignals::spider == 1) {
        setActive(loadingpanel, true);
        startRoutine(loadingon());
    }
}

Routine MISSIONSELECTION::loadingon() {
    co_await WaitSeconds(3.5f);
    setActive(loadingpanel, false);
    AdsHandler::ShowInterstitial(Placeholders::CompleteLoading);
    co_await WaitSeconds(1.5f);
    // onStart already switched this on; setting it again brings it back if a handler hid it during
    // the 5 seconds of waiting.
    setActive(gnagstermode, true);
}

void MISSIONSELECTION::SelectedLevel(int choice) {
    if (!open(choice)) return;
    // Takes effect at the end of the frame, after the "Level" write below.
    Scenes::load("lastloading");
    Prefs::setInt(keys::Level, choice);
    clickSound();
}

void MISSIONSELECTION::gansgtermodeoff() {
    setActive(gnagstermode, false);
    setActive(powermode, false);
}

void MISSIONSELECTION::powermodeon() {
    setActive(powermode, true);
}

void MISSIONSELECTION::powermodeoff() {
    setActive(powermode, false);
    setActive(gnagstermode, true);
}

void MISSIONSELECTION::buylvlselection() {
    AdsHandler::ShowInterstitial(Placeholders::UnlockLevel);
    setActive(lvlunlockmode, true);
    setActive(powermode, false);
}

// Closing leads on to levelselction, not back to the powermode panel that buylvlselection hid.
void MISSIONSELECTION::buylvlselectionoff() {
    setActive(lvlunlockmode, false);
    setActive(levelselction, true);
}

// In spite of its name, this hides levelselction and returns to gnagstermode.
void MISSIONSELECTION::levelpanelon() {
    setActive(levelselction, false);
    setActive(gnagstermode, true);
}

}  // namespace mb::game
