#pragma once
// An enemy's health and hits, on the enemy's body beside EnemyController, its animator, navigation
// agent and collider (on the layer "Enemy"). It takes the player's blows (a trigger contact with a
// volume tagged "PlayerPunch" or "PlayerLeg": 1 point) and pistol hits (FireDetect: 2 points), plays
// the hit reaction "Hit" 0.1 s after each, and on the first drop of healthPoints to 0 or below marks
// the enemy dying. One second later (destory) the death is counted: "Die" plays, "punch" is
// cleared, KillCounter grows and the kill label shows it, checkTask is raised, and the enemy's root
// is destroyed 5 s after that. Hits on a dead enemy still cost points, move the bar and play "Hit",
// but never count a second kill.
//
// Its limb operations are the animation events of the enemy's attack clips: the hand and leg
// volumes (tagged "EnimyPunch") are what hurts the player.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"

namespace mb::game {

class EnemyController;
class LevelHud;

class DetectCollision : public Component {
    MB_COMPONENT(DetectCollision)
  public:
    static constexpr float kBarPoints = 10.0f;  // the health bar shows this many points full
    static constexpr float kBlowLoss = 1.0f;
    static constexpr float kShotLoss = 2.0f;
    static constexpr float kHitReactionDelay = 0.1f;
    static constexpr float kCountDelay = 1.0f;   // from the killing hit to the counted death
    static constexpr float kRemoveDelay = 5.0f;  // from the counted death to the root's removal

    float healthPoints = 1.0f;
    Ref<Animator> anim;       // the body's, found at scene start
    Ref<Image> HealthReduse;  // the health bar's fill
    Ref<EnemyController> mEnemyController;
    Ref<SceneObject> LegCollider;   // inactive except during a kick
    Ref<SceneObject> HandCollider;  // inactive except during a punch
    Ref<LevelHud> gpc;              // the level controller, found at scene start
    bool die = false;

    void FireDetect();
    void HandColliderOn();
    void HandColliderOff();
    void LegColliderOn();
    void LegColliderOff();
    void HideEnimy();
    void animplay();
    void destory();

    // The enemy's root: the body's parent (the body itself when it has none).
    SceneObject* root() const;

  protected:
    void onStart() override;
    void onTriggerBegin(Collider& other) override;

  private:
    void hit(float loss);
};

}  // namespace mb::game
