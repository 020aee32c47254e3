/*
 * Moves a loading bar through timed steps and then lets it follow an asynchronous scene load. A
 * derived class calls startSequence, and its stepWait and target supply the pace and the
 * destination; LoadLevel goes straight to the load.
 */
#include "game/frontend/LoadingScreen.h"

#include "engine/core/Scene.h"

#include <cmath>

namespace mb::game {

std::string percentText(float fill) {
    const float percent = fill * 100.0f;
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return std::to_string(static_cast<long>(std::nearbyint(percent))) + "%";
}

void showFill(Image* bar, Text* label, float fill) {
    if (bar) bar->setFillAmount(fill);
    if (label) label->text = percentText(fill);
}

MB_METHODS(LoadingScreen, Component) {
    table.add("LoadLevel", &LoadingScreen::LoadLevel);
}

void LoadingScreen::LoadLevel(int sceneIndex) {
    startRoutine(LoadAsynchronouly(sceneIndex));
}

void LoadingScreen::startSequence() {
    if (progressText) progressText->text = percentText(0.0f);
    startRoutine(SceneDelay());
}

Routine LoadingScreen::SceneDelay() {
    step_ = 0;
    while (true) {
        co_await WaitSeconds(stepWait());
        // Each step builds on the bar's own fill, so an empty bar goes to 17%, 34% and 51%.
        const float fill = (sliderImg ? sliderImg->fillAmount() : 0.0f) + kLoadingStep;
        showFill(sliderImg.get(), progressText.get(), fill);
        if (++step_ >= kLoadingSteps) {
            startRoutine(LoadAsynchronouly(target()));
            co_return;
        }
    }
}

Routine LoadingScreen::LoadAsynchronouly(int SceneIndex) {
    SceneLoad operation = Scenes::loadAsync(SceneIndex);
    // Runs before the first wait, and also when the load was refused, so an override must not
    // assume that a load is under way.
    loadStarted();
    // An unknown position was refused (and logged): there is nothing to follow.
    while (operation.valid() && !operation.isDone()) {
        showFill(sliderImg.get(), progressText.get(), operation.progress() * 0.5f + 0.5f);
        co_await NextFrame();
    }
}

}  // namespace mb::game
