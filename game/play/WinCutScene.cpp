/*
 * Circles a camera around the tagged car while active, holding the main view and handing it back
 * on deactivation.
 */
#include "game/play/WinCutScene.h"

#include "engine/core/Time.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace mb::game {

MB_METHODS(WinCutScene, Component) {}

void WinCutScene::onActivate() {
    target = SceneObject::findWithTag("Player");
    // Start from behind the car, where the driving camera was.
    angle_ = target ? target->transform().eulerAngles().y + 180.0f : 0.0f;
    Camera* main = Camera::main();
    // If view is already the main camera there is nothing to give back, so previous_ stays unset.
    if (main && main != view.get()) {
        previous_ = main;
        main->setEnabled(false);
    }
    if (view) view->setEnabled(true);
}

void WinCutScene::onDeactivate() {
    if (Camera* before = previous_.get()) before->setEnabled(true);
    previous_ = {};
}

void WinCutScene::onLateFrame() {
    if (!target) return;
    angle_ += degreesPerSecond * Time::frameDuration();
    const glm::vec3 centre = target->transform().position();
    const float a = glm::radians(angle_);
    // Angle 0 puts the camera radius metres along +Z from the car, 90 along +X.
    const glm::vec3 at = centre + glm::vec3(std::sin(a) * radius, height, std::cos(a) * radius);
    transform()->setPosition(at);
    transform()->setRotation(lookRotation(centre + glm::vec3(0, 1.0f, 0) - at));
}

}  // namespace mb::game
