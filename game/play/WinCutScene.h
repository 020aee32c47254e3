#pragma once
// The win cut-scene, the first child of the level's "CutScene" object: switched on when the car
// drives through the "Win" gate, its camera circles the car for the 4 s until the win panel opens,
// while the timer and the game go on. It takes the main view from whichever camera had it and gives
// it back when switched off.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Render.h"

namespace mb::game {

class WinCutScene : public Component {
    MB_COMPONENT(WinCutScene)
  public:
    Ref<Camera> view;       // on this object
    Ref<SceneObject> target;  // the active "Player" (the car) when it starts
    float radius = 10.0f;
    float height = 4.0f;
    float degreesPerSecond = 45.0f;

    float angle() const { return angle_; }

  protected:
    void onActivate() override;
    void onDeactivate() override;
    void onLateFrame() override;

  private:
    Ref<Camera> previous_;  // the main camera before the cut-scene
    float angle_ = 0.0f;
};

}  // namespace mb::game
