#pragma once
// A scripted player for `--autoplay`, demos and the determinism check. It lives on a surviving object
// and plays the whole game as it comes: the front end's screens, each passed by the press a player
// would make, and each "GamePlay" scene: it reads the objective for a moment, presses the objective
// panel's button through the UI model as a finger would, then walks the character to the level's
// coins and gems, nearest first, one after another (a health pack waits until it is hurt), and
// fights: an enemy that comes within `engageDistance` is fought at once, and with the pickups done it
// walks to the nearest enemy still standing. A brute gets the pistol while there are bullets (drawn
// with the GUN button, the camera turned onto it with the mouse, FIRE tapped, RELOAD when empty);
// any other enemy the fists: walking up to arm's length, leaning on the stick toward the enemy so the
// character keeps facing it, and pressing "Attack" as fast as a thumb would tap it. Once as many
// enemies are down as the HUD's kill target it stands still, so a level pays once.
//
// The run, in the mode "win": from a fresh start it takes the menu's own road into the first level it
// may play (the normal mode, then the level on the grid), wins it and presses NEXT, and so on through
// the levels. After a win that leaves cash enough for the next fighter it goes HOME instead, buys
// that fighter in the character panel, and takes the other road back into play: the mode scene (night
// time), its loading screen and the level-selection scene, where it turns the grid's page to the
// level it wants. After the last level's win it goes HOME and quits through the menu's EXIT. A failed
// level is played again up to three times, another way each time, then it quits. In the mode "lose"
// it stands where the level put it until the clock runs out; in "lose-by-health" it walks up to the
// nearest enemy and takes its punches; either way it then goes HOME and quits.
//
// It plays only through what a player has: the "Horizontal"/"Vertical" axes and the "Jump" and
// "Attack" buttons under an input source of its own, and presses on the canvas where a button shows
// and nothing covers it. The stick is worked out with the same camera-relative rule the character's
// input uses, so it walks true whichever way the camera looks. Held up by something for a moment (a
// kerb, a car, a wall it started to climb) it jumps and steps aside; a pickup it cannot reach in
// `giveUpSeconds` is left.
//
// One info line per press ("autoplay: pressed NextBtn in GamePlay"), per pickup reached ("autoplay:
// picked up coin 3 of 10"), per enemy engaged ("autoplay: fighting a thug"), per enemy knocked out
// ("autoplay: knocked out 2 of 4"), for the outcome ("autoplay: level 0 won with 2 kills after 41 s of
// play, 139 s left", or "level 0 failed: out of time"), and every `hashEverySeconds` of the level's
// game time the level state hash (StateHash.h), so two runs of the program can be compared line by
// line: "autoplay: level 0 at 10 s, state hash 845031ebd375592f". Before it quits: "autoplay: quitting
// after 11 levels won, state hash ...".

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"

#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game {

enum class AutoplayMode { Win, LoseByTime, LoseByHealth };

// "win", "lose" (the clock runs out) and "lose-by-health"; nullopt for any other name.
std::optional<AutoplayMode> autoplayModeNamed(std::string_view name);
std::string_view autoplayModeName(AutoplayMode mode);

class DetectCollision;
class GamePlayController;

class Autoplay : public Component {
    MB_COMPONENT(Autoplay)
  public:
    // The input source its stick and jump are fed under.
    static constexpr const char* kInputSource = "autoplay";
    // The pointer id of its presses on the canvas, clear of the mouse (0) and of the fingers.
    static constexpr int kPointer = 77;

    float briefingSeconds = 1.0f;   // reads the objective this long before pressing its button
    float slowDownDistance = 1.5f;  // eases off the stick this near a pickup, so it does not circle it
    float stuckSeconds = 0.75f;     // progress toward the pickup checked this often...
    float stuckDistance = 0.4f;     // ...and less than this much of it means held up
    float sidestepSeconds = 1.0f;   // after a jump, steps aside this long
    float giveUpSeconds = 25.0f;    // on one pickup; then the next one
    // Set for each attempt at a level (see attach()):
    float engageDistance = 4.0f;     // an enemy this near is fought before any pickup
    float strikeDistance = 0.95f;    // from here on it stops walking and strikes
    float leanPush = 0.3f;           // the stick's push toward the enemy while striking
    float closestShot = 0.9f;        // the pistol is fired from here...
    float shootDistance = 6.0f;      // ...to here
    float aimTolerance = 3.0f;       // degrees off the enemy the camera may look when it fires
    float lookTurnSpeed = 1.5f;      // the camera rig's degrees per unit of "Mouse X"
    float healthPackBelow = 0.6f;    // health packs are taken (a fight broken off for one) below this health
    float hashEverySeconds = 10.0f;  // 0: never
    float menuSeconds = 0.5f;        // before the scripted press on a screen or a level's panel
    int retriesPerLevel = 3;         // a failed level is played again this often, in the mode "win"
    AutoplayMode mode = AutoplayMode::Win;

    // This level's pickups: reached so far, and all that were there when it attached.
    int pickedUp() const { return picked_; }
    int pickupCount() const { return static_cast<int>(pickups_.size()); }
    // This level's enemies: knocked out so far, and all that were there when it attached.
    int knockedOut() const { return knockedOut_; }
    int enemyCount() const { return static_cast<int>(enemies_.size()); }
    // Levels won in this run.
    int levelsWon() const { return levelsWon_; }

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
        bool heals = false;  // a health pack
        bool reached = false;
        bool skipped = false;
    };

    struct Foe {
        Ref<DetectCollision> health;
        std::string kind;  // the enemy type, as its root is named
        bool down = false;
    };

    Pickup* target() { return target_ >= 0 ? &pickups_[static_cast<size_t>(target_)] : nullptr; }
    // What the run is about between levels.
    enum class Errand { Play, Shop, Quit };

    void attach(GamePlayController& level);
    SceneObject* character();
    void throughMenus(float dt);
    Button* menuPress();
    Button* gridPress(const std::vector<Button*>& pressable);
    void onPanel(GamePlayController& level, float dt);
    bool press(Button* button, bool logged = true);
    Button* orEscape(Button* back);
    static int affordableFighter();
    bool killTargetReached(const GamePlayController& level) const;
    void logOutcome(GamePlayController& level);
    bool briefingDone(GamePlayController& level, float dt);
    void noticeReached();
    void logHash(float dt);
    int nearestPickup(glm::vec3 from, bool healing) const;
    bool wanted(const Pickup& p) const;
    void noticeKnockedOut();
    int nearestFoe(glm::vec3 from) const;
    bool pickupsLeft() const;
    void fight(glm::vec3 from, float dt);
    void holdStill();
    float aimAt(glm::vec3 way);
    bool tapHud(std::string_view name);
    void walkTo(glm::vec3 from, glm::vec3 to, float dt);
    void feed(glm::vec2 stick, bool jump, bool attack = false);
    void release();

    Ref<GamePlayController> level_;
    Ref<SceneObject> player_;  // see character()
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
    bool hurt_ = false;  // below `healthPackBelow`
    bool pistolOut_ = false;
    bool aiming_ = false;     // "Mouse X" was fed this frame
    double playClock_ = 0.0;  // game seconds since the briefing closed

    Errand errand_ = Errand::Play;
    int shopFor_ = 0;            // the fighter it went to buy
    bool modeRoad_ = false;      // into play next time by the mode scene
    int wantedLevel_ = -1;       // the level to choose on a grid; -1: the stored "Level"
    int pagesTurned_ = 0;        // on this grid, looking for it
    int retries_ = 0;            // of this level
    int levelsWon_ = 0;
};

}  // namespace mb::game
