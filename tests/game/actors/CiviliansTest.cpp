// Civilians and their proximity switches around the real player character: walking to a point,
// stopped by the player's bump and walking on half a second after, and the switches measuring to the
// character on foot and to the car while the player drives.

#include "engine/anim/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/actors/AIDetector.h"
#include "game/actors/CivilianController.h"
#include "game/cast/Civilians.h"
#include "game/support/PlayerTestSupport.h"

#include <vector>

using mb::SceneObject;
using mb::game::AIDetector;
using mb::game::CivilianController;
using mb::game::GamePlayController;

namespace {

// Puts civilians and proximity switches into a world with the real player character. Tests create
// their objects inside `build`, advance time with `steps` or `seconds`, and then read positions,
// the walk flag and active states. The raw pointers kept by a test are set inside the `build`
// callback and used after it.
class Civilians : public mbtest::PlayerWorld {
  protected:
    // A civilian at `at` walking to a point 20 m further along +x (no route corners).
    CivilianController* civilian(glm::vec3 at, float speed = 1.5f) {
        // `trPlayer` is the point walked to, despite its name: a civilian at (0, 0, 10) heads for
        // (20, 0, 10). A `speed` of 0 pins it to the spot, which tests use when it must not wander
        // off.
        SceneObject* c = mb::game::buildCivilian(nullptr, at, {}, 0, 0);
        auto* walker = c->component<CivilianController>();
        walker->trPlayer->transform().setPosition(at + glm::vec3(20, 0, 0));
        walker->plSpeed = speed;
        return walker;
    }
    bool walking(CivilianController* c) { return c->sceneObject()->component<mb::Animator>()->getBool("Walk"); }
    glm::vec3 at(CivilianController* c) { return c->transform()->position(); }
};

TEST_F(Civilians, WalkTowardTheirPointTurningSmoothly) {
    CivilianController* c = nullptr;
    build([&] { c = civilian({0, 0, 10}); });
    c->transform()->setRotation(mb::euler(0, 180, 0));  // facing away from the point
    seconds(1.0);
    EXPECT_TRUE(walking(c));
    // This is the straight line from the start, which a curved path makes shorter than the
    // distance walked. One second at 1.5 m/s therefore gives at most 1.5.
    const float walked = glm::distance(at(c), glm::vec3(0, 0, 10));
    EXPECT_LE(walked, 1.5f + 1e-3f) << "1.5 m of path in a second, curving as it turns";
    EXPECT_GT(walked, 1.0f);
    seconds(10.0);
    // Eleven seconds at 1.5 m/s is at most 16.5 m, so the civilian is still short of its point 20
    // m away and has had no reason to stop.
    EXPECT_GT(at(c).x, 8.0f) << "turned round and walked toward the point";
    EXPECT_NEAR(c->dist, glm::distance(at(c), c->trPlayer->transform().position()), 0.05f);
}

TEST_F(Civilians, ACivilianWithNoSpeedTurnsOnTheSpot) {
    CivilianController* c = nullptr;
    build([&] { c = civilian({0, 0, 10}, 0.0f); });
    seconds(3.0);
    EXPECT_LT(glm::distance(at(c), glm::vec3(0, 0, 10)), 1e-4f);
    // A forward x of 0.95 means within about 18 degrees of the +x direction, where the point lies.
    EXPECT_GT(c->transform()->forward().x, 0.95f) << "facing its point";
}

TEST_F(Civilians, TheCharactersBumpStopsItAndItWalksOnHalfASecondAfter) {
    CivilianController* c = nullptr;
    // The civilian stands at z 0.7 and the character leans at z 0.2. Their radii add up to 0.58
    // over a gap of 0.5, so the capsules overlap by 0.08.
    build([&] { c = civilian({0, 0, 0.7f}); });
    // The character leans on the civilian (capsules 0.3 and 0.28 round, 0.5 apart) for a second.
    auto lean = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            // Put back before every step, since the physics would otherwise push the two apart and
            // end the bump early.
            moveTo(player.model, {0, 0, 0.2f});
            steps(1);
        }
    };
    lean(3);
    EXPECT_TRUE(c->stopNow);
    EXPECT_FALSE(walking(c));
    const glm::vec3 stoodAt = at(c);
    lean(50);
    EXPECT_TRUE(c->stopNow);
    EXPECT_LT(glm::distance(at(c), stoodAt), 1e-4f) << "stands while the bump lasts";

    // Ends the contact, and the half second counts from here: at 0.4 s the civilian must still
    // stand, at 0.6 s it must be walking.
    moveTo(player.model, {0, 0, -20});
    seconds(0.4);
    EXPECT_TRUE(c->stopNow) << "not yet";
    seconds(0.2);
    EXPECT_FALSE(c->stopNow);
    EXPECT_TRUE(walking(c));
    steps(5);
    EXPECT_GT(glm::distance(at(c), stoodAt), 0.05f);
}

