#include "engine/render/Render.h"

#include <gtest/gtest.h>

#include <set>

namespace mb {
namespace {

// The frame holds exactly the renderers that are enabled on active objects, whatever order they were
// switched on and off in (the list removes by swapping with its last entry).
TEST(RenderSystemTest, FrameHoldsExactlyTheEnabledRenderers) {
    Engine engine;
    std::vector<MeshRenderer*> all;
    for (int i = 0; i < 8; ++i) {
        auto* r = SceneObject::create("r" + std::to_string(i))->add<MeshRenderer>();
        r->colour = {static_cast<float>(i), 0, 0, 1};
        all.push_back(r);
    }
    all[0]->setEnabled(false);                // the first
    all[7]->sceneObject()->setActive(false);   // the last
    all[3]->setEnabled(false);                // one in the middle
    all[3]->setEnabled(true);                 // and back
    Object::destroy(all[5]->sceneObject());
    engine.step();

    std::multiset<float> drawn;
    for (const DrawItem& item : engine.system<RenderSystem>().gather().items) drawn.insert(item.colour.r);
    EXPECT_EQ(drawn, (std::multiset<float>{1, 2, 3, 4, 6}));
    EXPECT_EQ(engine.system<RenderSystem>().rendererCount(), 5u);
}

TEST(RenderSystemTest, SkyAndMainCameraComeFromTheScene) {
    Engine engine;
    SceneObject* cam = SceneObject::create("Camera");
    cam->transform().setPosition({1, 2, 3});
    Camera* view = cam->add<Camera>();
    view->fieldOfView = 45.0f;
    view->isMain = true;
    auto night = std::make_shared<Material>();
    night->sky.top = {0, 0, 0.1f};
    SceneSky::setSkybox(night);

    RenderFrame f = engine.system<RenderSystem>().gather();
    EXPECT_EQ(f.main.camera.position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(f.main.camera.fieldOfView, 45.0f);
    EXPECT_EQ(f.sky.top, glm::vec3(0, 0, 0.1f));
}

}  // namespace
}  // namespace mb
