// The minimap package: an orthographic corner view over the main one, its zoom kept under its own
// key in the preferences store, and icons that float over what they mark.

#include "engine/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "platform/minimap/Minimap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using mb::SceneObject;
using mb::Prefs;
using mb::minimap::MinimapView;

// Shared scene for the map tests: a main camera, a car with an icon, and a map camera at height
// 120. Markers derives from it for the store, the engine and the view pointer, but loads a scene
// of its own instead of calling build().
class Map : public ::testing::Test {
  protected:
    // Prefs holds its backend statically, so every test installs an empty in-memory store and
    // takes it out again; otherwise a zoom saved by one test would be read by the next.
    Map() { Prefs::setBackend(store); }
    ~Map() override { Prefs::setBackend(nullptr); }

    // Called by each test rather than by the constructor, because some tests must put a stored
    // zoom in place before the view starts. ASSERT_TRUE only leaves this helper, and view stays
    // null if the scene does not load.
    void build() {
        engine.addScene("Map", [](mb::Scene& s) {
            SceneObject* main = s.createObject("Camera");
            main->add<mb::Camera>()->isMain = true;
            SceneObject* car = s.createObject("Car");
            car->transform().setPosition({12, 0.4f, -30});
            // A heading other than zero, so that an icon which ignores the car's rotation cannot
            // pass by chance.
            car->transform().setRotation(mb::euler(0, 90, 0));
            SceneObject* cam = s.createObject("MinimapCamera");
            cam->transform().setPosition({0, 120, 0});
            cam->add<MinimapView>();
            mb::minimap::addIcon(*car, {2, 4}, {1, 1, 1, 1});
        });
        ASSERT_TRUE(engine.loadSceneNow("Map"));
        // A borrowed pointer: the component belongs to the scene loaded into engine.
        view = SceneObject::find("MinimapCamera")->component<MinimapView>();
    }

    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
    MinimapView* view = nullptr;
};

TEST_F(Map, DrawsAnOrthographicCornerOverTheMainView) {
    build();
    engine.step();
    // Kept in a local because the map reference below points into its overlays.
    const mb::RenderFrame frame = engine.system<mb::RenderSystem>().gather();
    ASSERT_EQ(frame.overlays.size(), 1u);
    const mb::RenderView& map = frame.overlays[0];
    EXPECT_TRUE(map.orthographic);
    // The store is empty here, so the zoom in use is the view's default.
    EXPECT_FLOAT_EQ(map.orthographicSize, static_cast<float>(view->defaultZoom));
    EXPECT_FLOAT_EQ(map.rect.x, view->rect.x);
    EXPECT_FLOAT_EQ(map.rect.width, view->rect.width);
    EXPECT_LT(map.rect.width, 0.5f) << "a corner, not the screen";
    // The camera hangs 120 above the ground at y = 0, so a far plane at 120 or less would cut the
    // ground away.
    EXPECT_GT(map.camera.farClip, 120.0f) << "reaches the ground from its height";
    EXPECT_FALSE(frame.main.orthographic);
}

TEST_F(Map, KeepsItsZoomUnderItsOwnKeyWithinItsLimits) {
    // Has to come before build(): the view reads the key when it starts.
    Prefs::setInt("minimap.zoom", 100);
    build();
    EXPECT_EQ(view->zoom(), 100) << "read at start";
    view->zoomIn();
    // One step in takes 100 to 80. The smaller number shows less of the world, and it reaches both
    // the store and the camera at once.
    EXPECT_EQ(Prefs::getInt("minimap.zoom"), 80);
    EXPECT_FLOAT_EQ(view->camera()->orthographicSize, 80.0f);
    // More steps than the range holds, so the loop ends resting on the upper limit. Checking the
    // stored value shows that the clamped number is what gets saved.
    for (int i = 0; i < 20; ++i) view->zoomOut();
    EXPECT_EQ(Prefs::getInt("minimap.zoom"), view->maxZoom);
    // A direct set goes through the same limits as the steps, so a negative value ends at minZoom.
    view->setZoom(-5);
    EXPECT_EQ(view->zoom(), view->minZoom);
}

