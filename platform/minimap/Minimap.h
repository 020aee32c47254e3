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
//
// Where the map sits on screen is a UI rect (`frame`), so it keeps to its corner at any window
// shape. Markers (addMarker) are icons with a shape and, when they have a name, a label that the
// view keeps beside the marker on the map, inside the frame. Names never cover each other: one that
// would is moved a line or two up or down, or left out when there is no room.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::minimap {

inline constexpr std::string_view kZoomKey = "minimap.zoom";

class MinimapMarker;

class MinimapView : public Component {
    MB_COMPONENT(MinimapView)
  public:
    // Where the map sits, in normalised window coordinates from the bottom left. Followed from
    // `frame` every frame when one is set.
    ViewRect rect{0.78f, 0.42f, 0.2f, 0.34f};
    // The map's place on the canvas; its rect decides `rect`. Marker names are labels under it.
    Ref<UiRect> frame;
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

    // Where a world point shows on the canvas, or nothing when it is off the map.
    std::optional<glm::vec2> canvasPoint(const glm::vec3& world) const;

  protected:
    void onWake() override;
    void onActivate() override;
    void onDeactivate() override;
    void onFrame() override;  // the zoom keys
    void onLateFrame() override;

  private:
    void apply();
    void followFrame();
    void placeLabels();
    Ref<Camera> camera_;
    // Where each marker's name would go this frame, before the names are kept clear of each other.
    struct WantedLabel {
        class MinimapMarker* marker;
        glm::vec2 at;  // the marker, in the frame
        Rect ink;      // where its name would show, in the frame
        bool left;
        bool operator==(const WantedLabel& o) const {
            return marker == o.marker && at == o.at && left == o.left && ink.x == o.ink.x && ink.y == o.ink.y &&
                   ink.width == o.ink.width && ink.height == o.ink.height;
        }
    };
    // Kept from frame to frame: the lists are not made again each frame, and a map whose names want
    // the places they had (nothing moved on it) is not laid out again.
    std::vector<WantedLabel> wanted_, laidOut_;
    std::vector<Rect> placed_;
    std::vector<float> tops_;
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
    // When set, the icon shows only while its target carries this tag (an enemy's marker goes
    // with its "Enemy" tag at the killing hit).
    std::string whileTagged;

  protected:
    void onLateFrame() override;

  private:
    bool shown_ = true;
    // What the icon was last placed from, and the pose that gave it. Asked for the same place (or
    // heading, whichever object it marks) with the icon and what it hangs from untouched since,
    // placing it again would give the same pose: a parked car's icon, or the heading of a car that
    // drives straight on, is left as it is.
    struct Placed {
        glm::vec3 at{0.0f};
        bool turned = false;
        glm::quat heading{1.0f, 0.0f, 0.0f, 0.0f};  // the target's rotation it was turned from
        ObjectId parent;
        uint64_t parentRevision = 0;
        glm::vec3 ownPosition{0.0f};  // its local pose after that
        glm::quat ownRotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    Placed placed_;
};

// An icon object for `target`: a flat box of `size` metres (x across, z along) in `colour`.
SceneObject* addIcon(SceneObject& target, glm::vec2 size, glm::vec4 colour);

// What a marker looks like on the map.
enum class MarkerShape {
    Square,  // a flat box
    Arrow,   // points along its target's heading (the player)
    Diamond, // a square on its corner (objectives)
};

struct MarkerStyle {
    MarkerShape shape = MarkerShape::Square;
    glm::vec4 colour{1.0f};
    float size = 3.0f;   // metres across
    std::string name;    // shown beside the marker on the map when not empty
};

// A marker's icon: its shape's pieces under it, and the name shown on the map.
class MinimapMarker : public MinimapIcon {
    MB_COMPONENT(MinimapMarker)
  public:
    MarkerStyle style;
    // The label the map keeps beside the marker (made by the view when the marker has a name).
    Text* label() const { return label_.get(); }

  protected:
    void onActivate() override;
    void onDeactivate() override;
    void onDestroy() override;

  private:
    friend class MinimapView;
    Ref<Text> label_;
    inline static std::vector<MinimapMarker*> all_;  // enabled markers, for the view's labels
};

// A marker object for `target`, made under it so that it is shown, hidden and destroyed with it: the
// player's arrow, an objective with its name, an enemy's dot. The icon keeps to the target's ground
// position at the map's icon height and, for an arrow, turns with its heading.
SceneObject* addMarker(SceneObject& target, const MarkerStyle& style);

}  // namespace mb::minimap
