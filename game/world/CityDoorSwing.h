#pragma once
// Swings a city door's leaf about its hinge (this object's y axis) while the door's animator is in
// its "Open" state, and back when it leaves it: the visible part of the door animation that
// DoorOpen drives through the animator's bool "InsideOpen".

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

    // The door's state machine: "Closed" and "Open", switched by the bool "InsideOpen".
    static std::shared_ptr<const StateMachine> controller();

  protected:
    void onWake() override;
    void onFrame() override;

  private:
    Ref<Animator> animator_;
    float angle_ = 0.0f;
};

}  // namespace mb::game
