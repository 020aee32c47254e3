#pragma once
// A scripted player for `--autoplay`, demos and the determinism check. It lives on a surviving object
// and takes each "GamePlay" scene as it comes: it reads the objective for a moment, presses the
// objective panel's button through the UI model as a finger would, then walks the character to the
// level's pickups (coins, gems, health packs), nearest first, one after another, and fights: an
// enemy that comes within `engageDistance` is fought at once, and with the pickups done it walks to
// the nearest enemy still standing. Fighting is walking up to arm's length, leaning on the stick
// toward the enemy so the character keeps facing it, and pressing "Attack" as fast as a thumb would
// tap it (the melee lock takes the presses it can).
//
// It plays only through what a player has: the "Horizontal"/"Vertical" axes and the "Jump" and
// "Attack" buttons under an input source of its own, and presses on the canvas. The stick is worked
// out with the same camera-relative rule the character's input uses, so it walks true whichever way
// the camera looks. Held up by something for a moment (a kerb, a car, a wall it started to climb) it
// jumps and steps aside; a pickup it cannot reach in `giveUpSeconds` is left. With nothing left to
// pick up or fight, a panel over the level (paused, won, failed) or no level at all, it lets go of
// the stick.
//
// One info line per pickup reached: "autoplay: picked up coin 3 of 10", per enemy engaged,
// "autoplay: fighting a thug", per enemy knocked out, "autoplay: knocked out 2 of 4", and for the
// outcome, "autoplay: level 0 won with 2 kills" (or "failed"); and every `hashEverySeconds` of the
// level's game time the level state hash (StateHash.h), so two runs of the program can be
// compared line by line: "autoplay: level 0 at 10 s, state hash 845031ebd375592f".

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace mb::game {

class DetectCollision;
class GamePlayController;

class Autoplay : public Component {
    MB_COMPONENT(Autoplay)
  public:
    // The input source its stick and jump are fed under.
    static constexpr const char* kInputSource = "autoplay";
    // The pointer id of its presses on the canvas, clear of the mouse (0) and of the fingers.
    static constexpr int kPointer = 77;

    float briefingSeconds = 1.0f;    // reads the objective this long before pressing its button
    float slowDownDistance = 1.5f;   // eases off the stick this near a pickup, so it does not circle it
    float stuckSeconds = 0.75f;      // progress toward the pickup checked this often...
    float stuckDistance = 0.4f;      // ...and less than this much of it means held up
    float sidestepSeconds = 1.0f;    // after a jump, steps aside this long
    float giveUpSeconds = 25.0f;     // on one pickup; then the next one
    float engageDistance = 6.0f;     // an enemy this near is fought before any pickup
    float strikeDistance = 0.95f;    // from here on it stops walking and strikes
    float leanPush = 0.3f;           // the stick's push toward the enemy while striking
    float hashEverySeconds = 10.0f;  // 0: never
    float menuSeconds = 0.5f;        // before the scripted press on a screen of the front end

    // This level's pickups: reached so far, and all that were there when it attached.
    int pickedUp() const { return picked_; }
    int pickupCount() const { return static_cast<int>(pickups_.size()); }
    // This level's enemies: knocked out so far, and all that were there when it attached.
    int knockedOut() const { return knockedOut_; }
    int enemyCount() const { return static_cast<int>(enemies_.size()); }

    // The stick (x = "Horizontal", y = "Vertical") that makes the character's camera-relative rule
    // (move = v * flat camera forward + h * camera right) point along `direction` (flattened),
    // within the unit disc. With no camera the stick maps onto the world's x and z, as the character
    // does then.
    static glm::vec2 stickToward(glm::vec3 direction, const Transform* camera);

  protected:
    void onFrame() override;
    void onDeactivate() override;

  private:
    struct Pickup {
        Ref<SceneObject> trigger;  // the tagged trigger: destroyed or switched off once reached
        std::string kind;
        bool reached = false;
        bool skipped = false;
    };

    struct Foe {
        Ref<DetectCollision> health;
        std::string kind;  // the enemy type, as its root is named
        bool down = false;
    };

    Pickup* target() { return target_ >= 0 ? &pickups_[static_cast<size_t>(target_)] : nullptr; }
    void attach(GamePlayController& level);
    void throughMenus(float dt);
    bool briefingDone(GamePlayController& level, float dt);
    void noticeReached();
    void logHash(float dt);
    int nearestPickup(glm::vec3 from) const;
    void noticeKnockedOut();
    int nearestFoe(glm::vec3 from) const;
    bool pickupsLeft() const;
    void fight(glm::vec3 from, float dt);
    void walkTo(glm::vec3 from, glm::vec3 to, float dt);
    void feed(glm::vec2 stick, bool jump, bool attack = false);
    void release();

    Ref<GamePlayController> level_;
    std::vector<Pickup> pickups_;
    int picked_ = 0;
    int target_ = -1;
    float targetClock_ = 0.0f;
    double levelClock_ = 0.0;
    int hashesLogged_ = 0;
    float briefingClock_ = 0.0f;
    float menuClock_ = 0.0f;
    bool briefed_ = false;
    bool pressWarned_ = false;
    float progressFrom_ = 0.0f;  // the distance to the target at the last look
    float progressClock_ = 0.0f;
    float sidestepClock_ = 0.0f;
    float sidestepSide_ = 1.0f;
    int holdUps_ = 0;  // on the way to this target
    bool jumpHeld_ = false;
    std::vector<Foe> enemies_;
    int knockedOut_ = 0;
    int foe_ = -1;  // the enemy being fought, or -1
    bool attackHeld_ = false;
    bool outcomeLogged_ = false;
};

}  // namespace mb::game
