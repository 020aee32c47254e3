#pragma once
// Small components the scene builders use to tie their pieces together.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"

#include <string>

namespace mb::game {

// Switches an object on or off if it is still there: panels and markers wired to a component may be
// gone (destroyed with their scene) or never wired at all.
inline void setActive(const Ref<SceneObject>& object, bool active) {
    if (object) object->setActive(active);
}

// Shows another label's text (the task panel repeats the objective the controller wrote).
class TextMirror : public Component {
    MB_COMPONENT(TextMirror)
  public:
    Ref<Text> source;

  protected:
    void onFrame() override;
};

// On a group that belongs to one level of a scene holding all eleven: switches its object off when
// it wakes unless "Level" names that level, so only the played level's group is ever live (the
// normal-mode enemies of every level sit under the scene's one enemy set).
class ShownInLevel : public Component {
    MB_COMPONENT(ShownInLevel)
  public:
    int level = 0;

  protected:
    void onWake() override;
};

// Loads a scene by name on its first frame: stands in for a scene whose real content comes later.
class LoadSceneOnStart : public Component {
    MB_COMPONENT(LoadSceneOnStart)
  public:
    std::string sceneName;

  protected:
    void onStart() override;
};

}  // namespace mb::game
