// Physics through the object model: colliders, rigid bodies, ray casts, spring joints and contact
// events as game components see them, on the engine's fixed step.

#include "engine/Engine.h"
#include "engine/core/Layers.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/SpringJoint.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mb {
namespace {

// Builds small scenes of physics components, steps an Engine through them and checks where objects
// end up, what rays hit and which contact hooks fire. Scene3D makes the ground and has helpers
// that add objects, colliders, bodies and ContactLog components; a test then calls run, which
// advances in steps of 0.02 s. The hooks append lines to one shared journal, which SetUp empties
// and count and alternates read back. Parameterised fixtures extend Scene3D and take their cases
// from tables. A transform moved between steps needs a step or Physics::syncTransforms before a
// ray meets its collider at the new place.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One function-local static list for all ContactLogs, so lines from different objects stand in the
// order their hooks ran. It outlives a test, which is why Scene3D::SetUp must clear it; otherwise
// lines of an earlier test would be counted.
std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

// Compares whole lines, so label, hook and object name must match exactly. A misspelt line also
// gives 0, so a check for 0 is worth only as much as its spelling.
int count(const std::string& line) {
    return static_cast<int>(std::count(journal().begin(), journal().end(), line));
}

// Writes "<label> <hook> <other object>" for every contact hook; may react to an enter.
class ContactLog : public Component {
    MB_COMPONENT(ContactLog)

  public:
    // Opens each journal line. Tests use lower-case labels, so "crate CollisionEnter Ground" shows
    // at a glance who heard it and who was met.
    std::string label;
    // Empty unless a test sets it; onTriggerBegin tests it first because calling an empty
    // std::function throws.
    std::function<void(Collider&)> onTriggerEnter;
    // Stays zero until a collision begins, so a check such as y > 0.9 also fails when there was no
    // contact at all.
    glm::vec3 lastNormal{0.0f};

    // This hook and onFrame write a line each time they run; they are the neighbours between which
    // the order test looks for the contact line.
    void onPhysicsStep() override { journal().push_back(label + " onPhysicsStep"); }
    void onFrame() override { journal().push_back(label + " Update"); }
    void onTriggerBegin(Collider& other) override {
        journal().push_back(label + " TriggerEnter " + other.name());
        // Runs after the line is written. If the handler switches the other collider off, the exit
        // this causes is then journaled behind its enter, the order that alternates demands.
        if (onTriggerEnter) onTriggerEnter(other);
    }
    void onTriggerEnd(Collider& other) override {
        journal().push_back(label + " TriggerExit " + other.name());
    }
    void onCollisionBegin(Collision& c) override {
        lastNormal = c.normal;
        journal().push_back(label + " CollisionEnter " + c.sceneObject()->name);
    }
    void onCollisionEnd(Collision& c) override {
        journal().push_back(label + " CollisionExit " + c.sceneObject()->name);
    }
};

MB_METHODS(ContactLog, Component) {}

class Scene3D : public ::testing::Test {
  protected:
    // gtest makes a new fixture object for each test, so each test has an engine of its own.
    Engine engine;
    SceneObject* ground = nullptr;

    void SetUp() override {
        journal().clear();
        // Centred half its height below zero, the ground has its top face at y = 0. A unit crate
        // at rest on it therefore has its centre at 0.5, the number many checks use.
        ground = box("Ground", {0, -0.5f, 0}, {100, 1, 100});
    }

    // The position is a world position even under a parent: a chassis placed at y = 3.5 under a
    // car at y = 3 sits 0.5 above the car's origin.
    SceneObject* object(const std::string& name, glm::vec3 at, Transform* parent = nullptr) {
        SceneObject* o = SceneObject::create(name, parent);
        o->transform().setPosition(at);
        return o;
    }
    // size is the full edge length, so {1, 1, 1} reaches 0.5 from the centre. No rigid body is
    // added: the collider is static unless body() is called for this object or for a parent.
    SceneObject* box(const std::string& name, glm::vec3 at, glm::vec3 size, bool trigger = false,
                    Transform* parent = nullptr) {
        SceneObject* o = object(name, at, parent);
        o->add<BoxCollider>([&](BoxCollider& c) {
            c.size = size;
            c.isTrigger = trigger;
        });
        return o;
    }
    // Only gravity is chosen here; mass and the other fields keep their defaults, and tests change
    // them through the returned pointer.
    static RigidBody* body(SceneObject* o, bool gravity = true) {
        return o->add<RigidBody>([&](RigidBody& r) { r.useGravity = gravity; });
    }
    static ContactLog* log(SceneObject* o, const std::string& label) {
        return o->add<ContactLog>([&](ContactLog& c) { c.label = label; });
    }
    // Rounds to whole steps: 0.1 s gives 5 and 0.02 s gives 1. A plain cast would drop a step when
    // the float quotient comes out just under a whole number.
    void run(float seconds) { engine.step(0.02, static_cast<int>(std::lround(seconds / 0.02f))); }
};

TEST_F(Scene3D, FallingBodyLandsOnTheGroundRestsAndBothSidesHearOneEnter) {
    SceneObject* crate = box("Crate", {0, 5, 0}, {1, 1, 1});
    RigidBody* rb = body(crate);
    ContactLog* crateLog = log(crate, "crate");
    log(ground, "ground");
    // The centre falls 4.5 m, from 5 to 0.5, which takes about 0.96 s at 9.81 m/s2. The remaining
    // two seconds let the crate settle before its speed is checked.
    run(3.0f);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f) << "the transform follows the body";
    EXPECT_LT(glm::length(rb->velocity), 0.05f);
    EXPECT_EQ(count("crate CollisionEnter Ground"), 1);
    EXPECT_EQ(count("ground CollisionEnter Crate"), 1);
    // No exit means that the resting contact is held as one contact and does not flicker from step
    // to step.
    EXPECT_EQ(count("crate CollisionExit Ground"), 0);
    EXPECT_GT(crateLog->lastNormal.y, 0.9f) << "the normal points from the ground to the crate";
}