TEST_F(Map, StoredZoomOutOfRangeIsClampedAtStart) {
    // Whatever the store holds is clamped on reading too, since it may not have been written
    // through setZoom.
    Prefs::setInt("minimap.zoom", 100000);
    build();
    EXPECT_EQ(view->zoom(), view->maxZoom);
}

TEST_F(Map, IconsFloatUnderTheMapCameraOverWhatTheyMark) {
    build();
    engine.step();
    SceneObject* icon = SceneObject::find("CarIcon");
    ASSERT_NE(icon, nullptr);
    const glm::vec3 p = icon->transform().position();
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.z, -30.0f);
    // The height is measured down from the map camera, not up from the car, whose own y is 0.4.
    EXPECT_FLOAT_EQ(p.y, 120.0f - view->iconDepth);
    EXPECT_NEAR(icon->transform().eulerAngles().y, 90.0f, 1e-3f) << "turned with the car";
    // The car's height changes along with its place, from 0.4 to 2, to show that the icon takes x
    // and z from it but keeps its own height.
    SceneObject::find("Car")->transform().setPosition({-4, 2, 8});
    engine.step();
    EXPECT_FLOAT_EQ(icon->transform().position().x, -4.0f);
    EXPECT_FLOAT_EQ(icon->transform().position().y, 120.0f - view->iconDepth);
}

// An icon left as it is while nothing it follows changed still follows each change, whichever.
TEST_F(Map, AnIconKeptStillFollowsWhateverChanges) {
    build();
    engine.step();
    engine.step();  // nothing moved: the icon is left as placed
    SceneObject* icon = SceneObject::find("CarIcon");
    auto* follow = icon->component<mb::minimap::MinimapIcon>();
    SceneObject* car = SceneObject::find("Car");
    // Made before the table so the last change can point the icon at it. Its place and its heading
    // of 200 degrees differ from the car's, so an icon still following the old target fails.
    SceneObject* other = SceneObject::create("OtherCar");
    other->transform().setPosition({50, 0, 50});
    other->transform().setRotation(mb::euler(0, 200, 0));
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes pile up in this order and are not undone. The case that moves the parent again
    // needs the Holder made by the case before it, and the last case retargets an icon that still
    // hangs from that parent.
    const Change changes[] = {
        {"the car turns on the spot", [&] { car->transform().setRotation(mb::euler(0, 30, 0)); }},
        {"the car drives straight on", [&] { car->transform().translate({0, 0, 5}); }},
        {"the map camera rises", [&] { view->transform()->translate({0, 10, 0}); }},
        {"the map's icon depth changes", [&] { view->iconDepth = 9.0f; }},
        {"something else moves the icon", [&] { icon->transform().setPosition({1, 2, 3}); }},
        {"something else turns the icon", [&] { icon->transform().setRotation(mb::euler(0, 10, 0)); }},
        {"the icon hangs from a moved parent",
         [&] {
             // The holder moves after the icon is attached, so the icon's world place shifts
             // without anything writing to the icon itself. Comparing only the icon's local pose
             // would miss this.
             SceneObject* holder = SceneObject::create("Holder");
             icon->transform().setParent(&holder->transform());
             holder->transform().setPosition({7, 0, 7});
         }},
        {"that parent moves again",
         [&] { SceneObject::find("Holder")->transform().translate({3, 0, -2}); }},
        {"the icon marks another car", [&] { follow->target = other; }},
    };
    for (const Change& c : changes) {
        c.make();
        // One step has to be enough for the icon to catch up with the change.
        engine.step();
        // Read after the change, because the last case swaps the target and the icon is then
        // compared with the other car.
        SceneObject* marked = follow->target.get();
        const glm::vec3 p = icon->transform().position();
        const glm::vec3 want = marked->transform().position();
        EXPECT_NEAR(p.x, want.x, 1e-4f) << c.what;
        EXPECT_NEAR(p.z, want.z, 1e-4f) << c.what;
        // Camera height and icon depth are both read afresh, since two of the cases change them.
        EXPECT_NEAR(p.y, view->transform()->position().y - view->iconDepth, 1e-4f) << c.what;
        // Two unit quaternions stand for the same rotation when their dot product is 1 or -1,
        // hence the absolute value. A turn of 200 degrees and one of -160 are the same heading,
        // yet their quaternions have opposite signs and give -1. Only the marked object's yaw is
        // compared, so the icon has to lie flat.
        EXPECT_NEAR(glm::abs(glm::dot(icon->transform().rotation(),
                                      mb::euler(0, marked->transform().eulerAngles().y, 0))),
                    1.0f, 1e-5f)
            << c.what;
        engine.step();  // and left as it is again
    }
}

