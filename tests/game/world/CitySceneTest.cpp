// The city built into a scene from the game's layout file: climbable walls on the "Wall" layer,
// doors wired to their leaves, a navmesh that links the levels' areas, traffic that drives its
// routes on it without entering buildings, parked cars the player can drive, and the minimap.

#include "engine/input/Input.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/play/Climbable.h"
#include "game/play/DoorOpen.h"
#include "game/support/GameTestSupport.h"
#include "game/actors/InputSystem.h"
#include "game/world/City.h"
#include "platform/minimap/Minimap.h"
#include "platform/vehicle/CarController.h"

namespace {

using mb::SceneObject;
using mb::game::CityInfo;
using mb::game::TrafficVehicleAI;

class CityScene : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        layout = mb::game::loadCityLayout(mbtest::assetDir() / mb::game::kCityFileName);
        plan = mb::game::planCity(layout);
        engine.addScene("City", [this](mb::Scene& s) {
            info = mb::game::buildCity(s, layout);
            SceneObject* player = s.createObject("Player");
            player->transform().setPosition(info.spawnPoints[0]);
            mb::game::buildMinimap(s, *player, info);
        });
        ASSERT_TRUE(engine.loadSceneNow("City"));  // the bake runs inline in a direct load
        engine.step(0.02);
    }
    // Inside a building's footprint (the walls of a hollow one count as all of it).
    bool inBuilding(glm::vec3 p, float margin = 0.0f) const {
        return mb::game::insideBuilding(plan, {p.x, p.z}, margin);
    }

    mb::game::CityLayout layout;
    mb::game::CityPlan plan;
    CityInfo info;
};

TEST_F(CityScene, WallsAreClimbableOnTheWallLayerAndStopTheRope) {
    const int wall = mb::Layers::index("Wall");
    int walls = 0;
    engine.forEachObject([&](SceneObject& o) {
        if (o.layer != wall) return;
        ++walls;
        EXPECT_NE(o.component<mb::game::Climbable>(), nullptr) << o.name;
        EXPECT_NE(o.component<mb::BoxCollider>(), nullptr) << o.name;
    });
    EXPECT_GE(walls, info.buildingCount);
    EXPECT_EQ(info.buildingCount, static_cast<int>(plan.buildings.size()));
    // A rope ray from the middle of a street toward the nearest building meets a "Wall" object.
    const auto& b = plan.buildings.front();
    const glm::vec2 c = b.footprint.centre();
    const glm::vec3 from(c.x, 3.0f, b.footprint.min.y - layout.sidewalkWidth - 4.0f);
    mb::RaycastHit hit;
    ASSERT_TRUE(mb::Physics::raycast(from, {0, 0, 1}, hit, 100.0f));
    EXPECT_EQ(hit.sceneObject()->layer, wall);
    EXPECT_NEAR(hit.point.z, b.footprint.min.y, 0.05f);
}

TEST_F(CityScene, DoorsAreTriggersWiredToALeafWithItsOwnCollider) {
    ASSERT_FALSE(info.doorTriggers.empty());
    for (const auto& t : info.doorTriggers) {
        ASSERT_TRUE(t);
        EXPECT_EQ(t->tag, "DoorInside");
        auto* trigger = t->component<mb::BoxCollider>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_TRUE(trigger->isTrigger);
        auto* door = t->component<mb::game::DoorOpen>();
        ASSERT_NE(door, nullptr);
        ASSERT_TRUE(door->Door);
        EXPECT_NE(door->Door->component<mb::Collider>(), nullptr);
        EXPECT_FALSE(inBuilding(t->transform().position(), -0.5f)) << "the trigger stands outside";
    }
    // Opening one lets a ray through the doorway that the closed leaf stopped.
    auto* door = info.doorTriggers.front()->component<mb::game::DoorOpen>();
    const glm::vec3 front = info.doorTriggers.front()->transform().position() + glm::vec3(0, 1.2f, 0);
    const glm::vec3 leaf = door->Door->transform()->position();
    glm::vec3 through = leaf - front;
    through.y = 0;
    const float gap = glm::length(through);
    mb::RaycastHit hit;
    ASSERT_TRUE(mb::Physics::raycast(front, through, hit, gap + 3.0f));
    EXPECT_EQ(hit.sceneObject(), door->Door->sceneObject()) << "closed, the leaf is in the way";
    door->DoorIsOpen();
    run(1.0);
    mb::Physics::syncTransforms();
    const bool blocked = mb::Physics::raycast(front, through, hit, gap + 0.5f);
    EXPECT_TRUE(!blocked || hit.sceneObject() != door->Door->sceneObject());
}

