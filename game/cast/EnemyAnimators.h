#pragma once
// The enemies' state machine and its clips, shared by every enemy. EnemyController writes the float
// "Speed" (the agent's speed) and the bool "punch"; DetectCollision plays "Hit" and "Die" itself.
//
//   clip    length  events
//   Punch   1.00 s  HandColliderOn 0.35, HandColliderOff 0.55
//   Kick    1.20 s  LegColliderOn 0.45, LegColliderOff 0.70
//   Hit     0.40 s  HandColliderOff 0.00, LegColliderOff 0.00
//   Die     1.60 s  HandColliderOff 0.00, LegColliderOff 0.00
//   Idle 2.0, Walk 1.0, Run 0.7: no events
//
// "Speed" picks idle (under 0.1), walk and run (over 2.2; a patrol walks at 1.5, a chase runs).
// While "punch" holds, a punch and a kick follow each other, so a punching enemy lands a blow about
// every 1.1 s (at an animator speed of 1); "punch" false ends the attack at the end of its clip.
// "Hit" and "Die" break off whatever played, so both put the limbs away first: a volume left on by
// an interrupted clip would hurt the player on its own. "Die" leads nowhere.

#include "engine/anim/StateMachine.h"

#include <memory>

namespace mb::game {

// Built once and shared.
const std::shared_ptr<const StateMachine>& enemyAnimator();

}  // namespace mb::game