// Car and crate have the same body and differ in name and tag, so a different outcome comes down
// to the tag.
TEST_F(Civilians, TheDrivenCarBumpsLikeTheCharacterAndOtherThingsDoNot) {
    CivilianController* c = nullptr;
    SceneObject* car = nullptr;
    SceneObject* crate = nullptr;
    auto body = [](const char* name, const char* tag) {
        SceneObject* o = SceneObject::create(name);
        o->tag = tag;
        o->transform().setPosition(kFarAway);
        // Without gravity the body stays at the height it is placed at, with no floor needed under
        // it.
        o->add<mb::RigidBody>([](mb::RigidBody& b) { b.useGravity = false; });
        o->add<mb::BoxCollider>([](mb::BoxCollider& b) { b.size = {1.9f, 1.3f, 4.3f}; });
        return o;
    };
    build([&] {
        c = civilian({30, 0, 30}, 0.0f);
        car = body("Car", "Player");
        crate = body("Crate", "Untagged");
    });
    // The box is 4.3 long and centred 1.2 past the civilian, so it reaches back 2.15, to z 29.05,
    // over the spot where the civilian stands.
    moveTo(crate, {30, 0.8f, 31.2f});
    steps(3);
    EXPECT_FALSE(c->stopNow) << "only the player stops a civilian";
    // The crate leaves before the car arrives, so the stop that follows can be put down to the car
    // alone.
    moveTo(crate, kFarAway);
    moveTo(car, {30, 0.8f, 31.2f});
    steps(3);
    EXPECT_TRUE(c->stopNow);
}

// ---------------------------------------------------------------- proximity switches

struct SwitchCase {
    const char* name;
    float distance;
    bool active;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of its raw bytes.
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
};
// Uses WithParamInterface because TestWithParam brings in `::testing::Test` a second time, next to
// the one the fixture already has.
class Switch : public Civilians, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switch, ShowsItsActorsExactlyWhileThePlayerIsNearer) {
    const SwitchCase c = GetParam();
    SceneObject* group = nullptr;
    build([&] {
        SceneObject* s = SceneObject::create("Switch");
        // The player is put at the origin, so the switch's x is the distance itself.
        s->transform().setPosition({c.distance, 0, 0});
        group = SceneObject::create("Group");
        s->add<AIDetector>([&](AIDetector& d) {
            d.AiObj = group;
            d.ActiveDistance = 25.0f;
        });
    });
    player.model->component<mb::RigidBody>()->isKinematic = true;  // stands exactly where it is put
    moveTo(player.model, {0, 0, 0});
    steps(2);
    EXPECT_EQ(group->activeSelf(), c.active);
}