TEST_F(CityScene, NavmeshLinksEveryLevelsAreaAndTrafficDrivesItsRoutesOnTheStreets) {
    const auto& mesh = engine.system<mb::NavigationSystem>().mesh();
    ASSERT_TRUE(mesh);
    for (size_t i = 1; i < info.spawnPoints.size(); ++i) {
        const mb::NavPath path = mesh->findPath(info.spawnPoints[0], info.spawnPoints[i]);
        EXPECT_EQ(path.status, mb::NavPathStatus::Complete) << layout.levels[i].name;
    }
    ASSERT_GT(info.trafficCars.size(), 20u);
    std::vector<glm::vec3> start;
    std::vector<int> arrivals(info.trafficCars.size(), 0), lastIndex(info.trafficCars.size(), 0);
    for (const auto& car : info.trafficCars) {
        ASSERT_TRUE(car);
        EXPECT_EQ(car->tag, "AI");
        auto* agent = car->component<mb::NavAgent>();
        ASSERT_NE(agent, nullptr);
        EXPECT_TRUE(agent->isOnNavMesh()) << car->name;
        start.push_back(car->transform().position());
    }
    for (int frame = 0; frame < 50 * 30; ++frame) {  // 30 s
        engine.step(0.02);
        for (size_t i = 0; i < info.trafficCars.size(); ++i) {
            const auto* ai = info.trafficCars[i]->component<TrafficVehicleAI>();
            if (ai->increamental != lastIndex[i]) ++arrivals[i];
            lastIndex[i] = ai->increamental;
            if (frame % 25 == 0) {
                ASSERT_FALSE(inBuilding(info.trafficCars[i]->transform().position(), 0.5f))
                    << info.trafficCars[i]->name << " drove into a building";
            }
        }
    }
    for (size_t i = 0; i < info.trafficCars.size(); ++i) {
        const SceneObject& car = *info.trafficCars[i];
        const float speed = car.component<TrafficVehicleAI>()->VehicleSpeed;
        EXPECT_GT(glm::distance(car.transform().position(), start[i]), 5.0f) << car.name;
        // Waypoints are a block apart: 30 s at its speed reaches a few of them.
        EXPECT_GE(arrivals[i], static_cast<int>(speed * 30.0f / layout.pitch()) - 1) << car.name;
        // Facing along the way it drives, by the turning rule.
        const glm::vec3 v = car.component<mb::NavAgent>()->velocity();
        if (glm::length(v) > 1.0f) {
            EXPECT_GT(glm::dot(glm::normalize(v), car.transform().forward()), 0.7f) << car.name;
        }
    }
}

TEST_F(CityScene, ParkedCarsWaitForTheDriverAndThenDrive) {
    ASSERT_GE(info.parkedCars.size(), 11u);
    for (const auto& c : info.parkedCars) {
        ASSERT_TRUE(c.car);
        EXPECT_EQ(c.car->tag, "Drive");
        EXPECT_TRUE(c.car->component<mb::RigidBody>()->isKinematic);
        EXPECT_FALSE(c.car->component<mb::game::InputSystem>()->enabled());
        // The level controller reaches the car's grandparent and its parent's second child.
        mb::Transform* parent = c.car->transform().parent();
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->parent(), &c.root->transform());
        EXPECT_EQ(parent->getChild(1), &c.bay->transform());
        EXPECT_EQ(c.tpsPlayerPos->transform().parent(), &c.car->transform());
    }
    EXPECT_EQ(info.nearestParkedCar(0), 0);
    // Getting in as the level controller does it: dynamic body, input on; then the on-screen throttle
    // drives, and the keyboard's axes (which press those buttons in play) do not overwrite it.
    SceneObject* car = info.parkedCars[0].car.get();
    const glm::vec3 before = car->transform().position();
    run(1.0);
    EXPECT_LT(glm::distance(car->transform().position(), before), 1e-3f) << "parked cars stay put";
    car->component<mb::RigidBody>()->isKinematic = false;
    car->component<mb::game::InputSystem>()->setEnabled(true);
    car->component<mb::game::InputSystem>()->AccelInput(1.0f);
    mb::Input::state().setAxis("Vertical", 0.0f);
    run(3.0);
    const glm::vec3 moved = car->transform().position() - before;
    EXPECT_GT(glm::length(glm::vec2(moved.x, moved.z)), 8.0f);
    EXPECT_GT(glm::dot(car->transform().up(), glm::vec3(0, 1, 0)), 0.95f) << "on its wheels";
    EXPECT_GT(car->component<mb::vehicle::CarController>()->car()->wheelsOnGround(), 2);
}

TEST_F(CityScene, MinimapShowsTheCityFromAboveWithAnIconForThePlayerAndEveryCar) {
    const mb::RenderFrame frame = engine.system<mb::RenderSystem>().gather();
    ASSERT_EQ(frame.overlays.size(), 1u);
    EXPECT_TRUE(frame.overlays[0].orthographic);
    EXPECT_NEAR(frame.overlays[0].camera.position.x, info.spawnPoints[0].x, 1e-3f);
    const auto icons = engine.findAll<mb::minimap::MinimapIcon>();
    EXPECT_EQ(icons.size(), 1 + info.trafficCars.size() + info.parkedCars.size());
    size_t still = 0;
    for (const mb::SceneryDistrict& d : frame.scenery->districts) still += d.items.size();
    EXPECT_GT(frame.items.size() + still, 1000u) << "streets, blocks, buildings, cars";
}

// What never moves (streets, blocks, buildings, furniture) is drawn from the still scenery, in a few
// districts of many items; what moves (cars, door leaves) is sent every frame.
TEST_F(CityScene, TheStillCityIsSceneryAndWhatMovesIsNot) {
    const mb::RenderFrame frame = engine.system<mb::RenderSystem>().gather();
    ASSERT_TRUE(frame.scenery);
    size_t still = 0;
    for (const mb::SceneryDistrict& d : frame.scenery->districts) still += d.items.size();
    EXPECT_GT(still, 2000u);
    EXPECT_LT(frame.scenery->districts.size(), still / 20) << "districts of many items each";
    for (const char* moving : {"TrafficCar_0", "DoorLeaf_0"}) {
        SceneObject* o = SceneObject::find(moving);
        ASSERT_NE(o, nullptr) << moving;
        for (const mb::MeshRenderer* r : o->componentsOf<mb::MeshRenderer>()) EXPECT_FALSE(r->isStatic) << moving;
    }
}

}  // namespace
