#pragma once
// The minimap package: a top-down orthographic camera drawn into a corner of the screen over the
// main view, and flat icons that mark the player and the cars on it.
//
// The view keeps its own display setting, the zoom (half the height of the ground it shows, in
// metres), in the preferences store under "minimap.zoom"; nothing else reads or writes that key.
// The game decides where the camera is (a component of its own moves it over what it follows);
// the package only makes it a map.
//
// Icons float just under the map camera, above every roof, so the map always shows them. The main
// camera rides near the ground and looks ahead, so they stay above its view; from far away they
// sink into the haze.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Render.h"

#include <string_view>

namespace mb::minimap {

inline constexpr std::string_view kZoomKey = "minimap.zoom";

class MinimapView : public Component {
    MB_COMPONENT(MinimapView)
  public:
    // Where the map sits, in normalised window coordinates from the bottom left.
    ViewRect rect{0.78f, 0.42f, 0.2f, 0.34f};
    int defaultZoom = 60;  // metres, when nothing is stored
    int minZoom = 20;
    int maxZoom = 200;
    int zoomStep = 20;
    float iconDepth = 4.0f;  // icons float this far below the camera

    int zoom() const { return zoom_; }
    void setZoom(int metres);  // clamped to minZoom..maxZoom, applied and stored
    void zoomIn();             // shows less ground, bigger
    void zoomOut();

    Camera* camera() const { return camera_.get(); }
    // The map shown now (the last one enabled), or nullptr.
    static MinimapView* main() { return current_.get(); }

  protected:
    void onWake() override;
    void onActivate() override;
    void onDeactivate() override;
    void onLateFrame() override;

  private:
    void apply();
    Ref<Camera> camera_;
    int zoom_ = 60;
    inline static Ref<MinimapView> current_;  // icons look here every frame: no scene search
};

// A flat marker for the map: follows its target's ground position and heading at the map's icon
// height. Put it on an object of its own with a MeshRenderer (its colour and size are the icon's).
class MinimapIcon : public Component {
    MB_COMPONENT(MinimapIcon)
  public:
    Ref<SceneObject> target;
    bool followHeading = true;

  protected:
    void onLateFrame() override;
};

// An icon object for `target`: a flat box of `size` metres (x across, z along) in `colour`.
SceneObject* addIcon(SceneObject& target, glm::vec2 size, glm::vec4 colour);

}  // namespace mb::minimap
