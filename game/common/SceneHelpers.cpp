#include "game/common/SceneHelpers.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Scene.h"

namespace mb::game {

MB_METHODS(TextMirror, Component) {}
MB_METHODS(LoadSceneOnStart, Component) {}

void TextMirror::onFrame() {
    auto* own = component<Text>();
    if (own && source && own->text != source->text) own->text = source->text;
}

void LoadSceneOnStart::onStart() {
    Scenes::load(sceneName);
}

}  // namespace mb::game
