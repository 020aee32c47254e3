#pragma once
// Applies the play settings to the level: the camera rig's turn speed and inverted look, the size and
// opacity of the on-screen controls. At scene start and again whenever a setting changes, scaled from
// what the scene built (taken when the component starts), so applying twice changes nothing more.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"
#include "platform/character/CameraRig.h"
#include "platform/touch/TouchControls.h"

#include <glm/glm.hpp>

#include <vector>

namespace mb::game {

class ApplyPlaySettings : public Component {
    MB_COMPONENT(ApplyPlaySettings)
  public:
    Ref<CameraRig> rig;
    Ref<SceneObject> controls;  // the on-screen controls' root; everything under it is scaled

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    void apply();
    struct RectAsBuilt {
        Ref<UiRect> rect;
        glm::vec2 position, size;
    };
    struct TextAsBuilt {
        Ref<Text> text;
        float fontSize;
    };
    struct GraphicAsBuilt {
        Ref<Graphic> graphic;
        float alpha;
    };
    struct StickAsBuilt {
        Ref<TouchStick> stick;
        float travel;
    };
    float turnSpeed_ = 0.0f;
    std::vector<StickAsBuilt> sticks_;
    std::vector<RectAsBuilt> rects_;
    std::vector<TextAsBuilt> texts_;
    std::vector<GraphicAsBuilt> graphics_;
    int applied_ = -1;
};

}  // namespace mb::game
