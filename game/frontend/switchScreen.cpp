/*
 * Runs the wait as a routine started with the scene, so frames continue until the load.
 */
#include "game/frontend/switchScreen.h"

#include "engine/core/Scene.h"

namespace mb::game {

MB_METHODS(switchScreen, Component) {}

void switchScreen::onStart() {
    startRoutine(switchLater());
}

Routine switchScreen::switchLater() {
    co_await WaitSeconds(5.0f);
    Scenes::load(2);
}

}  // namespace mb::game
