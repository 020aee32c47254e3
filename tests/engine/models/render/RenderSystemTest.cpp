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
        auto* r = GameObject::Create("r" + std::to_string(i))->AddComponent<MeshRenderer>();
        r->colour = {static_cast<float>(i), 0, 0, 1};
        all.push_back(r);
    }
    all[0]->setEnabled(false);                // the first
    all[7]->gameObject()->SetActive(false);   // the last
    all[3]->setEnabled(false);                // one in the middle
    all[3]->setEnabled(true);                 // and back
    Object::Destroy(all[5]->gameObject());
    engine.step();

    std::multiset<float> drawn;
    for (const DrawItem& item : engine.system<RenderSystem>().gather().items) drawn.insert(item.colour.r);
    EXPECT_EQ(drawn, (std::multiset<float>{1, 2, 3, 4, 6}));
    EXPECT_EQ(engine.system<RenderSystem>().rendererCount(), 5u);
}

TEST(RenderSystemTest, SkyAndMainCameraComeFromTheScene) {
    Engine engine;
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({1, 2, 3});
    cam->AddComponent<Camera>()->fieldOfView = 45.0f;
    auto night = std::make_shared<Material>();
    night->sky.top = {0, 0, 0.1f};
    RenderSettings::setSkybox(night);

    RenderFrame f = engine.system<RenderSystem>().gather();
    EXPECT_EQ(f.main.camera.position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(f.main.camera.fieldOfView, 45.0f);
    EXPECT_EQ(f.sky.top, glm::vec3(0, 0, 0.1f));
}

}  // namespace
}  // namespace mb
