#pragma once
// A civilian walking the streets: every physics step it turns smoothly toward trPlayer (the point it
// walks to, the whole 3D direction) and steps forward at plSpeed, its position set directly; it never
// arrives, it walks past and turns back. A collision with the player (the character, or the car
// while it is driven) stops it at once; half a second after that collision ends it walks on.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"

namespace mb::game {

class CivilianController : public Component {
    MB_COMPONENT(CivilianController)
  public:
    Ref<SceneObject> trPlayer;  // the point walked toward
    float rotSpeed = 3.0f;
    float plSpeed = 1.5f;  // units per second
    float dist = 0.0f;     // to trPlayer, measured every physics step
    bool stopNow = false;

    static constexpr float kWalkOnDelay = 0.5f;
    Routine StopCivilian();

  protected:
    void onStart() override;
    void onPhysicsStep() override;
    void onCollisionBegin(Collision& collision) override;
    void onCollisionEnd(Collision& collision) override;

  private:
    void setWalk(bool on);
};

}  // namespace mb::game
