/*
 * Gives three small components their behaviour, each in one engine callback: copying a label,
 * hiding another level's group, loading a scene.
 */
#include "game/common/SceneHelpers.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Scene.h"
#include "game/common/SavedKeys.h"

namespace mb::game {

MB_METHODS(TextMirror, Component) {}
MB_METHODS(LoadSceneOnStart, Component) {}
MB_METHODS(ShownInLevel, Component) {}

void TextMirror::onFrame() {
    auto* own = component<Text>();
    // A missing label or source leaves the text as it was.
    if (own && source && own->text != source->text) own->text = source->text;
}

void ShownInLevel::onWake() {
    if (keys::ReadLevel() != level) sceneObject()->setActive(false);
}

void LoadSceneOnStart::onStart() {
    Scenes::load(sceneName);
}

}  // namespace mb::game
