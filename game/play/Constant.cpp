/*
 * Keeps level unlocks, stars and the sound and music switches in the saved preferences. Reading or
 * raising the unlock count first goes through Initialize(), so a fresh save starts with one level.
 */
#include "game/play/Constant.h"

#include "engine/prefs/PlayerPrefs.h"
#include "game/play/SavedKeys.h"

namespace mb::game {

MB_METHODS(Constant, Component) {}

namespace {
constexpr int kMaxLevelsUnlock = 20;
}

// The stored value is inverted: 0, which is also the default when nothing is saved, means on.
bool Constant::IsSoundOn() {
    return PlayerPrefs::GetInt(keys::IsSoundOn, 0) == 0;
}
bool Constant::IsMusicOn() {
    return PlayerPrefs::GetInt(keys::IsMusicOn, 0) == 0;
}

void Constant::Initialize() {
    if (!PlayerPrefs::HasKey(keys::TotalLevelsUnlock)) PlayerPrefs::SetInt(keys::TotalLevelsUnlock, 1);
}

int Constant::GetTotalLevelsUnlock() {
    Initialize();
    return PlayerPrefs::GetInt(keys::TotalLevelsUnlock, 1);
}

void Constant::SetTotalLevelsUnlock() {
    const int next = GetTotalLevelsUnlock() + 1;
    // A count of 19 goes to 20; at 20 the next value would be 21, so nothing is written.
    if (next <= kMaxLevelsUnlock) PlayerPrefs::SetInt(keys::TotalLevelsUnlock, next);
}

int Constant::GetTotalStars() {
    return PlayerPrefs::GetInt(keys::TotalStars, 0);
}

void Constant::SetTotalStars(int newCount) {
    keys::AddInt(keys::TotalStars, newCount);
    PlayerPrefs::Save();
}

}  // namespace mb::game
