#pragma once
// Beside the task panel: while the panel is up it shows how the level stands, written fresh each
// frame: kills of the level's target, coins and diamonds found of those the level placed, and the time
// left. The level controller's own counters stay as the level flow writes them; this only reads. It
// sits on an object that is always active, so it sees the level from its start.

#include "engine/core/Component.h"
#include "engine/ui/UI.h"

namespace mb::game {

class TaskProgress : public Component {
    MB_COMPONENT(TaskProgress)
  public:
    Ref<SceneObject> panel;  // written only while this is up
    Ref<Text> killsTxt, coinsTxt, diamondsTxt, timeTxt;

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    // The pickup counters when the level started (they count since the program started), and what
    // the level placed, counted on its first frame, once the level's content is out.
    int startCoins_ = 0, startDiamonds_ = 0;
    bool counted_ = false;
    int placedCoins_ = 0, placedDiamonds_ = 0;
};

}  // namespace mb::game