TEST_F(Scene3D, ContactEventsComeInTheFixedStepAfterFixedUpdateAndBeforeUpdate) {
    // The underside starts 2 cm above the ground. Falling that far takes about 0.064 s, so the
    // contact begins inside the five steps of run(0.1f), with frames before and after it.
    SceneObject* crate = box("Crate", {0, 0.52f, 0}, {1, 1, 1});
    body(crate);
    // Only the crate logs here, so no other object's lines can come between its hooks.
    log(crate, "crate");
    run(0.1f);
    auto enter = std::find(journal().begin(), journal().end(), "crate CollisionEnter Ground");
    ASSERT_NE(enter, journal().end());
    // The lines before and after the match are read next; stepping back from begin() or reading at
    // end() would be undefined, hence these assertions first.
    ASSERT_NE(enter, journal().begin());
    EXPECT_EQ(*(enter - 1), "crate onPhysicsStep");
    ASSERT_NE(enter + 1, journal().end());
    EXPECT_EQ(*(enter + 1), "crate Update");
}

TEST_F(Scene3D, KinematicBodyFollowsOnlyItsTransformAndCarriesWhatLiesOnIt) {
    SceneObject* lift = box("Lift", {0, 2, 0}, {2, 0.5f, 2});
    RigidBody* liftBody = body(lift);
    // Set before the first step, so the lift has had no chance to fall.
    liftBody->isKinematic = true;
    SceneObject* crate = box("Crate", {0, 4, 0}, {1, 1, 1});
    body(crate);
    run(2.0f);
    // An exact comparison: the step must not write even a rounding error back into the transform
    // of a kinematic body.
    EXPECT_EQ(lift->transform().position(), glm::vec3(0, 2, 0));
    // The lift is 0.5 thick, so its top is at 2.25, and half the crate's height puts the crate's
    // centre at 2.75.
    EXPECT_NEAR(crate->transform().position().y, 2.75f, 0.03f);
    liftBody->addForce({0, 100, 0}, ForceMode::Impulse);
    liftBody->velocity = {0, 3, 0};
    run(0.5f);
    EXPECT_EQ(lift->transform().position(), glm::vec3(0, 2, 0)) << "no force, velocity or contact moves it";
    // Fifty steps of 2 cm take the lift from 2 to 3 and the crate from 2.75 to 3.75. The height is
    // computed from i and not added up, so rounding errors do not pile up.
    for (int i = 1; i <= 50; ++i) {
        lift->transform().setPosition({0, 2 + 0.02f * i, 0});
        engine.step(0.02);
    }
    EXPECT_NEAR(crate->transform().position().y, 3.75f, 0.05f) << "raised one metre with the lift";
    liftBody->isKinematic = false;
    run(1.5f);
    // Lying on the ground, the lift has its centre at half its thickness of 0.5.
    EXPECT_NEAR(lift->transform().position().y, 0.25f, 0.03f) << "made dynamic, it falls";
}

// A mover crosses a trigger volume. The mover's collider sits on the rigid body's object or on a
// child of it; both objects' components hear the contact.
struct CrossCase {
    const char* name;
    bool colliderOnChild;
};

// Scene3D's SetUp runs here too, so there is a ground, but the crossing at y = 3 stays clear of
// it.
class TriggerCrossing : public Scene3D, public ::testing::WithParamInterface<CrossCase> {};

