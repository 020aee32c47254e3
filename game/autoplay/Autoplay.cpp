#include "game/autoplay/Autoplay.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/FightingModeController.h"
#include "game/common/SavedKeys.h"
#include "game/autoplay/StateHash.h"
#include "game/play/GamePlayController.h"

#include <cmath>
#include <limits>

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

}  // namespace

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
    if (!outcomeLogged_ && (shown(level.WinPanel) || shown(level.FailedPanel))) {
        outcomeLogged_ = true;
        log::info("autoplay: level {} {} with {} kills", level.levelIndex(),
                  shown(level.WinPanel) ? "won" : "failed", GamePlayController::KillCounter);
    }
    if (shown(level.PausePanel) || shown(level.WinPanel) || shown(level.FailedPanel)) return release();

    SceneObject* player = SceneObject::findWithTag("Player");
    if (!player) return release();
    const glm::vec3 at = player->transform().position();

    // A fight first: one that came near, or any left once the pickups are done.
    const int nearest = nearestFoe(at);
    if (nearest >= 0) {
        const glm::vec3 there = enemies_[static_cast<size_t>(nearest)].health->transform()->position();
        if (foe_ >= 0 || !pickupsLeft() || glm::length(flat(there - at)) < engageDistance) {
            if (foe_ != nearest) {
                foe_ = nearest;
                log::info("autoplay: fighting a {}", enemies_[static_cast<size_t>(nearest)].kind);
            }
            return fight(at, dt);
        }
    }
    foe_ = -1;

    if (const Pickup* p = target(); p && (p->reached || !p->trigger)) target_ = -1;
    if (Pickup* p = target(); p && targetClock_ > giveUpSeconds) {
        p->skipped = true;
        log::info("autoplay: giving up on a {} after {:.0f} s", p->kind, giveUpSeconds);
        target_ = -1;
    }
    if (target_ < 0) {
        target_ = nearestPickup(at);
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

// ---------------------------------------------------------------- a new level

void Autoplay::attach(GamePlayController& level) {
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
        for (SceneObject* o : SceneObject::findAllWithTag(kind.tag)) pickups_.push_back({o, kind.name});
    enemies_.clear();
    knockedOut_ = 0;
    outcomeLogged_ = false;
    foe_ = -1;
    for (DetectCollision* e : Engine::current().findAll<DetectCollision>()) {
        const std::string& root = e->root()->name;  // "Enemy_<type>"
        const size_t cut = root.find('_');
        enemies_.push_back({e, cut == std::string::npos ? "gang member" : root.substr(cut + 1)});
    }
    log::info("autoplay: level {} with {} pickups and {} enemies", level.levelIndex(), pickups_.size(),
              enemies_.size());
}

// True once the objective panel is out of the way. Until then it reads, then presses the panel's
// button where a finger would, through the canvas' hit test.
// Before play: the front end's screens, each passed by the press a player would make with the
// controller (its main button: accept, play, the first mode, a level), after a moment's look. On the
// level grid it takes the level stored as "Level" when that one is open, else the first.
void Autoplay::throughMenus(float dt) {
    menuClock_ += dt;
    if (menuClock_ < menuSeconds) return;
    menuClock_ = 0.0f;
    UISystem& ui = Engine::current().system<UISystem>();
    Button* press = ui.focused();
    if (!press) return;  // a loading screen: nothing to press
    if (press->name().rfind("Level_", 0) == 0) {
        const std::string wanted = "Level_" + std::to_string(keys::ReadLevel());
        for (Button* b : ui.focusable())
            if (b->name() == wanted) press = b;
    }
    auto* rect = press->component<UiRect>();
    if (!rect) return;
    const glm::vec2 centre = rect->rect().center();
    if (ui.hitTest(centre) != press) return;  // covered: a loading panel is up
    log::info("autoplay: pressed {} in {}", press->name(), Scenes::active().name);
    ui.pointerDown(kPointer, centre);
    ui.pointerUp(kPointer, centre);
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
    auto* rect = play ? play->component<UiRect>() : nullptr;
    if (!rect) {
        if (!pressWarned_) log::warn("autoplay: the objective panel has no button to press");
        pressWarned_ = true;
        return false;
    }
    const glm::vec2 centre = rect->rect().center();
    UISystem& ui = Engine::current().system<UISystem>();
    ui.pointerDown(kPointer, centre);
    ui.pointerUp(kPointer, centre);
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

bool Autoplay::pickupsLeft() const {
    for (const Pickup& p : pickups_)
        if (!p.reached && !p.skipped && p.trigger) return true;
    return false;
}

// ---------------------------------------------------------------- fighting

void Autoplay::noticeKnockedOut() {
    for (Foe& f : enemies_) {
        if (f.down || (f.health && !f.health->die)) continue;
        f.down = true;
        ++knockedOut_;
        log::info("autoplay: knocked out {} of {}", knockedOut_, enemies_.size());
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

// Up to arm's length, then lean toward the enemy and tap "Attack" every other frame.
void Autoplay::fight(glm::vec3 from, float dt) {
    const glm::vec3 enemy = enemies_[static_cast<size_t>(foe_)].health->transform()->position();
    glm::vec3 way = enemy - from;
    way.y = 0.0f;
    const float distance = glm::length(way);
    if (distance > strikeDistance) return walkTo(from, enemy, dt);
    progressFrom_ = std::numeric_limits<float>::max();  // standing in a fight is not being held up
    progressClock_ = 0.0f;
    sidestepClock_ = 0.0f;
    const glm::vec3 toward = distance > kTiny ? way / distance : glm::vec3(0.0f);
    const Camera* camera = Camera::main();
    const bool tap = Time::frameCount() % 2 == 0;
    feed(stickToward(toward * leanPush, camera ? camera->transform() : nullptr), false, tap);
}

int Autoplay::nearestPickup(glm::vec3 from) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < pickups_.size(); ++i) {
        const Pickup& p = pickups_[i];
        if (p.reached || p.skipped || !p.trigger) continue;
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
