#pragma once
// What the level's actors write on the level controller's HUD without including it: the kill label
// an enemy sets when its death is counted. GamePlayController is the one implementation; an actor
// finds it as the first LevelHud in the scene and skips the label when there is none.

#include "engine/core/Component.h"
#include "engine/ui/UI.h"
#include "game/common/SceneSignals.h"

namespace mb::game {

class LevelHud : public Component, public SceneSignals {
  public:
    Ref<Text> killEnimiesTxt;  // kills so far: "0" at scene start, then each enemy's death
};

}  // namespace mb::game
