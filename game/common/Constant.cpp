/*
 * Reads and changes the sound switches, unlocked levels and star total, going to the preferences
 * store on every call instead of keeping copies.
 */
#include "game/common/Constant.h"

#include "engine/prefs/Prefs.h"
#include "game/common/SavedKeys.h"

namespace mb::game {

MB_METHODS(Constant, Component) {}

namespace {
constexpr int kMaxLevelsUnlock = 20;
}

bool Constant::IsSoundOn() {
    return Prefs::getInt(keys::IsSoundOn, 0) == 0;
}
bool Constant::IsMusicOn() {
    return Prefs::getInt(keys::IsMusicOn, 0) == 0;
}

void Constant::Initialize() {
    // Writes only when the key is absent, so existing progress is kept.
    if (!Prefs::hasKey(keys::TotalLevelsUnlock)) Prefs::setInt(keys::TotalLevelsUnlock, 1);
}

int Constant::GetTotalLevelsUnlock() {
    Initialize();
    return Prefs::getInt(keys::TotalLevelsUnlock, 1);
}

void Constant::SetTotalLevelsUnlock() {
    const int next = GetTotalLevelsUnlock() + 1;
    // At 20 `next` is 21, nothing is written and the count stays.
    if (next <= kMaxLevelsUnlock) Prefs::setInt(keys::TotalLevelsUnlock, next);
}

int Constant::GetTotalStars() {
    return Prefs::getInt(keys::TotalStars, 0);
}

void Constant::SetTotalStars(int newCount) {
    keys::AddInt(keys::TotalStars, newCount);
    Prefs::save();
}

}  // namespace mb::game
