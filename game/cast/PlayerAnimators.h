#pragma once
// The player character's two state machines and their clips. Both declare the same parameters, so
// swapping one for the other (drawing or holstering the pistol) keeps the character's locomotion
// values. The clips raise the character's events at set times:
//
//   clip      length  events
//   Punch1    0.60 s  RHC_On 0.15, RHC_Off 0.32, ActiveCounter 0.40   (right jab, "hit1")
//   Punch2    0.60 s  LHC_On 0.15, LHC_Off 0.32, ActiveCounter 0.40   (left hook, "hit2")
//   Punch3    0.70 s  RHC_On 0.20, RHC_Off 0.40, ActiveCounter 0.50   (uppercut, "hit3")
//   Kick      0.80 s  LegColliderOn 0.25, LegColliderOff 0.50, ActiveCounter 0.60
//                                                          (the finisher after the uppercut)
//   Shoot     0.30 s  Muzzle_On 0.00, Muzzle_Off 0.10, ReShoot 0.30
//   Reload    2.00 s  PistolOff 0.30, PistolOn 1.60, ReloadComplete 2.00
//   Idle 2.0, Walk 1.0, Run 0.7, Sprint 0.5, Jump 0.8, Climb 1.0, Crouch 1.0, Guard 1.0: no events
//
// The fists' machine (CombatAnimator) plays the combo on the bools "hit1", "hit2" and "hit3": each
// blow waits in a guard stance for the next press, and the guard drops back to idle when the combo
// times out and its bool clears. The pistol's machine (ShootingAnimator) plays "Shoot" and "Reload"
// on their bools; both clips clear their own bool at their end.

#include "engine/anim/StateMachine.h"

#include <memory>

namespace mb::game {

struct PlayerAnimators {
    std::shared_ptr<const StateMachine> combat;    // on foot with fists (the default)
    std::shared_ptr<const StateMachine> shooting;  // on foot with the pistol drawn
};

// Built once and shared (the controllers are read-only to the animators that play them).
const PlayerAnimators& playerAnimators();

}  // namespace mb::game