// A map in the canvas's top-right corner, a player walking with a heading and a named objective.
class Markers : public Map {
  protected:
    // Runs after Map's constructor, so the empty store is already installed when this scene starts
    // its view. Each test begins with the scene loaded and no frame stepped yet.
    void SetUp() override {
        engine.addScene("Markers", [](mb::Scene& s) {
            SceneObject* canvas = s.createObject("Canvas");
            canvas->add<mb::Canvas>();
            SceneObject* frame = s.createObject("MapFrame", &canvas->transform());
            // Anchor and pivot are both the top-right corner, so the offset is the gap from that
            // corner: 24 in from the right, 156 down from the top. On a 1280 by 720 canvas the 200
            // by 200 frame covers x 1056 to 1256 and y 156 to 356.
            frame->add<mb::UiRect>()->setAnchored({1, 0}, {-24, 156}, {200, 200}, {1, 0});
            SceneObject* cam = s.createObject("MinimapCamera");
            cam->transform().setPosition({0, 120, 0});
            cam->transform().setRotation(mb::euler(90, 0, 0));
            // With a frame given, the map follows this rectangle as the canvas changes, so the
            // frame object must be made before the camera that refers to it.
            cam->add<MinimapView>()->frame = frame->component<mb::UiRect>();
            SceneObject* player = s.createObject("Player");
            // The empty name gives the player a marker without a label, so it never counts among
            // the names shown.
            mb::minimap::addMarker(*player, {mb::minimap::MarkerShape::Arrow, {1, 1, 0, 1}, 5.0f, {}});
            SceneObject* goal = s.createObject("Goal");
            goal->transform().setPosition({20, 0, 30});
            mb::minimap::addMarker(*goal, {mb::minimap::MarkerShape::Diamond, {0, 0, 1, 1}, 5.0f, "Hideout"});
        });
        ASSERT_TRUE(engine.loadSceneNow("Markers"));
        view = SceneObject::find("MinimapCamera")->component<MinimapView>();
        // Fixes the scale the tests below compute with: 60 m from the centre of the map to its
        // edge, over 100 canvas units.
        view->setZoom(60);
    }
    mb::Rect frame() const { return view->frame->rect(); }
};

TEST_F(Markers, TheMapKeepsToItsCornerAtEveryWindowShape) {
    for (glm::vec2 canvas : {glm::vec2(1280, 720), glm::vec2(1280, 1024), glm::vec2(1646, 720)}) {
        // The size is set before the step so that the layout and the map's rectangle are worked
        // out for the new shape.
        engine.system<mb::UISystem>().setCanvasSize(canvas);
        engine.step();
        const mb::RenderView map = engine.system<mb::RenderSystem>().gather().overlays.at(0);  // a copy: the frame is a temporary
        // The view's rectangle is in fractions of the window with y measured from the bottom,
        // while the frame is placed from the top, hence 1 - y - height for the upper gap. At 1280
        // by 720 the height is 200/720 = 0.278 and y is 364/720 = 0.506, which leaves 156 above.
        EXPECT_NEAR((map.rect.x + map.rect.width) * canvas.x, canvas.x - 24, 1e-2f) << canvas.x;
        EXPECT_NEAR((1 - map.rect.y - map.rect.height) * canvas.y, 156, 1e-2f) << canvas.y;
        EXPECT_NEAR(map.rect.width * canvas.x, 200, 1e-2f);
        EXPECT_NEAR(map.rect.height * canvas.y, 200, 1e-2f);
    }
}