TEST_P(TriggerCrossing, GivesOneEnterAndOneExitToBothSides) {
    SceneObject* gate = box("Gate", {0, 3, 0}, {2, 2, 2}, true);
    log(gate, "gate");
    SceneObject* mover = object("Mover", {-6, 3, 0});
    // Without gravity the mover keeps its height and flies straight through the gate.
    RigidBody* rb = body(mover, false);
    SceneObject* shell = mover;
    // The child is placed at the same world position as its parent, so both cases send the same
    // sphere along the same path.
    if (GetParam().colliderOnChild) shell = object("Shell", {-6, 3, 0}, &mover->transform());
    shell->add<SphereCollider>();
    log(mover, "mover");
    // In the first case shell is the mover itself, which already has its log.
    if (shell != mover) log(shell, "shell");
    rb->velocity = {5, 0, 0};
    // At 5 m/s, 2.4 s cover 12 m, from x = -6 to about 6. The gate spans -1 to 1, so the sphere of
    // radius 0.5 enters near -1.5 and has left by about 1.5.
    run(2.4f);
    EXPECT_GT(mover->transform().position().x, 5.0f);
    // The gate is told the object that holds the collider, not the one with the rigid body:
    // "Shell" in the child case, "Mover" otherwise.
    const std::string other = shell->name;
    EXPECT_EQ(count("gate TriggerEnter " + other), 1);
    EXPECT_EQ(count("gate TriggerExit " + other), 1);
    EXPECT_EQ(count("mover TriggerEnter Gate"), 1);
    EXPECT_EQ(count("mover TriggerExit Gate"), 1);
    if (shell != mover) {
        EXPECT_EQ(count("shell TriggerEnter Gate"), 1);
        EXPECT_EQ(count("shell TriggerExit Gate"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerCrossing,
                         ::testing::Values(CrossCase{"ColliderOnTheBody", false},
                                           CrossCase{"ColliderOnAChild", true}),
                         [](const ::testing::TestParamInfo<CrossCase>& p) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // and each must be unique within the suite.
                             return std::string(p.param.name);
                         });

TEST_F(Scene3D, CollidersOnChildrenShapeTheirRigidBody) {
    // A car: the rigid body on the root, a turned chassis box and a side entry trigger below it.
    SceneObject* car = object("Car", {0, 3, 0});
    body(car);
    log(car, "car");
    // The chassis' centre is 0.5 above the car's origin and the box is 1 high, so its underside is
    // level with that origin. Standing on the ground, the car therefore has y = 0.
    SceneObject* chassis = box("Chassis", {0, 3.5f, 0}, {2, 1, 4}, false, &car->transform());
    // A quarter turn swaps the 2 and the 4, so the chassis reaches 2 m to either side along x.
    chassis->transform().setLocalRotation(euler(0, 90, 0));
    // Spans x from 2.5 to 3.5, beside the chassis that ends at 2. Once the car has landed it
    // covers y from 0 to 1 and so holds the curb, which is 0.5 high.
    box("Entry", {3, 3.5f, 0}, {1, 1, 1}, true, &car->transform());
    box("Curb", {3, 0.25f, 0}, {1, 0.5f, 1});
    run(3.0f);
    EXPECT_NEAR(car->transform().position().y, 0.0f, 0.03f) << "it stands on its chassis";
    EXPECT_NEAR(glm::angle(car->transform().rotation()), 0.0f, 0.02f);
    EXPECT_EQ(count("car CollisionEnter Ground"), 1) << "the chassis' contact, heard on the body's object";
    EXPECT_EQ(count("car TriggerEnter Curb"), 1) << "the entry trigger rides along";
    RaycastHit hit;
    // x = 1.5 is inside the turned chassis but outside the 1 m it would reach unturned, so a hit
    // here proves that the child's rotation went into the body's shape. Its top is at y = 1, hence
    // the distance of 5 - 1 = 4.
    ASSERT_TRUE(Physics::raycast({1.5f, 5, 0}, {0, -1, 0}, hit)) << "the chassis is 4 long across x";
    EXPECT_EQ(hit.collider->sceneObject(), chassis);
    EXPECT_EQ(hit.transform(), &car->transform());
    EXPECT_NEAR(hit.distance, 4.0f, 0.05f);
}

TEST_F(Scene3D, MovingATransformMovesItsColliderAtTheNextStep) {
    SceneObject* crate = box("Crate", {3, 0.5f, 0}, {1, 1, 1});
    body(crate);
    log(crate, "crate");
    SceneObject* zone = box("Zone", {-20, 1, 0}, {2, 2, 2}, true);
    run(2.5f);  // the crate sleeps
    // The crate is asleep and the zone has no body, so the enter comes only if the zone's move
    // makes the world look at the sleeping crate again.
    zone->transform().setPosition({3, 1, 0});
    run(0.04f);
    EXPECT_EQ(count("crate TriggerEnter Zone"), 1);

    // A plain wall moved between steps is where the ray looks once synced.
    SceneObject* wall = box("Wall", {0, 1, 30}, {4, 2, 1});
    // Moved before any step, the wall is still where its collider was added: the ray meets 30 -
    // 0.5 = 29.5. After the sync the near face is at 10 - 0.5 = 9.5.
    wall->transform().setPosition({0, 1, 10});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 29.5f, 1e-3f) << "the world still has it where it was made";
    Physics::syncTransforms();
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

TEST_F(Scene3D, StillCollidersAreLeftAloneWhileSetValuesAndLayersReachTheWorld) {
    SceneObject* wall = box("Wall", {0, 1, 10}, {4, 2, 1});
    // Twenty bystanders for the counter: if one change led to a pass over every collider, they
    // would show up in collidersSynced.
    for (int i = 0; i < 20; ++i) box("Still", {40.0f + 3.0f * static_cast<float>(i), 1, 0}, {1, 2, 1});
    run(0.1f);
    PhysicsSystem& physics = PhysicsSystem::get();
    // The counter covers the latest step and not the whole run, so it reads 0 although all these
    // colliders were added a few steps ago.
    EXPECT_EQ(physics.collidersSynced(), 0u) << "nothing moved or changed";
    RaycastHit hit;
    auto* collider = wall->component<BoxCollider>();

    // The box now reaches 5.5 m either way from z = 10, which moves its near face from 9.5 to 4.5.
    collider->size = {4, 2, 11};
    run(0.02f);
    EXPECT_EQ(physics.collidersSynced(), 1u);
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f) << "the new size";

    collider->isTrigger = true;
    run(0.02f);
    EXPECT_FALSE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 30)) << "a trigger now";

    collider->isTrigger = false;
    // index gives the layer's number, which an object stores; mask gives the bits by which a ray
    // filters. Inverting the mask allows every layer except the named one.
    wall->layer = Layers::index("Wall");
    run(0.02f);
    EXPECT_FALSE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 30, ~Layers::mask({"Wall"}))) << "on its new layer";
    EXPECT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 30));
    run(0.1f);
    EXPECT_EQ(physics.collidersSynced(), 0u);
}

