#pragma once
// The gameplay scene's signals: counters and flags its components raise and read without knowing one
// another. The level controller inherits them, so `GamePlayController::KillCounter` is this variable;
// actors write it from here without including the level controller. They keep their values across
// scene loads; scene start resets only KillCounter, gunShoot and stopeFire.
//
// The two operations below are what an actor asks of the level controller itself; an actor finds it
// with `findFirst<SceneSignals>()`.

namespace mb::game {

struct SceneSignals {
    inline static int KillCounter = 0;      // +1 per enemy death
    inline static int collectCoins = 0;     // +1 per coin; counts every coin since the program started
    inline static int collectDiamonds = 0;  // +1 per diamond; nothing reads it
    inline static int collectCars = 0;      // nothing changes it
    inline static bool checkTask = false;   // a counter changed since the last task check
    inline static bool driveMode = false;   // the player is driving
    inline static bool gunShoot = false;    // one pistol shot waits for the hit-scan
    inline static bool stopeFire = false;   // the pistol may not fire
    inline static bool ropePress = false;
    inline static bool flyNow = false, stopFly = false, jumpNow = false;
    inline static int spider = 0;  // 1 once the player left a level through "next"

    // Every signal back to the value of a fresh program (tests start each case from here).
    static void resetAllSignals() {
        KillCounter = collectCoins = collectDiamonds = collectCars = spider = 0;
        checkTask = driveMode = gunShoot = stopeFire = ropePress = false;
        flyNow = stopFly = jumpNow = false;
    }

    virtual void LevelWin() = 0;       // the level is won (once; later calls do nothing)
    virtual void RespawnPlayer() = 0;  // the character shows beside the selected car

  protected:
    virtual ~SceneSignals() = default;
};

}  // namespace mb::game