// The limit itself is outside: 24.99 shows the actors, 25.0 hides them.
INSTANTIATE_TEST_SUITE_P(Distances, Switch,
                         ::testing::Values(SwitchCase{"Near", 10.0f, true}, SwitchCase{"JustInside", 24.99f, true},
                                           SwitchCase{"ExactlyAtTheDistance", 25.0f, false},
                                           SwitchCase{"Far", 40.0f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The switch stands at x 100 with a reach of 30. The car is moved in and out of that reach while
// driven, and the switch must change its target on getting in and on getting out.
TEST_F(Civilians, SwitchesMeasureToTheCarWhileThePlayerDrivesAndToTheCharacterAfter) {
    SceneObject* group = nullptr;
    SceneObject* car = nullptr;
    AIDetector* detector = nullptr;
    build([&] {
        SceneObject* s = SceneObject::create("Switch");
        s->transform().setPosition({100, 0, 0});
        group = SceneObject::create("Group");
        detector = s->add<AIDetector>([&](AIDetector& d) {
            d.AiObj = group;
            d.ActiveDistance = 30.0f;
        });
        car = SceneObject::create("Car");
        // At x 90 the car is well within reach, but it is not being driven, so it must not bring
        // the actors out.
        car->tag = "Drive";
        car->transform().setPosition({90, 0, 0});
    });
    steps(2);
    EXPECT_FALSE(group->activeSelf()) << "the character is 100 m away";
    // Getting in, as the level controller does it.
    car->tag = "Player";
    player.model->setActive(false);
    GamePlayController::driveMode = true;
    steps(1);
    // One step is enough for the switch to take the car as its target, 10 m away.
    EXPECT_EQ(detector->player.get(), car);
    EXPECT_TRUE(group->activeSelf());
    // 50 m from the switch, beyond its reach of 30; the next move, to x 95, brings it back to 5 m.
    car->transform().setPosition({50, 0, 0});
    steps(1);
    EXPECT_FALSE(group->activeSelf()) << "the actors come and go around the car";
    car->transform().setPosition({95, 0, 0});
    steps(1);
    EXPECT_TRUE(group->activeSelf());
    // Getting out far from the switch.
    car->tag = "Drive";
    player.model->setActive(true);
    GamePlayController::driveMode = false;
    steps(1);
    // The car is still 5 m from the switch, so the actors go because the character is measured
    // again.
    EXPECT_EQ(detector->player.get(), player.model);
    EXPECT_FALSE(group->activeSelf());

    // A disabled switch leaves its actors as they were.
    group->setActive(true);
    // The actors were just forced on with the character out of reach; a switch still running would
    // hide them again.
    detector->setEnabled(false);
    steps(2);
    EXPECT_TRUE(group->activeSelf());
}

// ---------------------------------------------------------------- the city's people

TEST_F(Civilians, TheCitysGroupsWalkTheirPavementsAndTheCarsCarryTheirOwnSwitch) {
    mb::game::CivilianInfo info;
    mb::game::CityLayout layout;
    // Two columns and one row, so blocks (0, 0) and (1, 0) are the whole city.
    layout.grid = {2, 1, 42.0f, 12.0f, {0, 0}};
    layout.sidewalkWidth = 3.0f;
    layout.kerbHeight = 0.15f;
    build([&] {
        mb::game::CityInfo city;
        city.root = SceneObject::create("City");
        mb::game::CityCar parked;
        // The car hangs under its own root, and the check on the last switch's name expects the
        // switch on that root, not on the car.
        parked.root = SceneObject::create("ParkedCar_0", &city.root->transform());
        parked.root->transform().setPosition({30, 0, 0});
        parked.car = SceneObject::create("Car", &parked.root->transform());
        city.parkedCars.push_back(parked);
        info = mb::game::buildCivilians(city, layout);
    });
    EXPECT_EQ(info.civilians, 2 * mb::game::kCiviliansPerBlock + 2);
    // One switch for each of the two blocks and one for the parked car, with the car's last.
    ASSERT_EQ(info.switches.size(), 3u);
    EXPECT_EQ(info.switches.back()->name, "ParkedCar_0") << "the car's grandparent switches its pair";
    // The player stands in the middle of block (0, 0): its group and the car's pair come out.
    const mb::game::CityRect block = layout.block(0, 0);
    player.model->component<mb::RigidBody>()->isKinematic = true;
    // The rectangle is two-dimensional: its y is the world's z.
    moveTo(player.model, {block.centre().x, 0, block.centre().y});
    steps(2);
    std::vector<SceneObject*> walkers;
    engine.forEachObject([&](SceneObject& o) {
        if (o.name == "Civilian" && o.isActiveInTree()) walkers.push_back(&o);
    });
    // An ASSERT, because with an empty list the loop below would check nothing and pass.
    ASSERT_EQ(walkers.size(), static_cast<size_t>(2 * mb::game::kCiviliansPerBlock + 2))
        << "both blocks are within the switching distance";
    seconds(20.0);
    for (SceneObject* w : walkers) {
        const glm::vec3 p = w->transform().position();
        EXPECT_NEAR(p.y, layout.kerbHeight, 1e-3f);
        // On a pavement: inside a block, not deeper in than the pavement's width (and a turn's swing).
        bool onPavement = false;
        for (int column = 0; column < 2; ++column) {
            const mb::game::CityRect r = layout.block(column, 0);
            // A negative shrink grows the rectangle. The allowed band runs from 0.5 m outside the
            // block's edge to 3.5 m inside it: 2 m in passes, 4 m in fails. Either block will do,
            // hence the `|=`.
            onPavement |= r.shrunk(-0.5f).contains({p.x, p.z}) && !r.shrunk(layout.sidewalkWidth + 0.5f).contains({p.x, p.z});
        }
        EXPECT_TRUE(onPavement) << w->name << " at " << p.x << ", " << p.z;
    }
}

}  // namespace