// A new parent takes the colliders under an object along: they move with it from then on, and
// under a rigid body they become parts of its shape (and leave it again with the next parent).
TEST_F(Scene3D, ReparentedCollidersMoveWithTheirNewParentAndJoinItsRigidBody) {
    SceneObject* crane = object("Crane", {0, 1, 20});  // no collider of its own
    SceneObject* frame = object("Frame", {0, 1, 10});
    SceneObject* sign = box("Sign", {0, 1, 10}, {2, 2, 1}, false, &frame->transform());
    SceneObject* car = object("Car", {5, 3, 0});
    body(car);
    log(car, "car");
    box("Chassis", {5, 3, 0}, {2, 1, 2}, false, &car->transform());
    SceneObject* plank = box("Plank", {9, 3, 0}, {2, 0.2f, 2});
    run(0.1f);
    RaycastHit hit;

    // The frame keeps its world position, 10 m short of the crane. When the crane goes from z = 20
    // to 30 the frame comes to 20, and the sign's near face to 19.5.
    frame->transform().setParent(&crane->transform());
    crane->transform().setPosition({0, 1, 30});
    run(0.02f);
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 75));
    EXPECT_EQ(hit.collider->sceneObject(), sign);
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3f) << "the sign moved 10 m with the crane";

    plank->transform().setParent(&car->transform());
    run(3.0f);
    ASSERT_TRUE(Physics::raycast({9, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject(), plank);
    EXPECT_EQ(hit.rigidbody(), car->component<RigidBody>()) << "the plank is a part of the car";
    // Left in the air, the plank would have its top at 3.1, a distance of 1.9. More than 4 means
    // that it is now below y = 1.
    EXPECT_GT(hit.distance, 4.0f) << "and fell with it";

    // With neither a parent nor a body of its own the plank becomes a static collider again. The
    // car is then sent 20 m along z, so a plank that still belonged to it would be gone from x =
    // 9, z = 0.
    plank->transform().setParent(nullptr);
    car->transform().setPosition({5, 0.5f, 20});
    run(0.5f);
    ASSERT_TRUE(Physics::raycast({9, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject(), plank) << "the plank stays where it was left";
    EXPECT_EQ(hit.rigidbody(), nullptr);
    ASSERT_TRUE(Physics::raycast({5, 5, 20}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject()->name, "Chassis") << "the car went on without it";
}

// A layer is no move: a still collider (or a part of a resting rigid body) given another layer is
// the one collider synced, and rays filter it by the new layer.
TEST_F(Scene3D, ALayerChangeReachesTheWorldWithoutMovingAnything) {
    // The chassis, 1 high and centred at 0.5, stands on the ground from the start, so the car has
    // nowhere to fall and can go to sleep.
    SceneObject* car = object("Car", {0, 0.5f, 0});
    body(car);
    SceneObject* chassis = box("Chassis", {0, 0.5f, 0}, {2, 1, 2}, false, &car->transform());
    SceneObject* wall = box("Wall", {0, 1, 10}, {4, 2, 1});
    run(4.0f);
    PhysicsSystem& physics = PhysicsSystem::get();
    // The later counts of exactly 1 mean something only if this starting point is 0, so the test
    // stops here otherwise.
    ASSERT_EQ(physics.collidersSynced(), 0u) << "the car sleeps";
    const int layer = Layers::index("Wall");
    RaycastHit hit;
    // One static collider and one part of a rigid body, so that a layer change is tried on both
    // kinds.
    for (SceneObject* o : {wall, chassis}) {
        // An unchanged revision shows that the world learned of the layer by itself and not
        // through a transform marked as moved.
        const uint64_t revision = o->transform().worldRevision();
        o->layer = layer;
        EXPECT_EQ(o->transform().worldRevision(), revision) << o->name;
        run(0.02f);
        EXPECT_EQ(physics.collidersSynced(), 1u) << o->name;
    }
    EXPECT_FALSE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 30, ~Layers::mask({"Wall"})));
    ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, hit, 30, ~Layers::mask({"Wall"})));
    EXPECT_EQ(hit.collider->sceneObject(), ground) << "the chassis on its new layer is passed";
    ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, hit, 30, Layers::mask({"Wall"})));
    EXPECT_EQ(hit.collider->sceneObject(), chassis);
}

