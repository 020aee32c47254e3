#include "game/autoplay/Autoplay.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/FightingModeController.h"
#include "game/autoplay/StateHash.h"
#include "game/common/SavedKeys.h"
#include "game/frontend/PlayerSelection.h"
#include "game/play/GamePlayController.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace mb::game {

MB_METHODS(Autoplay, Component) {}

namespace {

constexpr float kTiny = 1e-5f;  // the character's own test for a camera looking straight down
constexpr int kHoldUpsPerSide = 4;

// What a player calls each kind of pickup, by the tag its trigger carries.
struct PickupKind {
    const char* tag;
    const char* name;
};
constexpr PickupKind kPickupKinds[] = {{"Coin", "coin"}, {"Diamond", "diamond"}, {"Health", "health pack"}};

bool shown(const Ref<SceneObject>& o) {
    return o && o->isActiveInTree();
}

glm::vec2 flat(glm::vec3 v) {
    return {v.x, v.z};
}

constexpr int kLastLevel = 10;
constexpr int kFighters = 4;

// A label's whole number as a player reads it; -1 when it shows none.
int number(const Ref<Text>& label) {
    if (!label) return -1;
    int n = -1;
    const std::string& t = label->text;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

// The button of that name among `pressable`, the buttons a player can press now (UISystem::focusable: the
// topmost panel's, uncovered). That list costs a walk of the whole UI per button, so a look at a screen
// takes it once.
Button* named(const std::vector<Button*>& pressable, std::string_view name) {
    for (Button* b : pressable)
        if (b->name() == name) return b;
    return nullptr;
}

bool fighterShown(int c) {
    SceneObject* name = SceneObject::find("FighterName_" + std::to_string(c));
    return name && name->isActiveInTree();
}

struct ModeName {
    AutoplayMode mode;
    std::string_view name;
};
constexpr std::array<ModeName, 3> kModeNames{{{AutoplayMode::Win, "win"},
                                              {AutoplayMode::LoseByTime, "lose"},
                                              {AutoplayMode::LoseByHealth, "lose-by-health"}}};

}  // namespace

std::optional<AutoplayMode> autoplayModeNamed(std::string_view name) {
    for (const ModeName& m : kModeNames)
        if (m.name == name) return m.mode;
    return std::nullopt;
}

std::string_view autoplayModeName(AutoplayMode mode) {
    for (const ModeName& m : kModeNames)
        if (m.mode == mode) return m.name;
    return "win";
}

// ---------------------------------------------------------------- the stick

glm::vec2 Autoplay::stickToward(glm::vec3 direction, const Transform* camera) {
    const glm::vec2 d = flat(direction);
    const float push = std::min(glm::length(d), 1.0f);
    if (push < kTiny) return glm::vec2(0.0f);
    const glm::vec2 want = d / glm::length(d) * push;

    // The character moves along v * forward + h * right, both in world space; only x and z move it.
    glm::vec2 forward{0.0f, 1.0f}, right{1.0f, 0.0f};
    if (camera) {
        const glm::vec2 f = flat(camera->forward());
        forward = glm::length(f) > kTiny ? f / glm::length(f) : glm::vec2(0.0f);
        right = flat(camera->right());
    }
    glm::vec2 stick(0.0f);  // x = h, y = v
    const float det = forward.x * right.y - right.x * forward.y;
    if (std::abs(det) > 1e-4f) {
        stick.y = (want.x * right.y - right.x * want.y) / det;
        stick.x = (forward.x * want.y - forward.y * want.x) / det;
    } else {
        // Forward and right along one line (a camera looking straight down has no forward): push
        // along whichever of them there is.
        if (glm::dot(forward, forward) > kTiny)
            stick.y = glm::dot(want, forward);
        else if (glm::dot(right, right) > kTiny)
            stick.x = glm::dot(want, right) / glm::dot(right, right);
    }
    const float length = glm::length(stick);
    return length > 1.0f ? stick / length : stick;
}

// ---------------------------------------------------------------- every frame

void Autoplay::onFrame() {
    if (jumpHeld_) {  // a press lasts one frame
        Input::state().setButton("Jump", false, kInputSource);
        jumpHeld_ = false;
    }
    if (attackHeld_) {
        Input::state().setButton(AttackInput::kButton, false, kInputSource);
        attackHeld_ = false;
    }
    if (!level_) {
        release();
        GamePlayController* found = Engine::current().findFirst<GamePlayController>();
        if (!found) return throughMenus(Time::frameDuration());
        attach(*found);
    }
    GamePlayController& level = *level_;
    const float dt = Time::frameDuration();
    logHash(dt);

    if (!briefingDone(level, dt)) return release();
    noticeReached();
    noticeKnockedOut();
    if (shown(level.WinPanel) || shown(level.FailedPanel)) {
        release();
        return onPanel(level, dt);
    }
    playClock_ += dt;
    // Paused; or the target is down and the win panel is two seconds off: a further kill or pickup
    // would win (and pay) the level again.
    if (shown(level.PausePanel) || killTargetReached(level)) return release();
    if (mode == AutoplayMode::LoseByTime) return release();  // where the level put it, out of everyone's way

    SceneObject* player = character();
    if (!player) return release();
    const glm::vec3 at = player->transform().position();

    // A fight first: one that came near, or any left once the pickups are done; but badly hurt it
    // breaks off for a health pack while there is one. To lose by health it skips the pickups and
    // goes straight for the nearest enemy.
    hurt_ = mode != AutoplayMode::LoseByHealth && level.healthImg &&
            level.healthImg->fillAmount() < healthPackBelow;
    bool healing = false;
    if (hurt_)
        for (const Pickup& p : pickups_) healing = healing || (p.heals && wanted(p));
    if (healing) {
        // Turning its back on an enemy at arm's length only takes more blows: it heals between fights.
        const int near = nearestFoe(at);
        if (near >= 0 &&
            glm::length(flat(enemies_[static_cast<size_t>(near)].health->transform()->position() - at)) <
                engageDistance)
            healing = false;
    }
    if (healing && foe_ >= 0) {
        log::info("autoplay: off for a health pack at {:.0f}% health",
                  level.healthImg->fillAmount() * 100.0f);
        foe_ = -1;
        target_ = -1;
    }
    int nearest = healing ? -1 : nearestFoe(at);
    // It keeps to the enemy it fights until that one is down, unless another comes much nearer.
    if (nearest >= 0 && foe_ >= 0 && foe_ != nearest) {
        const Foe& was = enemies_[static_cast<size_t>(foe_)];
        if (!was.down && was.health && was.health->isLive() && !was.health->die &&
            glm::length(flat(was.health->transform()->position() - at)) <
                2.0f * glm::length(
                           flat(enemies_[static_cast<size_t>(nearest)].health->transform()->position() - at)))
            nearest = foe_;
    }
    if (nearest >= 0) {
        const glm::vec3 there = enemies_[static_cast<size_t>(nearest)].health->transform()->position();
        if (foe_ >= 0 || !pickupsLeft() || mode == AutoplayMode::LoseByHealth ||
            glm::length(flat(there - at)) < engageDistance) {
            if (foe_ != nearest) {
                foe_ = nearest;
                log::info("autoplay: fighting a {}", enemies_[static_cast<size_t>(nearest)].kind);
            }
            return fight(at, dt);
        }
    }
    if (mode == AutoplayMode::LoseByHealth) return release();
    foe_ = -1;
    // The pistol goes away between fights: with it out the character walks facing the camera.
    if (pistolOut_ && tapHud("HolsterBtn")) pistolOut_ = false;

    if (const Pickup* p = target(); p && (p->reached || !p->trigger)) target_ = -1;
    if (Pickup* p = target(); p && targetClock_ > giveUpSeconds) {
        p->skipped = true;
        log::info("autoplay: giving up on a {} after {:.0f} s", p->kind, giveUpSeconds);
        target_ = -1;
    }
    if (healing && target_ >= 0 && !target()->heals) target_ = -1;
    if (target_ < 0) {
        target_ = nearestPickup(at, healing);
        targetClock_ = 0.0f;
        progressFrom_ = std::numeric_limits<float>::max();  // the first look sets the mark
        progressClock_ = 0.0f;
        sidestepClock_ = 0.0f;
        holdUps_ = 0;
    }
    const Pickup* next = target();
    if (!next) return release();  // nothing left: stand still

    targetClock_ += dt;
    walkTo(at, next->trigger->transform().position(), dt);
}

void Autoplay::onDeactivate() {
    release();
    if (jumpHeld_) Input::state().setButton("Jump", false, kInputSource);
    if (attackHeld_) Input::state().setButton(AttackInput::kButton, false, kInputSource);
    jumpHeld_ = attackHeld_ = false;
}

// What it plays: the object tagged "Player" (the car instead while one is driven, when the character
// is switched off). A search of every object by tag is dear for every frame, so it looks again only when
// the one it had is no longer that.
SceneObject* Autoplay::character() {
    SceneObject* had = player_.get();
    if (!had || !had->isActiveInTree() || had->tag != "Player") player_ = SceneObject::findWithTag("Player");
    return player_.get();
}

// ---------------------------------------------------------------- a new level

void Autoplay::attach(GamePlayController& level) {
    // A level played again is played another way (a level starts the same every time, so the same
    // play would lose the same way): how near an enemy must come to be fought before the pickups,
    // and how near a brute may be for the pistol, in turn.
    struct Approach {
        float engage, closest;
    };
    constexpr Approach kApproaches[] = {{4.0f, 0.9f}, {6.0f, 1.2f}, {9.0f, 1.5f}, {6.0f, 2.0f}};
    const Approach& way = kApproaches[static_cast<size_t>(retries_) % std::size(kApproaches)];
    engageDistance = way.engage;
    closestShot = way.closest;
    level_ = level;
    pickups_.clear();
    picked_ = 0;
    target_ = -1;
    briefed_ = false;
    briefingClock_ = 0.0f;
    pressWarned_ = false;
    levelClock_ = 0.0;
    hashesLogged_ = 0;
    // The level's groups were switched on in the controller's Start, which ran before this Update.
    for (const PickupKind& kind : kPickupKinds)
        for (SceneObject* o : SceneObject::findAllWithTag(kind.tag))
            pickups_.push_back({o, kind.name, std::string_view(kind.tag) == "Health"});
    enemies_.clear();
    knockedOut_ = 0;
    outcomeLogged_ = false;
    foe_ = -1;
    pistolOut_ = false;
    playClock_ = 0.0;
    menuClock_ = 0.0f;
    for (DetectCollision* e : Engine::current().findAll<DetectCollision>()) {
        const std::string& root = e->root()->name;  // "Enemy_<type>"
        const size_t cut = root.find('_');
        enemies_.push_back({e, cut == std::string::npos ? "gang member" : root.substr(cut + 1)});
    }
    log::info("autoplay: level {} with {} pickups and {} enemies", level.levelIndex(), pickups_.size(),
              enemies_.size());
}

// ---------------------------------------------------------------- presses

// Presses a button where a finger would, at its centre, when it shows there and nothing covers it (a
// loading panel, an ad); `logged` says so in the log first.
bool Autoplay::press(Button* button, bool logged) {
    if (!button) return false;
    auto* rect = button->component<UiRect>();
    if (!rect) return false;
    UISystem& ui = Engine::current().system<UISystem>();
    const glm::vec2 centre = rect->rect().center();
    if (ui.hitTest(centre) != button) return false;
    if (logged) log::info("autoplay: pressed {} in {}", button->name(), Scenes::active().name);
    ui.pointerDown(kPointer, centre);
    ui.pointerUp(kPointer, centre);
    return true;
}

// The next fighter in the shop's order when the cash is more than its price (the shop's own rule),
// else 0.
int Autoplay::affordableFighter() {
    for (int c = 1; c < kFighters; ++c) {
        const std::string_view owned = c == 1 ? keys::Player1 : c == 2 ? keys::Player2 : keys::Player3;
        if (Prefs::getInt(owned, 0) == 1) continue;
        return Prefs::getInt(keys::TotalCash, 0) > PlayerSelection::price(c) ? c : 0;
    }
    return 0;
}

// Before play: the front end's screens, each passed by the press a player would make after a
// moment's look; with nothing to press (a loading screen) it waits.
void Autoplay::throughMenus(float dt) {
    menuClock_ += dt;
    if (menuClock_ < menuSeconds) return;
    menuClock_ = 0.0f;
    press(menuPress());
}

Button* Autoplay::menuPress() {
    UISystem& ui = Engine::current().system<UISystem>();
    const std::vector<Button*> pressable = ui.focusable();
    auto shownNamed = [&](std::string_view name) { return named(pressable, name); };
    const std::string& scene = Scenes::active().name;
    if (Button* yes = shownNamed("ExitYesBtn")) {
        if (errand_ != Errand::Quit) return shownNamed("ExitNoBtn");
        log::info("autoplay: quitting after {} levels won, state hash {:016x}", levelsWon_, levelStateHash());
        return yes;
    }
    if (Button* play = shownNamed("PlayBtn")) {  // the menu's main panel
        if (errand_ == Errand::Quit) return orEscape(shownNamed("ExitBtn"));
        if (errand_ == Errand::Shop) return shownNamed("CharactersBtn");
        if (modeRoad_) return shownNamed("DayNightBtn");
        return play;
    }
    if (Button* browse = shownNamed("NextPlayerBtn")) {  // the character panel
        if (errand_ == Errand::Shop) {
            if (!fighterShown(shopFor_)) return browse;
            if (Button* buy = shownNamed("BuyBtn")) return buy;
            log::info("autoplay: fighter {} is ours", shopFor_);
            errand_ = Errand::Play;  // bought: SELECT shows in place of BUY
        }
        return orEscape(shownNamed("PlayersBackBtn"));
    }
    for (const char* ok : {"BuyConfirmBtn", "BoughtOkBtn", "ThanksOkBtn"})
        if (Button* b = shownNamed(ok)) return b;
    if (Button* ok = shownNamed("NoCashOkBtn")) {
        errand_ = Errand::Play;
        return ok;
    }
    if (Button* next = shownNamed("NextModeBtn")) {  // the menu's modes: the gangs at full strength
        if (Button* normal = shownNamed("NormalCardPlayBtn")) return normal;
        return next;
    }
    if (Button* next = shownNamed("UnlockNextBtn")) return next;
    if (scene == "Modepanel") {
        modeRoad_ = false;
        if (Button* night = shownNamed("NightBtn")) return night;
    }
    if (Button* grid = gridPress(pressable)) return grid;
    pagesTurned_ = 0;
    return ui.focused();
}

// A back button that something covers (a banner along the bottom of the screen) is what a player
// reaches with Escape: the topmost panel's back button. Pressed at once, and nothing is left to press.
Button* Autoplay::orEscape(Button* back) {
    if (back) return back;
    UISystem& ui = Engine::current().system<UISystem>();
    UiPanel* top = ui.topPanel();
    log::info("autoplay: pressed Escape ({}) in {}",
              top && top->backButton ? top->backButton->name() : "nothing", Scenes::active().name);
    ui.back();
    return nullptr;
}

// On a level grid: the level it wants (the one after its last win, else the stored "Level") when that
// one is open, turning the page to find it; else the first open one.
Button* Autoplay::gridPress(const std::vector<Button*>& pressable) {
    Button* first = nullptr;
    for (Button* b : pressable)
        if (b->name().rfind("Level_", 0) == 0) {
            first = b;
            break;
        }
    Button* turn = named(pressable, "NextPageBtn");
    if (!first && !turn) return nullptr;
    const int wanted = wantedLevel_ >= 0 ? wantedLevel_ : keys::ReadLevel();
    if (Button* b = named(pressable, "Level_" + std::to_string(wanted))) {
        pagesTurned_ = 0;
        return b;
    }
    if (turn && pagesTurned_ < 4) {
        ++pagesTurned_;
        return turn;
    }
    pagesTurned_ = 0;
    return first;
}

// The level's end: after a look at the panel, NEXT (or HOME to shop or to quit), RETRY or HOME.
void Autoplay::onPanel(GamePlayController& level, float dt) {
    logOutcome(level);
    menuClock_ += dt;
    if (menuClock_ < menuSeconds) return;
    menuClock_ = 0.0f;
    const std::vector<Button*> pressable = Engine::current().system<UISystem>().focusable();
    const int index = level.levelIndex();
    if (shown(level.WinPanel)) {
        if (index >= kLastLevel) {
            errand_ = Errand::Quit;
            press(named(pressable, "WinHomeBtn"));
            return;
        }
        wantedLevel_ = index + 1;
        if (mode == AutoplayMode::Win) {
            if (const int c = affordableFighter(); c > 0) {
                errand_ = Errand::Shop;
                shopFor_ = c;
                modeRoad_ = true;
                press(named(pressable, "WinHomeBtn"));
                return;
            }
        }
        press(named(pressable, "NextBtn"));
        return;
    }
    if (mode == AutoplayMode::Win && retries_ < retriesPerLevel) {
        if (press(named(pressable, "FailRestartBtn"))) ++retries_;
        return;
    }
    errand_ = Errand::Quit;
    press(named(pressable, "FailHomeBtn"));
}

bool Autoplay::killTargetReached(const GamePlayController& level) const {
    const int target = number(level.totalEnimiesTxt);
    return target > 0 && knockedOut_ >= target;
}

void Autoplay::logOutcome(GamePlayController& level) {
    if (outcomeLogged_) return;
    outcomeLogged_ = true;
    const int left = std::max(number(level.minutesTxt), 0) * 60 + std::max(number(level.secondTxt), 0);
    if (shown(level.WinPanel)) {
        ++levelsWon_;
        retries_ = 0;
        log::info("autoplay: level {} won with {} kills after {:.0f} s of play, {} s left",
                  level.levelIndex(), GamePlayController::KillCounter, playClock_, left);
    } else {
        const bool beaten = level.healthImg && level.healthImg->fillAmount() <= 0.0f;
        log::info("autoplay: level {} failed: {} after {:.0f} s of play", level.levelIndex(),
                  beaten ? "out of health" : "out of time", playClock_);
    }
}

bool Autoplay::briefingDone(GamePlayController& level, float dt) {
    if (briefed_) return true;
    if (!shown(level.ObjectivePanel)) {
        briefed_ = true;
        return true;
    }
    briefingClock_ += dt;
    if (briefingClock_ < briefingSeconds) return false;
    briefingClock_ = 0.0f;  // pressed again a moment later if this press does not take

    Button* play = level.ObjectivePanel->componentInChildren<Button>();
    if (!play || !play->component<UiRect>()) {
        if (!pressWarned_) log::warn("autoplay: the objective panel has no button to press");
        pressWarned_ = true;
        return false;
    }
    if (!press(play, false)) return false;  // covered, by an advert most often: a moment later
    if (shown(level.ObjectivePanel) && !pressWarned_) {
        log::warn("autoplay: pressing '{}' did not close the objective panel", play->name());
        pressWarned_ = true;
    }
    return !shown(level.ObjectivePanel);
}

// ---------------------------------------------------------------- pickups

void Autoplay::noticeReached() {
    for (Pickup& p : pickups_) {
        if (p.reached || shown(p.trigger)) continue;
        p.reached = true;
        ++picked_;
        log::info("autoplay: picked up {} {} of {}", p.kind, picked_, pickups_.size());
    }
}

void Autoplay::logHash(float dt) {
    if (hashEverySeconds <= 0.0f) return;
    levelClock_ += dt;
    // Counted in whole periods of the summed frame times, so every run logs at the same frame.
    if (levelClock_ + 1e-6 < (hashesLogged_ + 1) * static_cast<double>(hashEverySeconds)) return;
    ++hashesLogged_;
    log::info("autoplay: level {} at {:.0f} s, state hash {:016x}", level_->levelIndex(),
              hashesLogged_ * hashEverySeconds, levelStateHash());
}

// A health pack is kept for when it is needed: taken at full health it would heal nothing.
bool Autoplay::wanted(const Pickup& p) const {
    return !p.reached && !p.skipped && p.trigger && (!p.heals || hurt_);
}

bool Autoplay::pickupsLeft() const {
    for (const Pickup& p : pickups_)
        if (wanted(p)) return true;
    return false;
}

// ---------------------------------------------------------------- fighting

void Autoplay::noticeKnockedOut() {
    for (Foe& f : enemies_) {
        if (f.down || (f.health && !f.health->die)) continue;
        f.down = true;
        ++knockedOut_;
        const Image* health = level_ ? level_->healthImg.get() : nullptr;
        log::info("autoplay: knocked out {} of {} at {:.0f}% health", knockedOut_, enemies_.size(),
                  health ? health->fillAmount() * 100.0f : 0.0f);
    }
}

int Autoplay::nearestFoe(glm::vec3 from) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < enemies_.size(); ++i) {
        const Foe& f = enemies_[i];
        if (f.down || !f.health || !f.health->isLive()) continue;
        const float d = glm::length(flat(f.health->transform()->position() - from));
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// A heavy enemy (a brute) gets the pistol while it has bullets: the camera turned onto it with the
// mouse, FIRE tapped as fast as a thumb would, RELOAD when the magazine is empty. Any other, or with
// no bullets left, gets the fists: up to arm's length, then lean toward the enemy and tap "Attack"
// every other frame.
void Autoplay::fight(glm::vec3 from, float dt) {
    const Foe& foe = enemies_[static_cast<size_t>(foe_)];
    const glm::vec3 enemy = foe.health->transform()->position();
    glm::vec3 way = enemy - from;
    way.y = 0.0f;
    const float distance = glm::length(way);
    const bool losing = mode == AutoplayMode::LoseByHealth;
    const int magazine = level_ ? number(level_->remainingBulletTxt) : 0;
    const int reserve = level_ ? number(level_->totalBulletsTxt) : 0;
    // Drawn only at shooting range: walking with it out the character keeps facing the camera, and
    // at arm's length the line of sight runs over a brute's shoulder.
    const bool armed = !losing && foe.kind == "brute" && magazine + reserve > 0;
    const bool gun = armed && distance <= shootDistance && distance >= closestShot;
    const Camera* camera = Camera::main();
    const bool tap = !losing && Time::frameCount() % 2 == 0;
    if (gun != pistolOut_) {
        if (tapHud(gun ? "DrawPistolBtn" : "HolsterBtn")) pistolOut_ = gun;
    }
    if (pistolOut_) {
        holdStill();
        // The hit-scan runs along the camera's line of sight: turn it onto the enemy.
        const float off = aimAt(way);
        if (std::abs(off) < aimTolerance && tap) {
            if (magazine > 0)
                tapHud("FireBtn");
            else if (Time::frameCount() % 60 == 0)
                tapHud("ReloadBtn");  // a moment apart: a reload takes two seconds
        }
        return feed(glm::vec2(0.0f), false);
    }
    if (distance > strikeDistance) return walkTo(from, enemy, dt);
    holdStill();
    const glm::vec3 toward = distance > kTiny ? way / distance : glm::vec3(0.0f);
    feed(stickToward(toward * leanPush, camera ? camera->transform() : nullptr), false, tap);
}

// Standing in a fight is not being held up.
void Autoplay::holdStill() {
    progressFrom_ = std::numeric_limits<float>::max();
    progressClock_ = 0.0f;
    sidestepClock_ = 0.0f;
}

// One frame of "Mouse X" that turns the camera's look angle toward `way`; returns the degrees it
// was off before the turn.
float Autoplay::aimAt(glm::vec3 way) {
    const Camera* camera = Camera::main();
    if (!camera || glm::length(flat(way)) < kTiny) return 180.0f;
    const glm::vec3 f = camera->transform()->forward();
    if (glm::length(flat(f)) < kTiny) return 180.0f;
    const float have = glm::degrees(std::atan2(f.x, f.z));
    const float want = glm::degrees(std::atan2(way.x, way.z));
    const float off = std::remainder(want - have, 360.0f);
    Input::state().setAxis("Mouse X", off / lookTurnSpeed, kInputSource);
    aiming_ = true;
    return off;
}

// A tap on a button of the level's HUD (the pistol's, the fists'), where it shows uncovered.
bool Autoplay::tapHud(std::string_view name) {
    Button* b = Engine::current().system<UISystem>().findButton(name);
    return b && b->sceneObject()->isActiveInTree() && press(b, false);
}

// The nearest pickup still wanted (only health packs, when `healing`), or -1.
int Autoplay::nearestPickup(glm::vec3 from, bool healing) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < pickups_.size(); ++i) {
        const Pickup& p = pickups_[i];
        if ((healing && !p.heals) || !wanted(p)) continue;
        const float d = glm::length(flat(p.trigger->transform().position() - from));
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- walking

void Autoplay::walkTo(glm::vec3 from, glm::vec3 to, float dt) {
    glm::vec3 way = to - from;
    way.y = 0.0f;
    const float distance = glm::length(way);
    if (distance < kTiny) return feed(glm::vec2(0.0f), false);
    glm::vec3 heading = way / distance;

    // Held up: the pickup came less than `stuckDistance` nearer since the last look (pushing into a
    // block, climbing a wall, circling). Jump (which also lets go of a wall it began to climb) and
    // step aside, a little back from what held it up. It keeps to one side and
    // steps further each time, so a long wall is walked round rather than paced in front of; after
    // `kHoldUpsPerSide` hold-ups it tries the other side.
    bool jump = false;
    progressClock_ += dt;
    if (progressClock_ >= stuckSeconds) {
        if (sidestepClock_ <= 0.0f && progressFrom_ - distance < stuckDistance) {
            jump = true;
            const int onThisSide = holdUps_ % kHoldUpsPerSide + 1;
            sidestepClock_ = sidestepSeconds * static_cast<float>(onThisSide);
            if (++holdUps_ % kHoldUpsPerSide == 0) sidestepSide_ = -sidestepSide_;
        }
        progressFrom_ = distance;
        progressClock_ = 0.0f;
    }
    if (sidestepClock_ > 0.0f) {
        sidestepClock_ -= dt;
        heading = glm::normalize(glm::vec3(-heading.z, 0.0f, heading.x) * sidestepSide_ - 0.3f * heading);
    }

    const float push = std::clamp(distance / slowDownDistance, 0.4f, 1.0f);
    const Camera* camera = Camera::main();
    feed(stickToward(heading * push, camera ? camera->transform() : nullptr), jump);
}

void Autoplay::feed(glm::vec2 stick, bool jump, bool attack) {
    InputState& input = Input::state();
    if (!aiming_) input.setAxis("Mouse X", 0.0f, kInputSource);
    aiming_ = false;
    input.setAxis("Horizontal", stick.x, kInputSource);
    input.setAxis("Vertical", stick.y, kInputSource);
    if (jump) {
        input.setButton("Jump", true, kInputSource);
        jumpHeld_ = true;
    }
    if (attack) {
        input.setButton(AttackInput::kButton, true, kInputSource);
        attackHeld_ = true;
    }
}

void Autoplay::release() {
    feed(glm::vec2(0.0f), false);
}

}  // namespace mb::game
