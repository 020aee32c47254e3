#pragma once
// An enemy's brain, on its body beside DetectCollision, its animator and its navigation agent. Each
// frame it decides, from the distance to the player measured at the end of the previous frame,
// whether the enemy walks its patrol route, runs at the player, or stands and punches, and it feeds
// the animator "Speed" and "punch"; the attack clips' events swing the hand and leg volumes that
// hurt the player. Once the enemy is dying it switches the agent off and acts no more.
//
// Per frame, in this order: dead -> stop; "punch" cleared at a distance of 2 or more; the patrol
// step (while `patrol`); the chase decision (seen: within lookRadius and the player not driving);
// "Speed" from the agent's velocity; the distance measured; a second turn toward the player while
// the agent moves at 2 or more. The agent's stopping distance is the punching range (with
// kRangeSlack). `distance` starts at 0, so the first frame runs the chase step as if the player were
// in range.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavAgent.h"

#include <vector>

namespace mb::game {

class DetectCollision;

class EnemyController : public Component {
    MB_COMPONENT(EnemyController)
  public:
    static constexpr float kPatrolSpeed = 1.5f;
    static constexpr float kPunchClearDistance = 2.0f;  // "punch" is cleared at this distance or more
    static constexpr float kSecondTurnSpeed = 2.0f;
    static constexpr float kWeakenedPoints = 2.0f;  // at this many points or fewer it does not punch
    // The agent stops by the length of its path over the navmesh, this component measures straight
    // through the air: the mesh's heights (a fifth of a metre coarse) and a kerb between the two can
    // leave an enemy at rest a few centimetres beyond its stopping distance, where it would stand
    // beside the player for ever without a punch. Within this much beyond it still counts as in range.
    static constexpr float kRangeSlack = 0.2f;

    float lookRadius = 10.0f;
    float AgentSpeed = 3.5f;
    std::vector<Ref<SceneObject>> targetsPatrol;  // walked in order, then from the first again
    Ref<SceneObject> target;                      // the player character, found at scene start
    Ref<NavAgent> agent;
    Ref<Animator> anim;
    bool patrol = true;
    float distance = 0.0f;  // to `target`, measured at the end of each frame
    Ref<DetectCollision> m_DetectCollision;
    Ref<SceneObject> wayPointTarget;
    float wDistance = 0.0f;
    float petrolSpeed = 0.0f;
    int increamental = 0;

  protected:
    void onStart() override;
    void onFrame() override;
    void onTriggerBegin(Collider& other) override;

  private:
    void patrolStep();
    void chaseStep();
    void turnToward(const glm::vec3& point);
    SceneObject* waypoint(int index) const;
    int count() const { return static_cast<int>(targetsPatrol.size()); }
};

}  // namespace mb::game