TEST_F(Scene3D, RaycastFindsTheNearestColliderAndReportsItsObject) {
    const int wall = Layers::index("Wall");
    // The mask checks below need a real layer number, so a name without one ends the test here.
    ASSERT_GE(wall, 0);
    SceneObject* near = box("Near", {0, 1, 5}, {2, 2, 1});
    near->layer = wall;
    SceneObject* car = object("Car", {0, 1, 10});
    body(car)->isKinematic = true;
    box("CarBody", {0, 1, 10}, {2, 2, 1}, false, &car->transform());
    // Its front face at z = 1.5 is nearer than Near's at 4.5, so each hit on Near or CarBody also
    // shows that the trigger was passed over.
    box("Pickup", {0, 1, 2}, {1, 1, 1}, true);
    run(0.02f);

    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 75));
    EXPECT_EQ(hit.collider->sceneObject(), near) << "the nearest, and triggers are not hit";
    EXPECT_EQ(hit.sceneObject(), near);
    EXPECT_EQ(hit.sceneObject()->layer, wall);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit, 75, ~Layers::mask({"Wall"})));
    EXPECT_EQ(hit.collider->sceneObject()->name, "CarBody");
    EXPECT_EQ(hit.transform(), &car->transform()) << "a hit reports the rigid body's transform";
    EXPECT_EQ(hit.rigidbody(), car->component<RigidBody>());

    EXPECT_FALSE(Physics::raycast({0, 1, 0}, {0, 0, 1}, 4.0f)) << "too short";
    // Near spans z from 4.5 to 5.5, so this ray starts inside it. A collider that holds the ray's
    // origin is skipped, and the next one is reported.
    ASSERT_TRUE(Physics::raycast({0, 1, 5.2f}, {0, 0, 1}, hit)) << "starts inside Near";
    EXPECT_EQ(hit.collider->sceneObject()->name, "CarBody");

    // Comes last because the checks above rely on triggers being ignored.
    Physics::setQueriesHitTriggers(true);
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->sceneObject()->name, "Pickup");
}

