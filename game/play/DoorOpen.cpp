/*
 * Opens a door and closes it again after a delay. DoorIsOpen() sets the animator's flag, turns
 * both colliders off and schedules DoorIsClose() by name, which reverses all of it.
 */
#include "game/play/DoorOpen.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace mb::game {

MB_METHODS(DoorOpen, Component) {
    table.add("DoorIsOpen", &DoorOpen::DoorIsOpen);
    table.add("DoorIsClose", &DoorOpen::DoorIsClose);
}

void DoorOpen::setLeafCollider(bool on) {
    if (!Door) return;
    // This collider sits on the animator's object, while the trigger sits on this component's own.
    if (auto* leaf = Door->component<Collider>()) leaf->setEnabled(on);
}

void DoorOpen::setTrigger(bool on) {
    if (auto* trigger = component<Collider>()) trigger->setEnabled(on);
}

void DoorOpen::DoorIsOpen() {
    if (Door) Door->setBool("InsideOpen", true);
    setTrigger(false);
    setLeafCollider(false);
    callLater("DoorIsClose", kCloseDelay);
}

void DoorOpen::DoorIsClose() {
    if (Door) Door->setBool("InsideOpen", false);
    setLeafCollider(true);
    setTrigger(true);
}

}  // namespace mb::game
