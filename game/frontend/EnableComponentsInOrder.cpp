/*
 * Wakes the listed objects in list order from one routine started with the scene, then destroys
 * its own holder.
 */
#include "game/frontend/EnableComponentsInOrder.h"

namespace mb::game {

MB_METHODS(EnableComponentsInOrder, Component) {}

void EnableComponentsInOrder::onStart() {
    delay = delayValue;
    startRoutine(enableInOrder());
}

Routine EnableComponentsInOrder::enableInOrder() {
    co_await WaitRealSeconds(delay);
    for (const Ref<SceneObject>& object : componentsToEnableWithDelay) {
        // An empty reference still uses up its wait, so later objects keep their times.
        if (object) object->setActive(true);
        co_await WaitRealSeconds(delay);
    }
    co_await WaitRealSeconds(delay);
    Object::destroy(sceneObject());
}

}  // namespace mb::game