TEST_F(Scene3D, ScaledObjectScalesItsColliders) {
    SceneObject* big = box("Big", {0, 5, 0}, {1, 1, 1});
    // Four times the height of 1 puts the top at 5 + 2 = 7, and the ray from y = 20 travels 13.
    big->transform().setLocalScale({2, 4, 2});
    SceneObject* ball = object("Ball", {10, 5, 0});
    ball->add<SphereCollider>([](SphereCollider& s) { s.radius = 0.5f; });
    // The largest factor, 3, turns the radius of 0.5 into 1.5. The top is then at 6.5, though x
    // and z are not scaled, and the ray travels 13.5.
    ball->transform().setLocalScale({1, 3, 1});
    run(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 13.0f, 1e-3f);
    ASSERT_TRUE(Physics::raycast({10, 20, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 13.5f, 1e-2f) << "a sphere takes the largest axis";
    big->transform().setLocalScale({2, 2, 2});
    run(0.02f);
    ASSERT_TRUE(Physics::raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 14.0f, 1e-3f) << "a new scale reshapes the collider";
}

TEST_F(Scene3D, RopeOnASpringJointPullsTheBodyIntoItsBand) {
    // As the rope does: gravity off, joint added, fields set right after.
    SceneObject* player = object("Player", {0, 2, 0});
    player->add<CapsuleCollider>();
    RigidBody* rb = body(player);
    run(0.5f);
    const glm::vec3 grapple{0, 12, 10};
    rb->useGravity = false;
    auto* joint = player->add<SpringJoint>();
    joint->autoConfigureConnectedAnchor = false;
    joint->connectedAnchor = grapple;
    // Measured after the half second of falling, so the band suits the place where the player is
    // now. The player starts at the full d, beyond the maximum of 0.8 d, and is pulled from the
    // first step.
    const float d = glm::length(player->transform().position() - grapple);
    joint->maxDistance = 0.8f * d;
    joint->minDistance = 0.25f * d;
    joint->spring = 4.5f;
    joint->damper = 2.0f;
    run(15.0f);
    float lo = 1e9f, hi = 0.0f;
    // Watches 100 steps, two seconds, because a single sample could miss a swing out of the band.
    for (int i = 0; i < 100; ++i) {
        engine.step(0.02);
        float now = glm::length(player->transform().position() - grapple);
        lo = std::min(lo, now);
        hi = std::max(hi, now);
    }
    EXPECT_GE(lo, 0.25f * d - 0.1f);
    EXPECT_LE(hi, 0.8f * d + 0.1f);
}

TEST_F(Scene3D, SpringJointConnectsTwoBodiesAndCanAnchorItselfAutomatically) {
    SceneObject* a = object("A", {-3, 10, 0});
    a->add<SphereCollider>();
    RigidBody* ra = body(a, false);
    SceneObject* b = object("B", {3, 10, 0});
    b->add<SphereCollider>();
    RigidBody* rbody = body(b, false);
    // The fields are filled in while the component is being added, unlike in the rope test, which
    // sets them afterwards.
    auto* joint = a->add<SpringJoint>([&](SpringJoint& j) {
        j.connectedBody = rbody;
        j.autoConfigureConnectedAnchor = true;
        j.maxDistance = 1.0f;
        j.spring = 50.0f;
        j.damper = 5.0f;
    });
    // Pull the bodies apart: the auto anchor sits where A's anchor was (6 m from B's center), so
    // the rope holds them 6 +- 1 m apart.
    ra->velocity = {-2, 0, 0};
    rbody->velocity = {2, 0, 0};
    run(6.0f);
    // The anchor is kept in B's own space: A's anchor at x = -3 seen from B at x = 3 is -6.
    EXPECT_NEAR(joint->connectedAnchor.x, -6.0f, 1e-3f);
    float gap = glm::length(a->transform().position() - b->transform().position());
    EXPECT_GT(gap, 4.8f);
    EXPECT_LT(gap, 7.2f);
}

// Something takes a collider out of the world while it sits in a trigger. The visitor is a rigid
// body whose collider, "Skin", is on a child; both the zone and the visitor log what they hear.
struct LeaveCase {
    const char* name;
    std::function<void(SceneObject* visitor, SceneObject* zone)> leave;
    int zoneExits, visitorExits;  // -1: that side is being destroyed, whatever it hears
    bool atOnce;                  // the exits come during the call, not at the end of the frame
    std::function<void(SceneObject* visitor, SceneObject* zone)> undo;  // null: gone for good
};

// Takes the visitor's first child, so the skin must stay child 0. It has to find the collider
// while that is disabled too, since the undo of ColliderDisabled goes through here.
BoxCollider* skinOf(SceneObject* visitor) {
    return visitor->transform().getChild(0)->sceneObject()->component<BoxCollider>();
}

class LeavingMidContact : public Scene3D, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingMidContact, EndsTheContactOnceWhileTheLeaverStillExists) {
    const LeaveCase& c = GetParam();
    SceneObject* zone = box("Zone", {0, 1, 0}, {4, 2, 4}, true);
    log(zone, "zone");
    SceneObject* visitor = object("Visitor", {0, 0.5f, 0});
    body(visitor, false);  // weightless, so that it stays put while its skin is off
    box("Skin", {0, 0.5f, 0}, {1, 1, 1}, false, &visitor->transform());
    log(visitor, "visitor");
    run(0.1f);
    // Both sides must have heard the enter first; without that the exit counts below would say
    // nothing.
    ASSERT_EQ(count("zone TriggerEnter Skin"), 1);
    ASSERT_EQ(count("visitor TriggerEnter Zone"), 1);

    c.leave(visitor, zone);
    // Read before any step is run. No row with atOnce set has a -1, so the counts can be compared
    // directly.
    if (c.atOnce) {
        EXPECT_EQ(count("zone TriggerExit Skin"), c.zoneExits) << "during the call";
        EXPECT_EQ(count("visitor TriggerExit Zone"), c.visitorExits) << "during the call";
    }
    run(0.5f);  // the end of the first frame destroys what was to be destroyed
    if (c.zoneExits >= 0) {
        EXPECT_EQ(count("zone TriggerExit Skin"), c.zoneExits);
    }
    if (c.visitorExits >= 0) {
        EXPECT_EQ(count("visitor TriggerExit Zone"), c.visitorExits);
    }
    // Also binds the -1 rows: a side being destroyed may or may not hear the exit, but it must not
    // hear it twice.
    EXPECT_LE(count("zone TriggerExit Skin"), 1);
    EXPECT_LE(count("visitor TriggerExit Zone"), 1);
    if (c.undo) {
        c.undo(visitor, zone);
        run(0.1f);
        EXPECT_EQ(count("zone TriggerEnter Skin"), 2) << "back in the world: a fresh enter";
        EXPECT_EQ(count("visitor TriggerEnter Zone"), 2);
    }
}

// Each row gives zone exits, visitor exits and atOnce. A disabled collider leaves both logs
// active, so both hear the exit. Deactivating an object silences its own log, which gives that
// side 0. Destroyed things go at the end of the frame, so atOnce is false for them, and there is
// no undo.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeavingMidContact,
    ::testing::Values(
        LeaveCase{"ColliderDisabled", [](SceneObject* v, SceneObject*) { skinOf(v)->setEnabled(false); }, 1, 1,
                  true, [](SceneObject* v, SceneObject*) { skinOf(v)->setEnabled(true); }},
        LeaveCase{"VisitorDeactivated", [](SceneObject* v, SceneObject*) { v->setActive(false); }, 1, 0, true,
                  [](SceneObject* v, SceneObject*) { v->setActive(true); }},
        LeaveCase{"ZoneDeactivated", [](SceneObject*, SceneObject* z) { z->setActive(false); }, 0, 1, true,
                  [](SceneObject*, SceneObject* z) { z->setActive(true); }},
        LeaveCase{"VisitorDestroyed", [](SceneObject* v, SceneObject*) { Object::destroy(v); }, 1, -1, false,
                  nullptr},
        LeaveCase{"ZoneDestroyed", [](SceneObject*, SceneObject* z) { Object::destroy(z); }, -1, 1, false,
                  nullptr},
        LeaveCase{"ColliderComponentDestroyed",
                  [](SceneObject* v, SceneObject*) { Object::destroy(skinOf(v)); }, 1, 1, false, nullptr},
        // Without its rigid body the skin is a static collider, and two of those never meet.
        LeaveCase{"RigidBodyRemoved",
                  [](SceneObject* v, SceneObject*) { Object::destroy(v->component<RigidBody>()); }, 1, 1,
                  false, nullptr}),
    [](const ::testing::TestParamInfo<LeaveCase>& p) { return std::string(p.param.name); });

// True when `label`'s record of `other` alternates enter, exit, enter, ... from an enter.
bool alternates(const std::string& label, const std::string& other) {
    // Starting outside makes an exit without an enter fail; a second enter with no exit between
    // fails as well.
    bool inside = false;
    for (const auto& line : journal()) {
        if (line == label + " TriggerEnter " + other) {
            if (inside) return false;
            inside = true;
        } else if (line == label + " TriggerExit " + other) {
            if (!inside) return false;
            inside = false;
        }
    }
    // A contact still open at the end fails too. A journal without any matching line passes, which
    // is why the test also counts the first zone's enter and exit.
    return !inside;
}

// The visitor enters two zones in one step; the first zone's handler switches the visitor's
// collider off at once (as a door that opens on contact might). Made in both orders, so that the
// second zone's enter goes out before or after the first one's.
class BrokenDuringEnter : public Scene3D, public ::testing::WithParamInterface<bool> {};