TEST_F(Markers, ThePlayersArrowTurnsWithItsHeading) {
    SceneObject* player = SceneObject::find("Player");
    player->transform().setRotation(mb::euler(0, 135, 0));
    player->transform().setPosition({5, 3, -7});
    engine.step();
    SceneObject* arrow = SceneObject::find("PlayerMarker");
    ASSERT_NE(arrow, nullptr);
    EXPECT_NEAR(arrow->transform().eulerAngles().y, 135.0f, 1e-3f);
    EXPECT_FLOAT_EQ(arrow->transform().position().x, 5.0f);
    // The player stands at height 3, which must not lift the marker.
    EXPECT_FLOAT_EQ(arrow->transform().position().y, 120.0f - view->iconDepth) << "above every roof";
    // The head sits ahead of the shaft along the heading.
    const glm::vec3 head = SceneObject::find("PlayerMarkerHead")->transform().position();
    const glm::vec3 shaft = SceneObject::find("PlayerMarkerShaft")->transform().position();
    const glm::vec3 ahead = player->transform().forward();
    // The dot product is how far the head leads the shaft along the player's heading. A marker
    // whose parts did not turn with it would fail here even if the root's angle were right.
    EXPECT_GT(glm::dot(head - shaft, ahead), 0.5f);
}

TEST_F(Markers, AnObjectivesNameSitsBesideItOnTheMapAndHidesOffIt) {
    engine.step();
    SceneObject* goal = SceneObject::find("Goal");
    mb::Text* label = nullptr;
    // Looked up through the marker's style, so the test does not depend on what the label's object
    // is called.
    for (auto* m : engine.findAll<mb::minimap::MinimapMarker>())
        if (m->style.name == "Hideout") label = m->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Hideout");
    ASSERT_TRUE(label->sceneObject()->isActiveInTree());
    // Empty when the point is off the map, so it has to be checked before use.
    const std::optional<glm::vec2> at = view->canvasPoint(goal->transform().position());
    ASSERT_TRUE(at.has_value());
    // Looking down with north up: +x is right of the centre, +z above it.
    const mb::Rect f = frame();
    // At zoom 60, 20 m east is 20/60 of the 100 units from centre to edge, or 33.3 to the right.
    // The 30 m north below become 50 units, subtracted because canvas y grows downwards.
    EXPECT_NEAR(at->x, f.center().x + 20.0f / 60.0f * 100.0f, 1e-2f);
    EXPECT_NEAR(at->y, f.center().y - 30.0f / 60.0f * 100.0f, 1e-2f);
    const mb::Rect r = label->component<mb::UiRect>()->rect();
    EXPECT_LT(r.center().x, at->x) << "right of the centre: the name reads towards the middle of the map";
    EXPECT_TRUE(r.x >= f.x && r.x + r.width <= f.x + f.width) << "the name stays on the map";
    EXPECT_NEAR(r.center().y, at->y, 1e-2f);

    view->setZoom(20);  // 30 m north is now off the map
    engine.step();
    EXPECT_FALSE(label->sceneObject()->isActiveInTree());
    // Hidden before the zoom goes back to 60: the point is on the map again, so the inactive
    // objective is the only reason left for the label to stay away.
    goal->setActive(false);
    view->setZoom(60);
    engine.step();
    EXPECT_FALSE(label->sceneObject()->isActiveInTree()) << "a hidden objective shows no name";
}

