#pragma once
// On an openable door's trigger (tagged "DoorInside"): opens the door leaf by its animator and
// closes it again 5 seconds later. While the door stands open both its colliders are off, so the
// player walks through and cannot bring the door button back until it has closed.

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"

namespace mb::game {

class DoorOpen : public Component {
    MB_COMPONENT(DoorOpen)
  public:
    Ref<Animator> Door;  // the door leaf's animator; the leaf carries a collider of its own

    static constexpr float kCloseDelay = 5.0f;

    void DoorIsOpen();
    void DoorIsClose();

  private:
    void setLeafCollider(bool on);
    void setTrigger(bool on);
};

}  // namespace mb::game
