/*
 * Small components that mirror one text into another and load a scene on start.
 */
#include "game/scenes/SceneHelpers.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace mb::game {

MB_METHODS(TextMirror, Component) {}
MB_METHODS(LoadSceneOnStart, Component) {}

void TextMirror::Update() {
    auto* own = GetComponent<Text>();
    // Assigns only on a difference, skipping needless string copies.
    if (own && source && own->text != source->text) own->text = source->text;
}

void LoadSceneOnStart::Start() {
    SceneManager::LoadScene(sceneName);
}

}  // namespace mb::game
