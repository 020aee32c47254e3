#include "game/play/AnimationController.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/play/GamePlayController.h"

namespace mb::game {

MB_METHODS(AnimationController, Component) {
    table.add("PlayerModelActive", &AnimationController::PlayerModelActive);
}

void AnimationController::PlayerModelActive() {
    if (auto* gpc = Engine::current().FindObjectOfType<GamePlayController>(); gpc && gpc->PlayerModel)
        gpc->PlayerModel->SetActive(true);
    if (GameObject* cutScene = GameObject::FindWithTag("CutScene");
        cutScene && cutScene->transform().childCount() > 0)
        cutScene->transform().GetChild(0)->gameObject()->SetActive(false);
}

}  // namespace mb::game
