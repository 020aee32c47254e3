#pragma once
// Swings a city door's leaf about its hinge (this object's y axis) while the door's animator is in
// its "Open" state, and back when it leaves it: the visible part of the door animation that
// DoorOpen drives through the animator's bool "InsideOpen".
//
// A city has hundreds of doors and nearly all of them stand still, so a door at rest costs the
// frame nothing: once its leaf stands where its state puts it, it switches itself off, and its
// animator's next change of state switches it on again. Its angles are set before its first frame.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"

#include <memory>

namespace mb::game {

class CityDoorSwing : public Component {
    MB_COMPONENT(CityDoorSwing)
  public:
    float openAngle = -95.0f;   // degrees about y; negative swings the leaf inwards
    float swingSeconds = 0.6f;  // a full swing
    glm::quat closedRotation{1.0f, 0.0f, 0.0f, 0.0f};

    float angle() const { return angle_; }
    // Switched off until its animator's state changes: the leaf is where that state puts it.
    bool isResting() const { return resting_; }

    // The door's state machine: "Closed" and "Open", switched by the bool "InsideOpen".
    static std::shared_ptr<const StateMachine> controller();

  protected:
    void onWake() override;
    void onFrame() override;

  private:
    void stateChanged();
    void rest();

    Ref<Animator> animator_;
    float angle_ = 0.0f;
    bool open_ = false;     // the animator is in "Open", as it told at its last change of state
    bool resting_ = false;  // switched off by itself
};

}  // namespace mb::game
