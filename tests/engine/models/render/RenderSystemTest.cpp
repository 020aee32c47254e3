#include "engine/render/Render.h"

#include "engine/core/SteppedPoses.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace mb {
namespace {

// The frame holds exactly the renderers that are enabled on active objects, whatever order they were
// switched on and off in (the list removes by swapping with its last entry).
TEST(RenderSystemTest, FrameHoldsExactlyTheEnabledRenderers) {
    Engine engine;
    std::vector<MeshRenderer*> all;
    for (int i = 0; i < 8; ++i) {
        // not from a literal: GCC 12 warns falsely about the copy (stringop-overflow)
        auto* r = SceneObject::create(std::string(1, 'r').append(std::to_string(i)))->add<MeshRenderer>();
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

// Renderers marked static go into the still scenery by district, and leave the frame's items; one
// translucent or not marked stays in the items; one moved or recoloured is in its new district as it
// now is; one no longer marked comes back to the items.
TEST(RenderSystemTest, StaticRenderersAreSceneryByDistrictAndFollowWhatChanges) {
    Engine engine;
    auto make = [](const char* name, glm::vec3 at, bool still, float alpha = 1.0f) {
        SceneObject* o = SceneObject::create(name);
        o->transform().setPosition(at);
        auto* r = o->add<MeshRenderer>();
        r->isStatic = still;
        r->colour.a = alpha;
        return r;
    };
    RenderSystem& render = engine.system<RenderSystem>();
    render.districtSize = 10.0f;
    MeshRenderer* wall = make("Wall", {1, 0, 1}, true);
    make("Lamp", {3, 0, 2}, true);               // the same district
    make("Far", {25, 0, 1}, true);               // another
    make("Glass", {2, 0, 2}, true, 0.5f);        // translucent: sent every frame
    make("Car", {4, 0, 4}, false);
    engine.step();

    auto sceneryAt = [&](glm::vec3 p) {
        const RenderFrame f = render.gather();
        int found = 0;
        for (const SceneryDistrict& d : f.scenery->districts)
            for (const DrawItem& item : d.items)
                if (glm::distance(glm::vec3(item.model[3]), p) < 1e-4f) {
                    ++found;
                    EXPECT_TRUE(glm::all(glm::lessThanEqual(d.boundsMin, p)) && glm::all(glm::lessThanEqual(p, d.boundsMax)));
                }
        return found;
    };
    RenderFrame f = render.gather();
    EXPECT_EQ(f.items.size(), 2u) << "the glass and the car";
    ASSERT_TRUE(f.scenery);
    ASSERT_EQ(f.scenery->districts.size(), 2u);
    EXPECT_EQ(f.scenery->districts[0].items.size() + f.scenery->districts[1].items.size(), 3u);
    EXPECT_EQ(render.staticRendererCount(), 3u);
    EXPECT_EQ(render.rendererCount(), 5u);

    const uint64_t before = f.scenery->districts[0].revision + f.scenery->districts[1].revision;
    render.gather();
    EXPECT_EQ(render.gather().scenery->districts[0].revision + render.gather().scenery->districts[1].revision, before)
        << "nothing changed";

    wall->transform()->setPosition({26, 0, 3});  // into the far district
    EXPECT_EQ(sceneryAt({26, 0, 3}), 1);
    EXPECT_EQ(sceneryAt({1, 0, 1}), 0);
    wall->colour = {0, 1, 0, 1};
    int green = 0;
    for (const SceneryDistrict& d : render.gather().scenery->districts)
        for (const DrawItem& item : d.items) green += item.colour == glm::vec4(0, 1, 0, 1);
    EXPECT_EQ(green, 1);

    wall->isStatic = false;
    f = render.gather();
    EXPECT_EQ(f.items.size(), 3u);
    EXPECT_EQ(sceneryAt({26, 0, 3}), 0);
    Object::destroy(SceneObject::find("Lamp"));
    engine.step();
    EXPECT_EQ(render.staticRendererCount(), 1u);
    EXPECT_EQ(render.rendererCount(), 4u);
}

// A body gliding at 3 m/s, stepped 50 times a second under 60 frames: its transform moves 0.06 m on
// most frames and not at all on every sixth, while it is drawn (with its child's renderer) 0.05 m
// further on every frame, between its last two step poses.
TEST(RenderSystemTest, BodiesMovedByPhysicsAreDrawnBetweenTheirLastTwoSteps) {
    Engine engine;
    SceneObject* box = SceneObject::create("Box");
    box->add<BoxCollider>();
    auto* body = box->add<RigidBody>();
    body->useGravity = false;
    body->velocity = {3, 0, 0};
    SceneObject* look = SceneObject::create("Look", &box->transform());
    look->transform().setLocalPosition({0, 1, 0});
    look->add<MeshRenderer>();
    auto drawnX = [&] { return engine.system<RenderSystem>().gather().items.at(0).model[3].x; };
    engine.step(1.0 / 60, 6);
    float lastDrawn = drawnX(), lastStepped = box->transform().position().x;
    std::set<int> steppedMoves;  // in millimetres
    for (int i = 0; i < 60; ++i) {
        engine.step(1.0 / 60);
        const float d = drawnX(), t = box->transform().position().x;
        EXPECT_NEAR(d - lastDrawn, 0.05f, 1e-3f) << "frame " << i;
        EXPECT_LE(d, t + 1e-4f) << "never ahead of the last step";
        EXPECT_NEAR(engine.system<RenderSystem>().gather().items.at(0).model[3].y, 1.0f, 1e-4f) << "the child rides along";
        steppedMoves.insert(static_cast<int>(std::lround((t - lastStepped) * 1000)));
        lastDrawn = d;
        lastStepped = t;
    }
    EXPECT_EQ(steppedMoves, (std::set<int>{0, 60})) << "the transform itself moves by whole steps";
    EXPECT_NEAR(SteppedPoses::drawnPosition(box->transform()).x, lastDrawn, 1e-4f) << "what a camera follows";

    // Moved by the game after the step (a teleport): drawn where it is, not between old poses.
    box->transform().setPosition({-50, 0, 0});
    EXPECT_NEAR(drawnX(), -50.0f, 1e-4f);
}

// Moves its kinematic body at a steady speed, as the climbing character is moved: by its transform,
// in every physics step.
class StepMover : public Component {
    MB_COMPONENT(StepMover)
  public:
    glm::vec3 perSecond{0.0f};
    bool inSteps = true;  // else in every frame

  protected:
    void onPhysicsStep() override {
        if (inSteps) transform()->translate(perSecond * Time::physicsStepDuration());
    }
    void onFrame() override {
        if (!inSteps) transform()->translate(perSecond * Time::frameDuration());
    }
};
MB_METHODS(StepMover, Component) {}

// A kinematic body moved 3 m/s in each step is drawn 0.05 m further on every frame, between where the
// last two steps left it, as a dynamic body is; one moved in each frame is drawn where it is, and so
// is a kinematic part riding on another body (drawn with that body, not twice over).
TEST(RenderSystemTest, KinematicBodiesMovedInStepsAreDrawnBetweenTheirLastTwoSteps) {
    Engine engine;
    auto kinematic = [](const char* name, glm::vec3 perSecond, bool inSteps, Transform* parent = nullptr) {
        SceneObject* o = SceneObject::create(name, parent);
        o->add<BoxCollider>();
        o->add<RigidBody>([](RigidBody& r) { r.isKinematic = true; });
        o->add<StepMover>([&](StepMover& m) {
            m.perSecond = perSecond;
            m.inSteps = inSteps;
        });
        o->add<MeshRenderer>();
        return o;
    };
    SceneObject* climber = kinematic("Climber", {0, 3, 0}, true);
    SceneObject* walker = kinematic("Walker", {0, 0, 3}, false);
    walker->transform().setPosition({10, 0, 0});
    SceneObject* car = SceneObject::create("Car");
    car->transform().setPosition({-10, 0, 0});
    car->add<BoxCollider>();
    car->add<RigidBody>([](RigidBody& r) {
        r.useGravity = false;
        r.velocity = {3, 0, 0};
    });
    car->add<MeshRenderer>();
    kinematic("Part", {}, true, &car->transform())->component<BoxCollider>()->isTrigger = true;  // no push on the car
    // Items are in the order the renderers came: climber, walker, car, part.
    auto at = [&](size_t slot) { return glm::vec3(engine.system<RenderSystem>().gather().items.at(slot).model[3]); };
    engine.step(1.0 / 60, 6);
    glm::vec3 last[4] = {at(0), at(1), at(2), at(3)};
    int inBetween = 0;
    for (int i = 0; i < 60; ++i) {
        engine.step(1.0 / 60);
        const glm::vec3 climb = at(0), walk = at(1), carAt = at(2), partAt = at(3);
        EXPECT_NEAR(climb.y - last[0].y, 0.05f, 1e-3f) << "frame " << i;
        EXPECT_LE(climb.y, climber->transform().position().y + 1e-4f) << "never ahead of the last step";
        if (std::abs(climb.y - climber->transform().position().y) > 1e-3f) ++inBetween;
        EXPECT_NEAR(walk.z, walker->transform().position().z, 1e-5f) << "moved in the frame: drawn where it is";
        EXPECT_NEAR(partAt.x - carAt.x, 0.0f, 1e-4f) << "the part rides with the car's drawn pose, frame " << i;
        EXPECT_NEAR(carAt.x - last[2].x, 0.05f, 1e-3f) << "frame " << i;
        last[0] = climb;
        last[1] = walk;
        last[2] = carAt;
        last[3] = partAt;
    }
    EXPECT_GT(inBetween, 40) << "most frames fall between two steps";
    EXPECT_NEAR(SteppedPoses::drawnPosition(climber->transform()).y, last[0].y, 1e-4f) << "what the camera follows";

    // The walker stops: still drawn where it is, not back between its poses at two steps.
    walker->component<StepMover>()->setEnabled(false);
    for (int i = 0; i < 6; ++i) {
        engine.step(1.0 / 60);
        EXPECT_NEAR(at(1).z, walker->transform().position().z, 1e-5f) << "frame " << i << " after it stopped";
    }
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

namespace mb {
namespace {

// A line is drawn as one thin box per pair of neighbouring points, stretched between them; fewer than
// two points, or a hidden line, draw nothing.
TEST(RenderSystemTest, LineIsDrawnAsThinBoxesFromPointToPoint) {
    Engine engine;
    auto* line = SceneObject::create("Rope")->add<LineRenderer>();
    line->width = 0.1f;
    line->colour = {0.5f, 0.25f, 0.0f, 1};
    RenderSystem& render = engine.system<RenderSystem>();
    EXPECT_TRUE(render.gather().items.empty());
    line->setPositionCount(1);
    EXPECT_TRUE(render.gather().items.empty()) << "one point is no line";

    line->setPositionCount(3);
    line->setPosition(0, {0, 0, 0});
    line->setPosition(1, {0, 0, 4});
    line->setPosition(2, {0, 3, 4});
    line->setPosition(7, {9, 9, 9});  // out of range: ignored
    const std::vector<DrawItem> items = render.gather().items;
    ASSERT_EQ(items.size(), 2u);
    // The unit box's ends land on the points.
    const glm::vec3 aEnd = glm::vec3(items[0].model * glm::vec4(0, 0, 0.5f, 1));
    const glm::vec3 aStart = glm::vec3(items[0].model * glm::vec4(0, 0, -0.5f, 1));
    EXPECT_NEAR(glm::distance(aStart, glm::vec3(0, 0, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(aEnd, glm::vec3(0, 0, 4)), 0.0f, 1e-4f);
    const glm::vec3 bEnd = glm::vec3(items[1].model * glm::vec4(0, 0, 0.5f, 1));
    EXPECT_NEAR(glm::distance(bEnd, glm::vec3(0, 3, 4)), 0.0f, 1e-4f) << "a vertical segment too";
    EXPECT_NEAR(glm::length(glm::vec3(items[0].model[0])), 0.1f, 1e-5f) << "as wide as the line";
    EXPECT_EQ(items[0].colour, line->colour);

    line->sceneObject()->setActive(false);
    EXPECT_TRUE(render.gather().items.empty());
}

}  // namespace
}  // namespace mb
