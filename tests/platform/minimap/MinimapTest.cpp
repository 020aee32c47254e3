// The minimap package: an orthographic corner view over the main one, its zoom kept under its own
// key in the preferences store, and icons that float over what they mark.

#include "engine/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "platform/minimap/Minimap.h"

#include <gtest/gtest.h>

namespace {

using mb::SceneObject;
using mb::Prefs;
using mb::minimap::MinimapView;

class Map : public ::testing::Test {
  protected:
    Map() { Prefs::setBackend(store); }
    ~Map() override { Prefs::setBackend(nullptr); }

    void build() {
        engine.addScene("Map", [](mb::Scene& s) {
            SceneObject* main = s.createObject("Camera");
            main->add<mb::Camera>()->isMain = true;
            SceneObject* car = s.createObject("Car");
            car->transform().setPosition({12, 0.4f, -30});
            car->transform().setRotation(mb::euler(0, 90, 0));
            SceneObject* cam = s.createObject("MinimapCamera");
            cam->transform().setPosition({0, 120, 0});
            cam->add<MinimapView>();
            mb::minimap::addIcon(*car, {2, 4}, {1, 1, 1, 1});
        });
        ASSERT_TRUE(engine.loadSceneNow("Map"));
        view = SceneObject::find("MinimapCamera")->component<MinimapView>();
    }

    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
    MinimapView* view = nullptr;
};

TEST_F(Map, DrawsAnOrthographicCornerOverTheMainView) {
    build();
    engine.step();
    const mb::RenderFrame frame = engine.system<mb::RenderSystem>().gather();
    ASSERT_EQ(frame.overlays.size(), 1u);
    const mb::RenderView& map = frame.overlays[0];
    EXPECT_TRUE(map.orthographic);
    EXPECT_FLOAT_EQ(map.orthographicSize, static_cast<float>(view->defaultZoom));
    EXPECT_FLOAT_EQ(map.rect.x, view->rect.x);
    EXPECT_FLOAT_EQ(map.rect.width, view->rect.width);
    EXPECT_LT(map.rect.width, 0.5f) << "a corner, not the screen";
    EXPECT_GT(map.camera.farClip, 120.0f) << "reaches the ground from its height";
    EXPECT_FALSE(frame.main.orthographic);
}

TEST_F(Map, KeepsItsZoomUnderItsOwnKeyWithinItsLimits) {
    Prefs::setInt("minimap.zoom", 100);
    build();
    EXPECT_EQ(view->zoom(), 100) << "read at start";
    view->zoomIn();
    EXPECT_EQ(Prefs::getInt("minimap.zoom"), 80);
    EXPECT_FLOAT_EQ(view->camera()->orthographicSize, 80.0f);
    for (int i = 0; i < 20; ++i) view->zoomOut();
    EXPECT_EQ(Prefs::getInt("minimap.zoom"), view->maxZoom);
    view->setZoom(-5);
    EXPECT_EQ(view->zoom(), view->minZoom);
}

TEST_F(Map, StoredZoomOutOfRangeIsClampedAtStart) {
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
    EXPECT_FLOAT_EQ(p.y, 120.0f - view->iconDepth);
    EXPECT_NEAR(icon->transform().eulerAngles().y, 90.0f, 1e-3f) << "turned with the car";
    SceneObject::find("Car")->transform().setPosition({-4, 2, 8});
    engine.step();
    EXPECT_FLOAT_EQ(icon->transform().position().x, -4.0f);
    EXPECT_FLOAT_EQ(icon->transform().position().y, 120.0f - view->iconDepth);
}

}  // namespace
