/*
 * Answers an event by name: the level controller and the cut-scene object are looked up at the
 * moment of the call, and whichever is absent is skipped.
 */
#include "game/play/AnimationController.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "game/play/GamePlayController.h"

namespace mb::game {

MB_METHODS(AnimationController, Component) {
    table.add("PlayerModelActive", &AnimationController::PlayerModelActive);
}

void AnimationController::PlayerModelActive() {
    if (auto* gpc = Engine::current().findFirst<GamePlayController>(); gpc && gpc->PlayerModel)
        gpc->PlayerModel->setActive(true);
    // The tagged object itself stays active; one without children is left alone.
    if (SceneObject* cutScene = SceneObject::findWithTag("CutScene");
        cutScene && cutScene->transform().childCount() > 0)
        cutScene->transform().getChild(0)->sceneObject()->setActive(false);
}

}  // namespace mb::game