TEST_P(BrokenDuringEnter, LeavesNoHalfContacts) {
    SceneObject* first = nullptr;
    SceneObject* second = nullptr;
    auto makeFirst = [&] { first = box("First", {0, 1, 0}, {4, 2, 4}, true); };
    // First covers z from -2 to 2 and Second from -1.5 to 2.5, so the visitor, from -0.5 to 0.5,
    // is inside both at the first step.
    auto makeSecond = [&] { second = box("Second", {0, 1, 0.5f}, {4, 2, 4}, true); };
    if (GetParam()) {
        makeSecond();
        makeFirst();
    } else {
        makeFirst();
        makeSecond();
    }
    log(second, "second");
    // Switches the visitor's collider off from within the hook, while the other zone's enter may
    // still be waiting to go out.
    log(first, "first")->onTriggerEnter = [](Collider& other) { other.setEnabled(false); };
    SceneObject* visitor = box("Visitor", {0, 0.5f, 0}, {1, 1, 1});
    body(visitor);
    log(visitor, "visitor");
    run(0.3f);
    EXPECT_EQ(count("first TriggerEnter Visitor"), 1);
    EXPECT_EQ(count("first TriggerExit Visitor"), 1) << "whoever heard the enter hears the exit";
    EXPECT_TRUE(alternates("first", "Visitor"));
    EXPECT_TRUE(alternates("visitor", "First"));
    EXPECT_TRUE(alternates("second", "Visitor"));
    EXPECT_TRUE(alternates("visitor", "Second"));
    // The second zone may hear nothing at all or one enter with its exit, depending on the order;
    // either is a whole record.
    EXPECT_LE(count("second TriggerEnter Visitor"), 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, BrokenDuringEnter, ::testing::Bool());

TEST_F(Scene3D, RigidBodyFieldsAndForcesTakeEffect) {
    SceneObject* crate = box("Crate", {0, 10, 0}, {1, 1, 1});
    RigidBody* rb = body(crate, false);
    rb->mass = 2.0f;
    run(0.02f);
    rb->addForce({4, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity.x, 2.0f, 1e-4f) << "an impulse shows at once, divided by the mass";
    rb->velocity = {0, 0, 0};
    rb->addForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb->velocity.x, 0.0f, 1e-5f) << "the written velocity went in before the force";
    EXPECT_NEAR(rb->velocity.z, 3.0f, 1e-4f);
    // At 3 m/s the crate covers 3 m in the second. The tolerance of 0.07 leaves room for one step
    // more or less, 0.06 m.
    run(1.0f);
    EXPECT_NEAR(crate->transform().position().z, 3.0f, 0.07f);
    EXPECT_NEAR(crate->transform().position().y, 10.0f, 1e-3f) << "no gravity";
    rb->useGravity = true;
    rb->constraints = AxisLocks::FreezeRotation | AxisLocks::FreezePositionZ;
    // The spin and the push come right after the constraints are set, before another step, so
    // locks that took effect late would show. Unlocked, 10 m/s would carry the crate some 20 m in
    // the two seconds.
    rb->addTorque({0, 50, 0}, ForceMode::Impulse);
    rb->addForce({0, 0, 10}, ForceMode::VelocityChange);
    run(2.0f);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f) << "gravity back on";
    EXPECT_NEAR(glm::angle(crate->transform().rotation()), 0.0f, 1e-3f) << "rotation frozen";
    float z = crate->transform().position().z;
    EXPECT_GT(z, 2.0f);
    EXPECT_LT(z, 4.0f) << "z frozen";

    // Placing a dynamic body by its transform moves it there.
    crate->transform().setPosition({20, 5, 0});
    run(0.02f);
    EXPECT_NEAR(crate->transform().position().x, 20.0f, 1e-3f);
}

TEST_F(Scene3D, ColliderWithoutItsRigidBodyStaysWhereItIs) {
    SceneObject* crate = box("Crate", {0, 5, 0}, {1, 1, 1});
    RigidBody* rb = body(crate);
    run(0.3f);
    // The removal is deferred, so one more frame runs before the height is read. What remains is a
    // static box, hanging wherever the fall had brought it.
    Object::destroy(rb);
    engine.step(0.02);  // gone at the end of this frame
    float y = crate->transform().position().y;
    ASSERT_LT(y, 5.0f);
    run(1.0f);
    EXPECT_NEAR(crate->transform().position().y, y, 0.02f);
    // A rigid body with no collider still falls, through everything.
    SceneObject* ghost = object("Ghost", {5, 5, 0});
    body(ghost);
    // One second of free fall covers about 5 m, so from y = 5 the ghost only just passes zero:
    // start height and running time belong together.
    run(1.0f);
    EXPECT_LT(ghost->transform().position().y, 0.0f);
}

