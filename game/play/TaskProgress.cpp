/*
 * Turns the level's live state into the task panel's four texts. The first frame fixes how many
 * pickups were placed, and later frames subtract those still in the scene.
 */
#include "game/play/TaskProgress.h"

#include "engine/core/SceneObject.h"
#include "game/play/GamePlayController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mb::game {

MB_METHODS(TaskProgress, Component) {}

namespace {
// Taken pickups are destroyed, so the number of tagged objects is what remains.
int shown(std::string_view tag) {
    return static_cast<int>(SceneObject::findAllWithTag(tag).size());
}
void write(const Ref<Text>& label, std::string value) {
    if (label) label->text = std::move(value);
}
}  // namespace

void TaskProgress::onStart() {
    startCoins_ = GamePlayController::collectCoins;
    startDiamonds_ = GamePlayController::collectDiamonds;
}

void TaskProgress::onFrame() {
    // Pickups are destroyed when taken: what the level placed is what lies about on its first frame
    // plus anything taken before it; found = placed - still lying about.
    if (!counted_) {
        counted_ = true;
        // With 10 coins lying about and the counter already up from 5 to 7, 12 were placed; when 9
        // remain, the panel shows "3 / 12". The max keeps a counter that dropped below its start
        // from lowering the total.
        placedCoins_ = shown("Coin") + std::max(GamePlayController::collectCoins - startCoins_, 0);
        placedDiamonds_ = shown("Diamond") + std::max(GamePlayController::collectDiamonds - startDiamonds_, 0);
    }
    // This comes after the count, so the totals are right even if the panel first opens late.
    if (!panel || !panel->isActiveInTree()) return;
    GamePlayController* gc = Engine::current().findFirst<GamePlayController>();
    if (!gc) return;
    const int coinsLeft = shown("Coin"), diamondsLeft = shown("Diamond");
    const int level = gc->levelIndex();
    // The sign is tested before the cast, because -1 as size_t would be huge. A level without an
    // entry shows 0.
    const int target = level >= 0 && static_cast<size_t>(level) < gc->NoOfEnemies.size()
                           ? gc->NoOfEnemies[static_cast<size_t>(level)]
                           : 0;
    write(killsTxt, fmt::format("{} / {}", GamePlayController::KillCounter, target));
    write(coinsTxt, fmt::format("{} / {}", placedCoins_ - coinsLeft, placedCoins_));
    write(diamondsTxt, fmt::format("{} / {}", placedDiamonds_ - diamondsLeft, placedDiamonds_));
    // Rounding up keeps 0:01 on show until time is really out; 125.3 s becomes 126 and reads
    // "2:06".
    const int left = static_cast<int>(std::ceil(std::max(gc->remainingTime(), 0.0f)));
    write(timeTxt, fmt::format("{}:{:02}", left / 60, left % 60));
}

}  // namespace mb::game