// Objectives close together on the map: their names go on lines of their own beside them instead of
// over each other, and where there is no room left a name is left out (its marker still shows).
TEST_F(Markers, NamesOfObjectivesCloseTogetherDoNotCoverEachOther) {
    auto objective = [](const char* name, glm::vec3 at) {
        SceneObject* o = SceneObject::create(name);
        o->transform().setPosition(at);
        mb::minimap::addMarker(*o, {mb::minimap::MarkerShape::Diamond, {1, 0, 0, 1}, 5.0f, name});
        return o;
    };
    // Hideout is at (20, 30), near the top of the map: a second name right on it, a third 1.5 m south.
    objective("Garage", {20.5f, 0, 30});
    // 1.5 m is only 2.5 canvas units at this zoom, so the names would overlap if each stayed level
    // with its marker.
    objective("Bank", {20, 0, 28.5f});
    objective("Dock", {-30, 0, -30});  // far from the others
    engine.step();
    struct Shown {
        std::string name;
        mb::Rect rect;
        glm::vec2 marker;
    };
    auto shown = [&] {
        std::vector<Shown> out;
        for (auto* m : engine.findAll<mb::minimap::MinimapMarker>()) {
            // Markers without a name have no label, so the null test must come first. Hidden
            // labels are left out, which makes the size of the result the number of names on
            // screen.
            if (!m->label() || !m->label()->sceneObject()->isActiveInTree()) continue;
            const std::optional<glm::vec2> at = view->canvasPoint(m->target->transform().position());
            EXPECT_TRUE(at.has_value()) << m->style.name;
            // The fallback point only keeps the lambda going after the failed expectation above,
            // since ASSERT cannot be used where a value is returned.
            out.push_back({m->style.name, m->label()->component<mb::UiRect>()->rect(), at.value_or(glm::vec2(0))});
        }
        return out;
    };
    auto apart = [](const mb::Rect& a, const mb::Rect& b) {
        // Two rectangles are apart if there is a gap along either axis, and touching counts as
        // apart. The small slack in y allows for rounding between lines stacked edge to edge.
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y + 1e-3f || b.y + b.height <= a.y + 1e-3f;
    };
    const mb::Rect f = frame();
    std::vector<Shown> names = shown();
    // Hideout from the scene plus the three added here; the player has no name.
    ASSERT_EQ(names.size(), 4u) << "room for every name";
    for (size_t i = 0; i < names.size(); ++i) {
        const Shown& n = names[i];
        EXPECT_TRUE(n.rect.y >= f.y && n.rect.y + n.rect.height <= f.y + f.height) << n.name << " stays on the map";
        // Two lines away at most, with half a line of slack.
        EXPECT_LE(std::abs(n.rect.center().y - n.marker.y), 2.5f * n.rect.height) << n.name << " stays near its marker";
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_TRUE(apart(n.rect, names[j].rect)) << n.name << " and " << names[j].name;
        if (n.name == "Dock") {
            EXPECT_NEAR(n.rect.center().y, n.marker.y, 1e-2f) << "a name with room stays level with its marker";
        }
    }

    // A crowd at the same spot, near the map's top edge: no line is left within two of it, so the
    // crowd's names are left out and the names already shown stay where they were put.
    std::map<std::string, float> before;
    for (const Shown& n : names) before[n.name] = n.rect.y;
    for (const char* name : {"Alley", "Roof", "Yard", "Pier"}) objective(name, {20, 0, 30});
    engine.step();
    names = shown();
    std::map<std::string, float> after;
    for (const Shown& n : names) after[n.name] = n.rect.y;
    // Comparing whole maps checks two things at once: no name of the crowd was added, and none of
    // the four earlier names moved to another line or vanished.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(SceneObject::find("PierMarker")->isActiveInTree()) << "a marker without its name still shows";
}

TEST_F(Markers, ThePlayerZoomsWithTheKeysAndTheZoomIsKept) {
    auto& input = engine.system<mb::InputState>();
    // The key is pressed before the step that reads it and released after, which makes one press:
    // 60 goes to 40.
    input.setKey(mb::Key::ZoomIn, true);
    engine.step();
    input.setKey(mb::Key::ZoomIn, false);
    EXPECT_EQ(view->zoom(), 40);
    EXPECT_EQ(Prefs::getInt("minimap.zoom"), 40);
    // Held through two steps on purpose. Only the first counts, giving 60; a step for each frame
    // would give 80.
    input.setKey(mb::Key::ZoomOut, true);
    engine.step();
    engine.step();
    EXPECT_EQ(view->zoom(), 60) << "one step per press, not per frame held";
}

}  // namespace
