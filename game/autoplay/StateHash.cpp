/*
 * Describes the current level as text and hashes that text. describeLevelState() looks up the
 * GamePlayController; if there is one, describeLevel() adds the player, HUD, panels and enemies.
 * The static counters and the stored keys follow in either case. levelStateHash() folds the bytes
 * of the result into one number, so line order, names and rounding are all part of the hash, and
 * changing any of them makes earlier recordings disagree.
 */
#include "game/autoplay/StateHash.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/actors/DetectCollision.h"
#include "game/common/SavedKeys.h"
#include "game/play/GamePlayController.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace mb::game {

namespace {

// The order here is the order of the hashed lines. currentKeys() walks the same list through
// storedKeys(), so a key added here is both hashed and saved in recordings.
constexpr std::string_view kStoredKeys[] = {
    keys::Level,     keys::TotalLevels, keys::Mode,      keys::Night,     keys::SelectedPlayer,
    keys::Player1,   keys::Player2,     keys::Player3,   keys::TotalCash, keys::TotalCoins,
    keys::Policy,    keys::Consent,     keys::IsSoundOn, keys::IsMusicOn, keys::TotalLevelsUnlock,
    keys::TotalStars};

// Widened to double before scaling, so the product is not rounded to float first. Halves round
// away from zero; 1.234 m gives 123.
long long centimetres(float metres) {
    return std::llround(static_cast<double>(metres) * 100.0);
}

void line(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(" ").append(value).append("\n");
}

// The quotes keep an empty label ('') distinct from a missing one (none).
std::string textOf(const Ref<Text>& label) {
    return label ? "'" + label->text + "'" : "none";
}

// A missing panel and a closed one give different words, so they hash differently.
std::string shownOf(const Ref<SceneObject>& panel) {
    if (!panel) return "none";
    return panel->isActiveInTree() ? "up" : "down";
}

void describeLevel(std::string& out, const GamePlayController& c) {
    line(out, "level", fmt::format("{}", c.levelIndex()));
    const SceneObject* player = c.PlayerModel.get();
    if (player) {
        const glm::vec3 p = player->transform().position();
        line(out, "player", fmt::format("{} {} {}", centimetres(p.x), centimetres(p.y), centimetres(p.z)));
    } else {
        line(out, "player", "none");
    }
    line(out, "coinsShown", textOf(c.collectCoinsTxt));
    line(out, "minutes", textOf(c.minutesTxt));
    line(out, "seconds", textOf(c.secondTxt));
    // The fill is scaled by ten thousand and rounded: 0.7531 becomes 7531.
    line(out, "health",
         c.healthImg ? fmt::format("{}", std::llround(static_cast<double>(c.healthImg->fillAmount()) * 1e4))
                     : "none");
    line(out, "ObjectivePanel", shownOf(c.ObjectivePanel));
    line(out, "PausePanel", shownOf(c.PausePanel));
    line(out, "WinPanel", shownOf(c.WinPanel));
    line(out, "FailedPanel", shownOf(c.FailedPanel));
    line(out, "TaskPanel", shownOf(c.TaskPanel));
    line(out, "bloodImg", shownOf(c.bloodImg));
    // The level's enemies, in the scene's order: where each stands and what it has left.
    for (const DetectCollision* e : Engine::current().findAll<DetectCollision>()) {
        const glm::vec3 p = e->transform()->position();
        // Health is kept to a hundredth of a point: 12.5 is written as 1250. One line is written
        // per enemy, so a change in their number changes the hash too.
        line(out, "enemy",
             fmt::format("{} {} {} {}", centimetres(p.x), centimetres(p.y), centimetres(p.z),
                         std::llround(static_cast<double>(e->healthPoints) * 100.0)));
    }
}

}  // namespace

std::string describeLevelState() {
    std::string out;
    // Engine::current() is asked only when an engine exists; without an engine or a controller the
    // level is written as "none".
    const auto* c = Engine::exists() ? Engine::current().findFirst<GamePlayController>() : nullptr;
    if (c)
        describeLevel(out, *c);
    else
        line(out, "level", "none");
    line(out, "KillCounter", fmt::format("{}", GamePlayController::KillCounter));
    line(out, "collectCoins", fmt::format("{}", GamePlayController::collectCoins));
    for (std::string_view key : kStoredKeys)
        line(out, key, Prefs::hasKey(key) ? fmt::format("{}", Prefs::getInt(key)) : "unset");
    return out;
}

std::span<const std::string_view> storedKeys() { return kStoredKeys; }

uint64_t levelStateHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    // Reading as unsigned char keeps bytes above 0x7f from being sign-extended into the upper
    // bits. The multiplication wraps at 64 bits, as FNV-1a expects.
    for (unsigned char ch : describeLevelState()) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace mb::game