TEST_F(Scene3D, PlaneColliderIsEndlessGroundThatBodiesLandOnAndRaysHit) {
    // With the box ground gone, only the plane can stop the ball.
    Object::destroy(ground);
    SceneObject* plane = object("Plane", {0, 1, 0});
    plane->add<PlaneCollider>();
    SceneObject* ball = object("Ball", {500, 6, -800});  // far beyond any box ground
    ball->add<SphereCollider>([](SphereCollider& s) { s.radius = 0.5f; });
    body(ball);
    run(3.0f);
    EXPECT_NEAR(ball->transform().position().y, 1.5f, 0.02f) << "rests on the plane";
    RaycastHit hit;
    // This column is also far outside the 100 m ground. The plane lies at y = 1, so the ray
    // travels 10, and 8 after the plane is raised to 3.
    ASSERT_TRUE(Physics::raycast({-900, 11, 300}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject(), plane);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    plane->transform().setPosition({0, 3, 0});
    run(0.02f);
    ASSERT_TRUE(Physics::raycast({-900, 11, 300}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f) << "moves with its transform";
}

TEST_F(Scene3D, MeshColliderIsGroundThatBodiesLandOn) {
    SceneObject* ramp = object("Ramp", {0, 2, 0});
    // Two triangles form a 10 x 10 m square at the object's height. In the order 0, 2, 1 the cross
    // product of the edges points up, towards the falling ball.
    ramp->add<MeshCollider>()->setMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                                {0, 2, 1, 0, 3, 2});
    SceneObject* ball = object("Ball", {0, 6, 0});
    ball->add<SphereCollider>();
    body(ball);
    log(ball, "ball");
    run(2.0f);
    // Ground at y = 2 plus the sphere's default radius of 0.5.
    EXPECT_NEAR(ball->transform().position().y, 2.5f, 0.03f);
    EXPECT_EQ(count("ball CollisionEnter Ramp"), 1);
}

// Bad input through the components: refused or clamped with a warning, and the scene goes on.
struct BadCase {
    const char* name;
    std::function<void(SceneObject* crate)> make;
};

class BadComponentInput : public Scene3D, public ::testing::WithParamInterface<BadCase> {
  protected:
    std::optional<mbtest::LogCapture> logs;  // from SetUp to TearDown, as the case runs
    void SetUp() override {
        Scene3D::SetUp();
        // The capture starts once the ground exists, so messages from the basic setup are not
        // counted against the case.
        logs.emplace();
    }
    void TearDown() override { logs.reset(); }
};

TEST_P(BadComponentInput, WarnsOnceAndTheSceneGoesOn) {
    SceneObject* crate = box("Crate", {0, 5, 0}, {1, 1, 1});
    body(crate);
    GetParam().make(crate);
    run(3.0f);
    // Counts over all 150 steps. A complaint repeated in each step would go far past the limit of
    // 2.
    const int warnings = logs->atLeast(spdlog::level::warn);
    EXPECT_GE(warnings, 1) << "a warning says what was wrong";
    EXPECT_LE(warnings, 2) << "not one at every step";
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f) << "the crate still lands";
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject(), crate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadComponentInput,
    ::testing::Values(
        BadCase{"NaNPosition",
                [](SceneObject*) {
                    SceneObject* o = SceneObject::create("Lost");
                    // Set before the collider is added, so the bad position is there from the
                    // collider's beginning.
                    o->transform().setPosition({kNaN, 0, 0});
                    o->add<SphereCollider>();
                }},
        BadCase{"NaNPositionOfAMovingBody",
                [](SceneObject*) {
                    SceneObject* o = SceneObject::create("Lost");
                    o->transform().setPosition({20, 3, 0});
                    o->add<SphereCollider>();
                    o->add<RigidBody>();
                    // This step brings the body into the world at a valid place, so the NaN then
                    // arrives as the move of a live body. The lambda cannot see the fixture's
                    // member and asks for the current engine instead.
                    Engine::current().step(0.02);
                    o->transform().setPosition({20, kNaN, 0});
                }},
        BadCase{"NegativeMass", [](SceneObject* c) { c->component<RigidBody>()->mass = -3.0f; }},
        BadCase{"NaNVelocity",
                [](SceneObject* c) {
                    c->component<RigidBody>()->velocity = {0, kNaN, 0};
                }},
        BadCase{"NaNForce",
                [](SceneObject* c) {
                    c->component<RigidBody>()->addForce({kNaN, 0, 0});
                }},
        BadCase{"UnknownForceMode",
                [](SceneObject* c) {
                    // Ten wrong calls in a row check that the warning is not given for each of
                    // them.
                    for (int i = 0; i < 10; ++i)
                        c->component<RigidBody>()->addForce({0, 50, 0}, static_cast<ForceMode>(10));
                }},
        BadCase{"CapsuleOnAnUnknownAxis",
                [](SceneObject*) {
                    SceneObject* o = SceneObject::create("Odd");
                    o->transform().setPosition({20, 1, 0});
                    o->add<CapsuleCollider>([](CapsuleCollider& c) { c.direction = 5; });
                }},
        BadCase{"NegativeBoxSize",
                [](SceneObject*) {
                    SceneObject* o = SceneObject::create("Inside out");
                    o->transform().setPosition({20, 1, 0});
                    o->add<BoxCollider>([](BoxCollider& c) { c.size = {-1, -1, -1}; });
                }},
        BadCase{"LayerOutOfRange", [](SceneObject* c) { c->layer = 40; }},
        BadCase{"ZeroLengthRay",
                [](SceneObject*) {
                    // The table's functions return nothing, so the refusal is checked here; the
                    // warning is counted by the test.
                    EXPECT_FALSE(Physics::raycast({0, 10, 0}, {0, 0, 0}));
                }},
        BadCase{"SpringJointWithoutRigidBody",
                [](SceneObject*) {
                    SceneObject* o = SceneObject::create("Loose end");
                    o->add<SpringJoint>();
                }}),
    [](const ::testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mb
