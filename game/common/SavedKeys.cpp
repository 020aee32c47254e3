/*
 * Reads table indexes from the preferences store clamped to their tables, and adds to stored
 * integers without overflow.
 */
#include "game/common/SavedKeys.h"

#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mb::game::keys {

namespace {
int readClamped(std::string_view key, int highest) {
    // With 11 levels, a stored 15 reads as 10 and -3 as 0.
    const int stored = Prefs::getInt(key, 0);
    const int clamped = std::clamp(stored, 0, highest);
    if (clamped != stored)
        log::warn("stored \"{}\" is {}, outside 0..{}; using {}", key, stored, highest, clamped);
    return clamped;
}
}  // namespace

int ReadLevel() {
    return readClamped(Level, kLevelCount - 1);
}
int ReadSelectedPlayer() {
    return readClamped(SelectedPlayer, kCharacterCount - 1);
}

void AddInt(std::string_view key, int amount, int defaultValue) {
    // Summed in 64 bits, where two ints cannot overflow: 2147483647 + 1 gives 2147483648, then
    // clamps back to 2147483647.
    const int64_t sum = int64_t{Prefs::getInt(key, defaultValue)} + amount;
    const int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    Prefs::setInt(key, static_cast<int>(std::clamp(sum, lo, hi)));
}

}  // namespace mb::game::keys
