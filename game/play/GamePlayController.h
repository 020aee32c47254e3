#pragma once
// The controller of the gameplay scene. It sets the level up from the saved choices, shows the
// objective, runs the countdown, the health bar and the task check, pays a win, and serves the level
// panels' buttons. Other components of the scene report to it through its static fields.
//
// The level flow is in GamePlayController.cpp; the player's mode switches and action buttons live in
// GamePlayControllerActions.cpp and bind their handlers through describeActions().

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/common/LevelHud.h"

#include <memory>
#include <string>
#include <vector>

namespace mb {
class CharacterMotor;
class CameraRig;
class StateMachine;
}  // namespace mb

namespace mb::game {

class PlayerController;
class CharacterInputControl;

// What the fail panel says when the countdown ran out (its scene text speaks of a lost fight).
inline constexpr const char* kTimeUpReason = "Time ran out.";

class GamePlayController : public LevelHud {
    MB_COMPONENT(GamePlayController)
  public:
    // ---- Per-level tables, indexed by the level read from "Level"; each holds at least 11 entries.
    std::vector<Ref<SceneObject>> LevelsList;       // the level's content group, inactive until played
    std::vector<Ref<SceneObject>> PlayersPosition;  // markers of the player's start
    std::vector<float> timerList;                  // countdown, seconds
    std::vector<int> NoOfEnemies;                  // kill target
    std::vector<std::string> objectivesLIst;       // objective in normal mode
    std::vector<std::string> easyModeObj;          // objective in easy mode
    std::vector<Ref<SceneObject>> easyModeTask;     // easy mode's task group, inactive until used

    // ---- Scene pieces of the level flow.
    std::shared_ptr<Material> skymaterial;  // the night sky
    Ref<SceneObject> allEnemies;             // the normal-mode enemy set
    Ref<SceneObject> PlayerModel;            // the player character's root
    Ref<SceneObject> ObjectivePanel, PausePanel, WinPanel, FailedPanel, TaskPanel, TaskBtn, bloodImg;
    // Action buttons the character shows while it touches a car or a door; what they do belongs to
    // the player's action set.
    Ref<SceneObject> GetinBtn, GetOutBtn, doorOpenButton;

    // ---- The player's three control sets (on foot with fists, with the pistol, driving).
    Ref<SceneObject> PlayerCam, VehicleCam;
    Ref<SceneObject> cF2Controls;       // the on-foot stick, jump and crouch
    Ref<SceneObject> PlayerControls;    // the melee buttons
    Ref<SceneObject> shootingControls;  // the pistol buttons
    Ref<SceneObject> VehicleControls;   // the driving buttons
    Ref<SceneObject> playerMap;         // the minimap camera, with MyMinimap
    Ref<SceneObject> VehicleInputManager;  // carries VehicleInputControls
    std::shared_ptr<const StateMachine> ShootingAnimator, CombatAnimator;

    // ---- HUD.
    Ref<Text> ObjectiveTxt;
    Ref<Text> minutesTxt, secondTxt;
    Ref<Text> totalEnimiesTxt;  // killEnimiesTxt is LevelHud's: the enemies write it
    Ref<Text> collectCoinsTxt, totalCoinsTxt, totalDiamondsTxt, CollectDiamondsTxt, totalCarsTxt, pickCarsTxt;
    Ref<Text> remainingBulletTxt, totalBulletsTxt;
    Ref<Image> healthImg;  // the player's health as the fill fraction
    Ref<Text> failReasonTxt;  // the fail panel's line, told why when the time ran out

    // ---- Scene-wide signals: inherited from SceneSignals, through LevelHud.

    // ---- Level flow.
    void uiController(int choice);
    void SceneObjective();
    void ModeChecker();
    void LevelWin() override;
    void LevelFailed();
    void PlayerHealth(float health);
    void TaskPanel_On();
    void TaskPanel_Off();
    void RespawnPlayer() override;

    // ---- The player's modes and action buttons (GamePlayControllerActions.cpp).
    void EnterVehicle();
    void ExitVehicle();
    void ShootingModeActive();
    void ShootingModeDeActive();
    void OnShootDown();
    void OnShootUp();
    void ReloadDown();
    void ReloadUp();
    void FastRunPointerDown();
    void FastRunPointerUp();
    void FlyButton();
    void StoprFly();
    void JumpButton();
    void RopeButton();
    void DoorOpenPress();
    void CarHornPointerDown();
    void LaserFirePointerDown();
    void LaserFirePointerUp();
    void DoubleReward();
    void Show_RewardedInterstitial();
    void Show_OtherAd();

    // Read-only views for the scene's tools and tests.
    int levelIndex() const { return level; }
    float remainingTime() const { return timer; }
    bool countdownRunning() const { return startTimer; }
    int magazine() const { return remainingBullets; }
    int reserve() const { return totalBullets; }
    bool sprinting() const { return isSprint; }

  protected:
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;

  private:
    static void describeActions(MethodTable& table);
    Routine waitForReload();
    SceneObject* selectedCar() const;

    void TaskChecker();
    Routine waitForWinPanel();
    Routine waitForBlood();

    // The level's entry of a per-level table, or null (logged) when the scene's table is short.
    template <class T>
    const T* entry(const std::vector<T>& table, const char* tableName) const;
    void showBullets();

    int level = 0;
    float timer = 0.0f;
    bool startTimer = false;
    int totalBullets = 36;
    int remainingBullets = 0;
    bool isSprint = false;
    SceneInfo scene;
    // The companions found at scene start; the player's modes and actions drive them.
    Ref<PlayerController> pc;
    Ref<CharacterMotor> tpc;
    Ref<CameraRig> flc;
    Ref<CharacterInputControl> tpuc;

    // Once won or failed a level stays so: a win pays once, a failure runs once, and neither
    // follows the other.
    enum class Outcome { Open, Won, Failed };
    Outcome outcome_ = Outcome::Open;
};

}  // namespace mb::game
