// The physics world on its own: bodies, contact events, ray casts, the spring joint and bad input.

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace mb {
namespace {

// Drives a PhysicsWorld directly, without engine or components, and checks motion, contact events,
// ray hits, spring joints and the handling of bad input. Bodies are described in a BodyDesc and
// addressed by the BodyId that createBody returns; events and hits name them by userId. In the
// World fixture, run advances by kStep and copies each step's events into seen, which count then
// searches. Tests that call world.step themselves leave seen untouched. Most behaviours are tables
// of cases run by a parameterised fixture.
constexpr float kStep = 0.02f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Names parameterised cases after their table entry.
struct CaseName {
    // Fits every case struct with a member called name. gtest wants these names unique within a
    // suite and made of letters, digits and underscores.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

using Phase = ContactEvent::Phase;
using Kind = ContactEvent::Kind;

// A world with a 100 x 1 x 100 ground whose top face is at y = 0, and a record of every event.
class World : public ::testing::Test {
  protected:
    PhysicsWorld world;
    BodyId ground;
    // Gathers the events of all run calls in order. Tests clear it to count from a certain moment
    // on.
    std::vector<ContactEvent> seen;

    void SetUp() override {
        BodyDesc g;
        g.shape = ShapeDesc::box({100, 1, 100});
        g.position = {0, -0.5f, 0};
        // Far from the small ids that tests give their own bodies, so the ground can be named in
        // count without a clash.
        g.userId = 1000;
        ground = world.createBody(g);
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without its ground.
        ASSERT_TRUE(ground.valid());
    }

    // The mass is left at the description's default of 1 kg, which the bad-mass cases compare
    // with. size holds full edge lengths.
    BodyId dynamicBox(glm::vec3 at, uint64_t user = 1, glm::vec3 size = glm::vec3(1.0f)) {
        BodyDesc d;
        d.shape = ShapeDesc::box(size);
        d.type = BodyType::Dynamic;
        d.position = at;
        d.userId = user;
        return world.createBody(d);
    }

    // The type is not set: static is the description's default.
    BodyId staticBox(glm::vec3 at, glm::vec3 size, uint64_t user, bool trigger = false, int layer = 0) {
        BodyDesc d;
        d.shape = ShapeDesc::box(size);
        d.position = at;
        d.userId = user;
        d.trigger = trigger;
        d.layer = layer;
        return world.createBody(d);
    }

    // everyStep runs before each step, so a pose or velocity set in it is used by that same step.
    // The events are copied straight after, since world.events() holds only those of the latest
    // step.
    void run(float seconds, const std::function<void()>& everyStep = {}) {
        int steps = static_cast<int>(std::lround(seconds / kStep));
        for (int i = 0; i < steps; ++i) {
            if (everyStep) everyStep();
            // A failed assertion leaves this function only; the calling test goes on with its next
            // statement.
            ASSERT_TRUE(world.step(kStep));
            seen.insert(seen.end(), world.events().begin(), world.events().end());
        }
    }

    // Takes the two ids in either order, because a test cannot know which body the world reports
    // as A.
    int count(Phase phase, Kind kind, uint64_t user1, uint64_t user2) const {
        int n = 0;
        for (const auto& e : seen)
            if (e.phase == phase && e.kind == kind &&
                ((e.userA == user1 && e.userB == user2) || (e.userA == user2 && e.userB == user1)))
                ++n;
        return n;
    }
};

TEST_F(World, FallingBodyLandsOnTheGroundAndRests) {
    BodyId box = dynamicBox({0, 5, 0}, 7);
    run(4.0f);
    EXPECT_NEAR(world.position(box).y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(world.velocity(box)), 0.05f);
    // Sleep is a stronger sign of rest than low speed: the world itself has stopped moving the
    // box.
    EXPECT_TRUE(world.isSleeping(box));
    // Landing is one contact: one begin, and no end while it lies there.
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 7, 1000), 1);
    EXPECT_EQ(count(Phase::End, Kind::Collision, 7, 1000), 0);
    ASSERT_FALSE(seen.empty());
    // The box may be A or B in the event. Turning the sign round when it is B makes up positive
    // either way, so one check serves both.
    EXPECT_GT(seen.front().normal.y * (seen.front().userA == 7 ? 1.0f : -1.0f), 0.9f)
        << "the normal points from b to a: up, when a is the box";
}

TEST_F(World, KinematicBodyIgnoresGravityAndContactsButPushesWhenMoved) {
    BodyDesc k;
    k.shape = ShapeDesc::box({2, 0.5f, 2});
    k.type = BodyType::Kinematic;
    k.position = {0, 2, 0};
    k.userId = 2;
    BodyId platform = world.createBody(k);
    BodyId box = dynamicBox({0, 4, 0}, 3);
    run(2.0f);
    EXPECT_EQ(world.position(platform), glm::vec3(0, 2, 0));
    // The platform's top is at 2 + 0.25 = 2.25, and half the box's height makes 2.75.
    EXPECT_NEAR(world.position(box).y, 2.75f, 0.03f) << "the box rests on the platform";
    // Both calls must report the refusal, and the pose check after the next run shows that nothing
    // was stored for later.
    EXPECT_FALSE(world.setVelocity(platform, {0, 5, 0}));
    EXPECT_FALSE(world.addForce(platform, {0, 1000, 0}, ForceMode::Impulse));
    run(0.5f);
    EXPECT_EQ(world.position(platform), glm::vec3(0, 2, 0));

    // Moved by its pose, it carries the box up with it.
    float y = 2.0f;
    // Fifty steps of 2 cm lift the platform from 2 to 3. The pose is set before each step, so the
    // box is carried along gradually, from 2.75 to 3.75.
    run(1.0f, [&] {
        y += 0.02f;
        // glm::quat takes w first, so (1, 0, 0, 0) means no rotation, here and in the other
        // setPose calls.
        world.setPose(platform, {0, y, 0}, glm::quat(1, 0, 0, 0));
    });
    EXPECT_NEAR(world.position(platform).y, 3.0f, 1e-4f);
    EXPECT_NEAR(world.position(box).y, 3.75f, 0.05f);

    // Teleported (which Bullet reads as a huge speed) and then made dynamic, it starts at rest.
    world.setPose(platform, {0, 3, 50}, glm::quat(1, 0, 0, 0));
    world.step(kStep);
    ASSERT_TRUE(world.setType(platform, BodyType::Dynamic));
    world.step(kStep);
    EXPECT_NEAR(world.position(platform).z, 50.0f, 1e-3f);
    // The jump of 47 m or more in one step would read as over 2000 m/s. One step of gravity adds
    // only about 0.2 m/s, so the limit of 0.5 tells a clean start from a carried-over speed.
    EXPECT_LT(glm::length(world.velocity(platform)), 0.5f);
}

// One body moves through a trigger volume; each case sets up who moves and what is the trigger.
struct PassCase {
    const char* name;
    BodyType moverType;
    bool moverIsTrigger;
    bool standIsTrigger;
};

class TriggerPass : public World, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, GivesOneEnterAndOneExit) {
    const PassCase& c = GetParam();
    // The stand is the trigger, the solid, or one of two triggers, depending on the case; it spans
    // x from -1 to 1.
    BodyId stand = staticBox({0, 3, 0}, {2, 2, 2}, 10, c.standIsTrigger);
    BodyDesc m;
    m.shape = ShapeDesc::sphere(0.5f);
    m.type = c.moverType;
    m.trigger = c.moverIsTrigger;
    m.useGravity = false;
    m.position = {-6, 3, 0};
    m.userId = 11;
    BodyId mover = world.createBody(m);
    ASSERT_TRUE(stand.valid() && mover.valid());
    float x = -6.0f;
    run(2.4f, [&] {
        // A kinematic body refuses setVelocity, so it is moved by its pose: 5 x 0.02 = 0.1 m a
        // step, the same pace as the dynamic mover. 120 steps take either one from x = -6 to about
        // 6.
        if (c.moverType == BodyType::Kinematic) {
            x += 5.0f * kStep;
            world.setPose(mover, {x, 3, 0}, glm::quat(1, 0, 0, 0));
        } else {
            // Set again before each step, so the speed stays at 5 m/s whatever the last step did
            // to it.
            world.setVelocity(mover, {5, 0, 0});
        }
    });
    EXPECT_GT(world.position(mover).x, 5.0f) << "the mover went through";
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 10, 11), 1);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 11), 1);
    // One trigger in the pair is enough to make the contact a trigger contact; it must not be
    // reported as a collision as well.
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 10, 11), 0);
    // The enter comes before the exit.
    auto first = std::find_if(seen.begin(), seen.end(),
                              [](const ContactEvent& e) { return e.userA == 10 || e.userB == 10; });
    ASSERT_NE(first, seen.end());
    EXPECT_EQ(first->phase, Phase::Begin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerPass,
    ::testing::Values(PassCase{"DynamicThroughStaticTrigger", BodyType::Dynamic, false, true},
                      PassCase{"KinematicThroughStaticTrigger", BodyType::Kinematic, false, true},
                      PassCase{"KinematicTriggerOverStaticSolid", BodyType::Kinematic, true, false},
                      PassCase{"DynamicTriggerThroughStaticTrigger", BodyType::Dynamic, true, true}),
    CaseName());

TEST_F(World, TwoStaticBodiesNeverGiveEvents) {
    staticBox({0, 3, 0}, {2, 2, 2}, 10, true);
    // The two boxes share 1.5 m along x and one of them is a trigger, so the silence comes from
    // both being static and not from a gap.
    staticBox({0.5f, 3, 0}, {2, 2, 2}, 11);
    run(0.2f);
    EXPECT_TRUE(seen.empty());
}

TEST_F(World, SolidBodiesThatAreNotDynamicCostNoNarrowPhase) {
    // A kinematic box resting in a static box, and two kinematic boxes in each other: no response
    // and no event is possible, so Bullet keeps no contact for them at all.
    BodyId wall = staticBox({0, 3, 0}, {4, 4, 4}, 10);
    BodyDesc k;
    k.shape = ShapeDesc::box({1, 1, 1});
    k.type = BodyType::Kinematic;
    k.position = {0, 3, 0};
    k.userId = 11;
    BodyId inWall = world.createBody(k);
    // The second pair is 10 m away from the wall, and its two boxes overlap by 0.5 m.
    k.position = {10, 3, 0};
    k.userId = 12;
    world.createBody(k);
    k.position = {10.5f, 3, 0};
    k.userId = 13;
    world.createBody(k);
    ASSERT_TRUE(wall.valid() && inWall.valid());
    // Setting the pose before each step keeps the kinematic box a moving one. Otherwise the zero
    // counts could come merely from pairs being skipped because nothing had moved.
    run(0.2f, [&] { world.setPose(inWall, {0, 3.01f, 0}, glm::quat(1, 0, 0, 0)); });
    EXPECT_TRUE(seen.empty());
    // tested counts pairs examined in the latest step, and kept counts those whose earlier result
    // still stands; solid pairs without a dynamic body must be in neither.
    EXPECT_EQ(world.narrowPhase().tested, 0u);
    EXPECT_EQ(world.narrowPhase().kept, 0u);
}

// A trigger and another body, neither dynamic, lie in each other: the contact holds while neither
// moves (without being tested again), ends when either is moved away and begins when it is back.
struct RestingCase {
    const char* name;
    BodyType triggerType, otherType;
    bool moveTrigger;  // which side is moved away and back
};

class RestingTrigger : public World, public ::testing::WithParamInterface<RestingCase> {};

TEST_P(RestingTrigger, KeepsItsContactUntilOneSideMoves) {
    const RestingCase& c = GetParam();
    // Two spheres of radius 1 at the same point, so they touch until their centres are more than 2
    // m apart. Neither is dynamic in any case, so gravity does not matter.
    auto make = [&](BodyType type, bool trigger, uint64_t user) {
        BodyDesc d;
        d.shape = ShapeDesc::sphere(1.0f);
        d.type = type;
        d.trigger = trigger;
        d.position = {0, 3, 0};
        d.userId = user;
        return world.createBody(d);
    };
    BodyId trigger = make(c.triggerType, true, 10);
    BodyId other = make(c.otherType, false, 11);
    ASSERT_TRUE(trigger.valid() && other.valid());
    // kStep as the duration makes exactly one step: the enter must come in the first.
    run(kStep);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 10, 11), 1);
    run(1.0f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 10, 11), 1);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 11), 0);
    // After a second without movement the pair is no longer examined, yet it is still held as one
    // kept contact. A contact dropped for want of a test would have shown up as an end event.
    EXPECT_EQ(world.narrowPhase().tested, 0u) << "an unmoved pair is not tested again";
    EXPECT_EQ(world.narrowPhase().kept, 1u);

    const BodyId moved = c.moveTrigger ? trigger : other;
    world.setPose(moved, {0, 3, 1.5f}, glm::quat(1, 0, 0, 0));  // still overlapping
    // 1.5 m between the centres is still less than the 2 m of both radii, so a move alone must not
    // end the contact.
    run(0.2f);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 11), 0);
    // Apart, though their bounds still overlap: only a fresh test of the pair can tell.
    world.setPose(moved, {1.5f, 4.5f, 0}, glm::quat(1, 0, 0, 0));
    // The centres are now about 2.12 m apart, the root of 1.5 squared plus 1.5 squared, and so
    // beyond the 2 m of both radii. The boxes around the spheres still share 0.5 m on x and y, so
    // the broad phase goes on reporting the pair.
    run(kStep);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 11), 1);
    run(0.2f);
    // Only 1 m apart again, which must give a second begin while the number of ends stays at one.
    world.setPose(moved, {0, 3, 1.0f}, glm::quat(1, 0, 0, 0));
    run(0.2f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 10, 11), 2);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 11), 1);

    // Left alone, the trigger still sees a dynamic body that falls through it.
    world.setPose(other, {0, 3, 20}, glm::quat(1, 0, 0, 0));
    // Takes the other sphere 20 m away, so that from here on only the falling box can be in the
    // trigger.
    run(0.2f);
    // Dropped from 5 m above the trigger, wherever the case has left it. The trigger has been idle
    // by now, so its pairs must be tested again because the box moves.
    BodyId box = dynamicBox(world.position(trigger) + glm::vec3(0, 5, 0), 12, glm::vec3(0.5f));
    // From y = 8 to rest at 0.25 takes about 1.26 s, so the box has gone in at the top and out at
    // the bottom by the end.
    run(1.5f);
    EXPECT_LT(world.position(box).y, 1.0f) << "the box fell through";
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 10, 12), 1);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 10, 12), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestingTrigger,
    ::testing::Values(
        RestingCase{"KinematicTriggerOnStaticMovedAway", BodyType::Kinematic, BodyType::Static, true},
        RestingCase{"StaticMovedOffKinematicTrigger", BodyType::Kinematic, BodyType::Static, false},
        RestingCase{"KinematicOutOfStaticTrigger", BodyType::Static, BodyType::Kinematic, false},
        RestingCase{"KinematicTriggerOffKinematic", BodyType::Kinematic, BodyType::Kinematic, true}),
    CaseName());

// A body sits in a trigger; something takes it out of the world mid-contact.
struct RemovalCase {
    const char* name;
    std::function<void(PhysicsWorld&, BodyId trigger, BodyId body)> remove;
    bool comesBack;
};

class RemovalMidContact : public World, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalMidContact, EndsTheContactExactlyOnce) {
    BodyId trigger = staticBox({0, 1, 0}, {4, 2, 4}, 20, true);
    BodyId body = dynamicBox({0, 0.5f, 0}, 21);
    run(0.1f);
    // The body must be in contact with the trigger and with the ground before it is removed, or
    // there would be nothing to end.
    ASSERT_EQ(count(Phase::Begin, Kind::Trigger, 20, 21), 1);
    ASSERT_EQ(count(Phase::Begin, Kind::Collision, 21, 1000), 1);
    // From here on count sees only what the removal causes, so the begin after the return counts
    // as 1 and not 2.
    seen.clear();

    // Runs between two steps. The end it causes has to wait in a queue until the next step
    // publishes its events.
    GetParam().remove(world, trigger, body);
    run(0.02f);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 20, 21), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().phase, Phase::End) << "queued ends lead the next step's events";
    run(0.5f);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 20, 21), 1) << "and never a second time";
    if (GetParam().comesBack) {
        // Both are enabled whichever of them was switched off; for the other one it changes
        // nothing, so the two rows can share this code.
        world.setEnabled(body, true);
        world.setEnabled(trigger, true);
        run(0.1f);
        EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 20, 21), 1) << "back in the world: a fresh enter";
        EXPECT_EQ(count(Phase::End, Kind::Trigger, 20, 21), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovalMidContact,
    ::testing::Values(
        RemovalCase{"DestroyTheBody", [](PhysicsWorld& w, BodyId, BodyId b) { w.destroyBody(b); }, false},
        RemovalCase{"DestroyTheTrigger", [](PhysicsWorld& w, BodyId trig, BodyId) { w.destroyBody(trig); },
                    false},
        RemovalCase{"DisableTheBody", [](PhysicsWorld& w, BodyId, BodyId b) { w.setEnabled(b, false); },
                    true},
        RemovalCase{"DisableTheTrigger",
                    [](PhysicsWorld& w, BodyId trig, BodyId) { w.setEnabled(trig, false); }, true}),
    CaseName());

TEST_F(World, DestroyedBodyEndsItsCollisionsTooAndItsIdGoesStale) {
    BodyId body = dynamicBox({0, 0.5f, 0}, 21);
    run(0.1f);
    ASSERT_EQ(count(Phase::Begin, Kind::Collision, 21, 1000), 1);
    world.destroyBody(body);
    BodyId next = dynamicBox({5, 0.5f, 0}, 22);  // may reuse the freed slot
    run(0.1f);
    // The end still carries the userId 21 although that body no longer exists when the event is
    // read.
    EXPECT_EQ(count(Phase::End, Kind::Collision, 21, 1000), 1);
    EXPECT_FALSE(world.exists(body));
    EXPECT_TRUE(world.exists(next));
    EXPECT_FALSE(world.setPose(body, {0, 9, 0}, glm::quat(1, 0, 0, 0)))
        << "the old id must not reach the new body";
    // Had the stale id reached the new body, it would now be coming down from y = 9.
    EXPECT_NEAR(world.position(next).y, 0.5f, 0.02f);
}

TEST_F(World, TurningATriggerIntoASolidSwapsTheKindOfContact) {
    BodyId trigger = staticBox({0, 1, 0}, {4, 2, 4}, 20, true);
    dynamicBox({0, 0.5f, 0}, 21);
    run(0.1f);
    // The box stays where it is inside the volume. Only the kind of contact changes, so the old
    // one must end as a trigger contact and the new one begin as a collision.
    world.setTrigger(trigger, false);
    run(0.1f);
    EXPECT_EQ(count(Phase::End, Kind::Trigger, 20, 21), 1);
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 20, 21), 1);
}

TEST_F(World, TriggerPlacedOrMadeOnASleepingBodyWakesIt) {
    BodyId moved = dynamicBox({3, 0.5f, 0}, 21);
    BodyId made = dynamicBox({-3, 0.5f, 0}, 22);
    run(3.0f);
    // Both boxes have to be asleep first, or the enters below would come without any waking.
    ASSERT_TRUE(world.isSleeping(moved) && world.isSleeping(made));
    BodyId trigger = staticBox({-20, 1, 0}, {2, 2, 2}, 20, true);
    // One trigger is moved onto a sleeping box and, below, another is created around the second
    // one: two different ways for a static body to appear there.
    world.setPose(trigger, {3, 1, 0}, glm::quat(1, 0, 0, 0));
    staticBox({-3, 1, 0}, {2, 2, 2}, 23, true);
    run(0.06f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 20, 21), 1);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 23, 22), 1);
}

TEST_F(World, NearIsNotTouching) {
    // A trigger slab with its top at y = 1 and a kinematic ball lowered onto it in 5 mm steps.
    staticBox({0, 0.5f, 0}, {2, 1, 2}, 20, true);
    BodyDesc d;
    d.shape = ShapeDesc::sphere(0.5f);
    d.type = BodyType::Kinematic;
    // The ball's lowest point is at 1.508 - 0.5 = 1.008, which is 8 mm above the slab. Bullet can
    // keep contact points for shapes slightly apart, so the mere presence of a point must not
    // count as touching.
    d.position = {0, 1.508f, 0};
    d.userId = 21;
    BodyId ball = world.createBody(d);
    run(0.1f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 20, 21), 0) << "8 mm apart";
    // The lowest point is now at 0.99, inside the slab that ends at y = 1.
    world.setPose(ball, {0, 1.49f, 0}, glm::quat(1, 0, 0, 0));
    run(0.04f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 20, 21), 1) << "1 cm into it";
}

TEST_F(World, BodiesOfOneGroupDoNotTouch) {
    BodyDesc d;
    d.shape = ShapeDesc::box({1, 1, 1});
    d.type = BodyType::Dynamic;
    d.position = {0, 0.5f, 0};
    // d is used again for the second body, which therefore has the same group, shape and position:
    // the two lie fully in each other.
    d.group = 5;
    d.userId = 30;
    world.createBody(d);
    d.type = BodyType::Kinematic;
    d.trigger = true;
    d.userId = 31;
    world.createBody(d);
    run(0.2f);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 30, 31), 0);
    // The ground is not in group 5, so this contact shows that a group silences only contacts
    // among its own members.
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 30, 1000), 1);
}

// Rays along +z from the origin; boxes 1 m thick centred at z = 5 (near) and z = 10 (far).
struct RayCase {
    const char* name;
    glm::vec3 origin;
    float maxDistance;
    // Bit n lets layer n through: ~0u allows all, ~(1u << 3) all but layer 3, and 0 none.
    uint32_t mask;
    bool hitTriggers;
    uint64_t expected;  // 0: no hit
    float distance;
};

class Ray : public World, public ::testing::WithParamInterface<RayCase> {
  protected:
    // World's SetUp must run first, since it makes the ground and checks it. The boxes are added
    // in the same world, and the rays at y = 1 pass above the ground.
    void SetUp() override {
        World::SetUp();
        // On layer 3, with its front face at z = 4.5; the far box, on layer 0, begins at 9.5.
        // Masking out layer 3 therefore changes which one is hit.
        staticBox({0, 1, 5}, {2, 2, 1}, 50, false, 3);
        staticBox({0, 1, 10}, {2, 2, 1}, 51, false, 0);
        staticBox({0, 1, 2}, {2, 2, 1}, 52, true, 0);  // a trigger in front of both
        // Behind the origin: a sphere around z = -10 and an upright capsule off its body's origin
        // around z = -20, for rays that start inside them.
        BodyDesc d;
        d.shape = ShapeDesc::sphere(1.0f);
        d.position = {0, 1, -10};
        // Keeps the default userId, as does the capsule: no case expects to hit either of them,
        // only to start inside.
        world.createBody(d);
        // The last argument moves the shape away from the body's origin. The body itself stays at
        // z = 0, so a test of the origin against the body's position instead of the shape's would
        // go wrong here.
        d.shape = ShapeDesc::capsule(0.5f, 3.0f, 1, {0, 0, -20});
        d.position = {0, 1, 0};
        world.createBody(d);
        d.shape = ShapeDesc::box({2, 2, 1}, {0, 0, -15});  // between them, off its origin too
        d.position = {0, 1, 0};
        d.userId = 53;
        world.createBody(d);
    }
};

TEST_P(Ray, HitsTheNearestAllowedCollider) {
    const RayCase& c = GetParam();
    // The direction has length 2, yet distance and maxDistance are in metres: the face at z = 4.5
    // must read 4.5 and not 2.25.
    auto hit = world.raycast(c.origin, {0, 0, 2}, c.maxDistance, c.mask, c.hitTriggers);
    if (c.expected == 0) {
        EXPECT_FALSE(hit.has_value());
        // There is no hit to look into, so the checks below would read an empty optional.
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, c.expected);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    // The ray runs along +z, so the hit lies at the origin's z plus the distance. For the start at
    // 5.2 that is 5.2 + 4.3 = 9.5, the far box's front.
    EXPECT_NEAR(hit->point.z, c.origin.z + c.distance, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
}

// "...AtItsFront" starts just inside the face it would enter by, so that the face nearest to the
// origin lies behind the ray.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ray,
    ::testing::Values(RayCase{"NearestOfTwo", {0, 1, 0}, 75, ~0u, false, 50, 4.5f},
                      RayCase{"SkipsMaskedLayer", {0, 1, 0}, 75, ~(1u << 3), false, 51, 9.5f},
                      RayCase{"MissesBeyondItsLength", {0, 1, 0}, 4.4f, ~0u, false, 0, 0},
                      RayCase{"ReachesExactlyEnough", {0, 1, 0}, 4.6f, ~0u, false, 50, 4.5f},
                      RayCase{"IgnoresTheColliderItStartsIn", {0, 1, 5.2f}, 75, ~0u, false, 51, 4.3f},
                      RayCase{"IgnoresTheBoxItStartsInAtItsFront", {0, 1, 4.6f}, 75, ~0u, false, 51, 4.9f},
                      RayCase{"HitsTheFaceItStartsOnGoingIn", {0, 1, 4.5f}, 75, ~0u, false, 50, 0},
                      RayCase{"LeavesTheFaceItStartsOnGoingOut", {0, 1, 5.5f}, 75, ~0u, false, 51, 4.0f},
                      RayCase{"IgnoresTheSphereItStartsIn", {0, 1, -10.2f}, 75, ~0u, false, 50, 14.7f},
                      RayCase{"IgnoresTheCapsuleItStartsIn", {0, 1, -20.2f}, 75, ~0u, false, 53, 4.7f},
                      RayCase{"HitsTriggersOnlyWhenAsked", {0, 1, 0}, 75, ~0u, true, 52, 1.5f},
                      RayCase{"NoLayerNoHit", {0, 1, 0}, 75, 0u, false, 0, 0},
                      RayCase{"InfiniteLengthIsClamped", {0, 1, 0}, kInf, ~0u, false, 50, 4.5f}),
    CaseName());

// Large flat boxes (a 500 m road on a 500 m ground slab) are read exactly: a ground probe that is a
// few centimetres out stands a character in the road or lets the ray slip past the road's edge.
struct FlatCase {
    const char* name;
    glm::vec3 origin, direction;
    uint64_t expected;
    // Height of the top face that the ray should meet: 0.2 on the road, 0 on the ground beside it.
    float surfaceY;
};

class ExactRay : public ::testing::TestWithParam<FlatCase> {
  protected:
    // A world of its own instead of the World fixture's, whose ground has its top at y = 0 as well
    // and would lie in the same plane as this slab.
    PhysicsWorld world;

    void SetUp() override {
        BodyDesc ground;
        ground.shape = ShapeDesc::box({500, 1, 500});
        ground.position = {0, -0.5f, 0};  // top at y = 0
        ground.userId = 1;
        ASSERT_TRUE(world.createBody(ground).valid());
        BodyDesc road;
        road.shape = ShapeDesc::box({500, 0.2f, 8});
        road.position = {0, 0.1f, 0};  // top at y = 0.2, z from -4 to 4
        road.userId = 2;
        ASSERT_TRUE(world.createBody(road).valid());
    }
};

TEST_P(ExactRay, ReadsTheTopFaceOfALargeBox) {
    const FlatCase& c = GetParam();
    // Only the length is given, so the default mask and trigger handling are used as well.
    auto hit = world.raycast(c.origin, c.direction, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, c.expected);
    EXPECT_NEAR(hit->point.y, c.surfaceY, 1e-4f);
    glm::vec3 dir = glm::normalize(c.direction);
    // The height lost, divided by the downward share of the unit direction. For the slanted ray
    // {0.6, -1, 0.2}, whose length is about 1.183, a drop of 0.8 m gives 0.8 x 1.183, about 0.947
    // m.
    EXPECT_NEAR(hit->distance, (c.origin.y - c.surfaceY) / -dir.y, 1e-4f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
}

// The two rows near the road's edge test both sides of it: z = -3.9 is 10 cm inside the edge at
// -4, and z = 4.1 is 10 cm beyond the one at 4.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ExactRay,
    ::testing::Values(FlatCase{"RoadAtItsMiddle", {0, 1, 0}, {0, -1, 0}, 2, 0.2f},
                      FlatCase{"RoadOffCentre", {0.3f, 1, 0}, {0, -1, 0}, 2, 0.2f},
                      FlatCase{"RoadFarAlong", {123.4f, 1, 1.7f}, {0, -1, 0}, 2, 0.2f},
                      FlatCase{"RoadNearItsEnd", {-249.5f, 1, -3.9f}, {0, -1, 0}, 2, 0.2f},
                      FlatCase{"RoadAtASlant", {10.3f, 1, 0}, {0.6f, -1, 0.2f}, 2, 0.2f},
                      FlatCase{"GroundBesideTheRoad", {0.3f, 1, 4.1f}, {0, -1, 0}, 1, 0.0f},
                      FlatCase{"GroundFarOut", {-201.7f, 0.5f, 180.2f}, {0, -1, 0}, 1, 0.0f}),
    CaseName());

// Curved and turned shapes are read exactly too, normals included.
struct ShapeRayCase {
    const char* name;
    ShapeDesc shape;
    glm::quat rotation;
    // origin, direction and point are in world space. The normal may have any length, since the
    // test normalises it before comparing.
    glm::vec3 origin, direction, point, normal;
};

class ShapeRay : public World, public ::testing::WithParamInterface<ShapeRayCase> {};

TEST_P(ShapeRay, HitsTheSurfaceWhereItIs) {
    const ShapeRayCase& c = GetParam();
    BodyDesc d;
    d.shape = c.shape;
    // Lifted to y = 5, so that no shape in the table reaches the ground, and the expected points
    // are given relative to that height.
    d.position = {0, 5, 0};
    d.rotation = c.rotation;
    d.userId = 40;
    world.createBody(d);
    auto hit = world.raycast(c.origin, c.direction, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 40u);
    // Compares the whole distance between the points and not each axis by itself; the coordinates
    // are printed to help when it fails.
    EXPECT_NEAR(glm::length(hit->point - c.point), 0.0f, 1e-4f) << hit->point.x << " " << hit->point.y;
    EXPECT_NEAR(glm::length(hit->normal - glm::normalize(c.normal)), 0.0f, 1e-4f);
}

const glm::quat kUpright{1, 0, 0, 0};
// 0.7854 rad is 45 degrees, turned about z, so a box stands on one of its edges.
const glm::quat kTurned45 = glm::angleAxis(0.78539816f, glm::vec3(0, 0, 1));
const float kRoot91 = std::sqrt(0.91f), kRoot21 = std::sqrt(0.21f), kRoot2 = std::sqrt(2.0f);

// A capsule's height includes its caps: with height 3 and radius 0.5, the upper cap is centred 1 m
// above the body, at y = 6. At x = 0.3 its surface is 0.4 higher, at 6.4, with the normal (0.3,
// 0.4) / 0.5 = (0.6, 0.8). The turned box peaks at 5 + root 2 and falls by 0.5 over the 0.5 m to
// the side. The slanted ray goes 2.5 m in x to the face, so its z grows from 0.1 to 0.35.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeRay,
                         ::testing::Values(ShapeRayCase{"SphereOffCentre",
                                                        ShapeDesc::sphere(1),
                                                        kUpright,
                                                        {0.3f, 10, 0},
                                                        {0, -1, 0},
                                                        {0.3f, 5 + kRoot91, 0},
                                                        {0.3f, kRoot91, 0}},
                                           ShapeRayCase{"CapsuleSide",
                                                        ShapeDesc::capsule(0.5f, 3),
                                                        kUpright,
                                                        {-5, 5.2f, 0.2f},
                                                        {1, 0, 0},
                                                        {-kRoot21, 5.2f, 0.2f},
                                                        {-kRoot21, 0, 0.2f}},
                                           ShapeRayCase{"CapsuleCap",
                                                        ShapeDesc::capsule(0.5f, 3),
                                                        kUpright,
                                                        {0.3f, 10, 0},
                                                        {0, -1, 0},
                                                        {0.3f, 6.4f, 0},
                                                        {0.6f, 0.8f, 0}},
                                           ShapeRayCase{"CapsuleLyingAlongZ",
                                                        ShapeDesc::capsule(0.5f, 3, 2),
                                                        kUpright,
                                                        {0, 10, 0.7f},
                                                        {0, -1, 0},
                                                        {0, 5.5f, 0.7f},
                                                        {0, 1, 0}},
                                           ShapeRayCase{"BoxTurnedOnItsEdge",
                                                        ShapeDesc::box({2, 2, 2}),
                                                        kTurned45,
                                                        {0.5f, 10, 0},
                                                        {0, -1, 0},
                                                        {0.5f, 5 + kRoot2 - 0.5f, 0},
                                                        {1, 1, 0}},
                                           ShapeRayCase{"BoxOffItsOriginAtASlant",
                                                        ShapeDesc::box({1, 1, 1}, {3, 0, 0}),
                                                        kUpright,
                                                        {0, 5.2f, 0.1f},
                                                        {1, 0, 0.1f},
                                                        {2.5f, 5.2f, 0.35f},
                                                        {-1, 0, 0}}),
                         CaseName());

TEST_F(World, RayFindsABodyWhereItIsNowNotWhereTheStepExpectedIt) {
    // A ball bouncing off a wall moves against the motion the step predicted for its bounds.
    BodyDesc wall;
    wall.shape = ShapeDesc::box({1, 10, 10});
    wall.position = {5.5f, 5, 0};
    // The wall and the ball both get a restitution of 1, so the ball comes back instead of
    // stopping at the wall.
    wall.restitution = 1.0f;
    world.createBody(wall);
    BodyDesc d;
    d.shape = ShapeDesc::sphere(0.5f);
    d.type = BodyType::Dynamic;
    d.useGravity = false;
    d.restitution = 1.0f;
    d.position = {0, 5, 0};
    d.userId = 60;
    BodyId ball = world.createBody(d);
    // At 20 m/s the ball moves 0.4 m a step, so bounds predicted along the old direction are
    // clearly off after the bounce.
    world.setVelocity(ball, {20, 0, 0});
    // Stops at the first step that has turned the ball round, because another step would bring its
    // bounds up to date. The limit of 50 steps ends the loop if it never bounces.
    for (int i = 0; i < 50 && world.velocity(ball).x > 0; ++i) world.step(kStep);
    ASSERT_LT(world.velocity(ball).x, 0.0f) << "it bounced";
    glm::vec3 p = world.position(ball);
    // Down through the ball's trailing side, which lies beyond where the step predicted it.
    auto hit = world.raycast({p.x - 0.4f, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 60u);
    // 0.4 m from the centre of a sphere of radius 0.5, the surface is the root of 0.25 - 0.16,
    // that is 0.3 m, above the centre.
    EXPECT_NEAR(hit->point.y, p.y + 0.3f, 0.01f);
}

TEST_F(World, MeshIsHitFromEitherSideAndCarriesBodies) {
    BodyDesc d;
    // Two triangles form a flat 10 x 10 m square. They are wound so that their own normals point
    // up, which makes the ray from below meet the back of the mesh.
    d.shape = ShapeDesc::mesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    d.position = {0, 3, 0};
    d.userId = 70;
    world.createBody(d);
    auto down = world.raycast({1, 10, 1}, {0, -1, 0}, 20);
    auto up = world.raycast({1, 1, 1}, {0, 1, 0}, 20);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->userId, 70u);
    EXPECT_NEAR(down->distance, 7.0f, 1e-3f);
    EXPECT_NEAR(down->normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(up->userId, 70u);
    // From below the normal is turned to face the ray, so it points down although the triangles
    // face up.
    EXPECT_NEAR(up->normal.y, -1.0f, 1e-3f);
    BodyId ball = dynamicBox({1, 5, 1}, 71, glm::vec3(0.5f));
    run(2.0f);
    // The mesh lies at y = 3, and the box of 0.5 rests with its centre 0.25 above it.
    EXPECT_NEAR(world.position(ball).y, 3.25f, 0.05f);
}

// A dumbbell: one dynamic body of two spheres (parts 80 and 81, the second on layer 3).
TEST_F(World, PartsOfOneBodyReportTheirOwnContactsHitsAndLayers) {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.position = {0, 3, 0};
    // The body has an id besides those of its parts, so that the test can show events and hits do
    // not use it.
    d.userId = 79;
    BodyPart left, right;
    left.shape = ShapeDesc::sphere(0.5f);
    // Positions of parts are relative to the body: the balls start at x = -1 and 1, both at y = 3.
    left.position = {-1, 0, 0};
    left.userId = 80;
    right.shape = ShapeDesc::sphere(0.5f);
    right.position = {1, 0, 0};
    right.userId = 81;
    right.layer = 3;
    d.parts = {left, right};
    BodyId bell = world.createBody(d);
    ASSERT_TRUE(bell.valid());
    // Spans x from 0.6 to 1.4, while the left ball reaches only to -0.5, so part 81 alone can
    // enter it.
    staticBox({1, 0.5f, 0}, {0.8f, 1, 0.8f}, 90, true);  // a trigger around where the right ball lands
    run(2.0f);
    EXPECT_NEAR(world.position(bell).y, 0.5f, 0.02f) << "both balls carry it";
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 80, 1000), 1);
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 81, 1000), 1);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 81, 90), 1);
    EXPECT_EQ(count(Phase::Begin, Kind::Trigger, 80, 90), 0);
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 79, 1000), 0) << "parts, not the body, touch";

    auto hit = world.raycast({1, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 81u);
    // The same ray without layer 3: the mask is applied to each part, so the body cannot be hit
    // here even though its other part is on an allowed layer.
    hit = world.raycast({1, 10, 0}, {0, -1, 0}, 20, ~(1u << 3));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 1000u) << "through the masked part to the ground";
    // From inside the left ball, only that ball is passed over: the right one is hit.
    glm::vec3 at = world.position(bell);
    // Starts at x = -1.1, inside the left ball that covers -1.5 to -0.5. The right ball's near
    // side is at 0.5, hence 1.6.
    hit = world.raycast(at + glm::vec3(-1.1f, 0, 0), {1, 0, 0}, 5);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 81u);
    EXPECT_NEAR(hit->distance, 1.6f, 1e-2f);

    // The right ball goes: its contacts end (queued), the left one's carry on without a new begin.
    seen.clear();
    // The list replaces all parts. The left one is given again unchanged and must keep its contact
    // with the ground through the exchange.
    ASSERT_TRUE(world.setParts(bell, {left}));
    // Fetches the ends without waiting for a step and empties the queue.
    auto ends = world.takeQueuedEnds();
    // The right ball had two contacts, one with the ground and one with the trigger, and each
    // gives its own end.
    ASSERT_EQ(ends.size(), 2u);
    for (const auto& e : ends) EXPECT_TRUE(e.userA == 81 || e.userB == 81);
    run(0.5f);
    EXPECT_EQ(count(Phase::Begin, Kind::Collision, 80, 1000), 0);
    EXPECT_EQ(count(Phase::End, Kind::Collision, 80, 1000), 0);
    EXPECT_TRUE(world.step(kStep));
    EXPECT_TRUE(world.events().empty()) << "the taken ends are not published again";
}

// Spring joints: a 1 kg ball on a joint to a world point, between 2 and 4 m.
class Spring : public World {
  protected:
    BodyId ball;
    // High enough that a ball on its joint hangs well clear of the ground.
    glm::vec3 anchor{0, 20, 0};

    // No second body is set, so connectedAnchor is a point in the world. Call this before
    // distance() or any use of ball, which has no valid body until then.
    void hang(glm::vec3 start, bool gravity, float spring, float damper) {
        BodyDesc d;
        d.shape = ShapeDesc::sphere(0.25f);
        d.type = BodyType::Dynamic;
        d.position = start;
        d.useGravity = gravity;
        ball = world.createBody(d);
        SpringJointDesc j;
        j.a = ball;
        j.connectedAnchor = anchor;
        j.minDistance = 2.0f;
        j.maxDistance = 4.0f;
        j.spring = spring;
        j.damper = damper;
        // Ends hang only, not the test that called it, if the joint is refused.
        ASSERT_TRUE(world.addSpringJoint(j).valid());
    }
    // From the ball's centre to the anchor, the length that minDistance and maxDistance limit.
    float distance() const { return glm::length(world.position(ball) - anchor); }
};

TEST_F(Spring, WithoutGravityItSettlesBetweenMinimumAndMaximum) {
    // Out beyond the maximum and flying away: the rope catches it and it stays within the band.
    hang(anchor + glm::vec3(9, 0, 0), false, 20.0f, 2.0f);
    world.setVelocity(ball, {3, 0, 1});
    run(10.0f);
    float lo = 1e9f, hi = 0;
    // The first ten seconds are for settling. This run then samples the distance before each of
    // its 150 steps, so a swing out of the band cannot slip between samples.
    run(3.0f, [&] {
        lo = std::min(lo, distance());
        hi = std::max(hi, distance());
    });
    EXPECT_GE(lo, 2.0f - 0.1f);
    EXPECT_LE(hi, 4.0f + 0.1f);
}

TEST_F(Spring, PushesOutWhenCloserThanTheMinimum) {
    // 0.5 m from the anchor is well below the minimum of 2, so here the spring has to push.
    hang(anchor + glm::vec3(0.5f, 0, 0), false, 20.0f, 2.0f);
    run(5.0f);
    EXPECT_GE(distance(), 2.0f - 0.1f);
    EXPECT_LE(distance(), 4.0f + 0.1f);
}

TEST_F(Spring, HungUnderGravityItStretchesByWeightOverSpring) {
    // Starts 3 m below the anchor, inside the band, where the joint gives no support. The ball
    // falls past 4 m until 100 N/m balance its weight of 9.81 N, which takes 0.098 m more: 4.098 m
    // in all.
    hang(anchor + glm::vec3(0, -3, 0), true, 100.0f, 5.0f);
    run(10.0f);
    // Inside the band nothing holds it; it hangs where the spring carries its weight.
    EXPECT_NEAR(distance(), 4.0f + 9.81f / 100.0f, 0.02f);
    EXPECT_NEAR(world.position(ball).x, 0.0f, 1e-3f);
}

TEST_F(Spring, JointBetweenTwoBodiesPullsBothAndGoesWithThem) {
    BodyDesc d;
    d.shape = ShapeDesc::sphere(0.25f);
    d.type = BodyType::Dynamic;
    d.useGravity = false;
    d.position = {-5, 10, 0};
    BodyId left = world.createBody(d);
    d.position = {5, 10, 0};
    BodyId right = world.createBody(d);
    SpringJointDesc j;
    // Both ends are bodies this time, 10 m apart with a maximum of 2, so the joint pulls from the
    // start.
    j.a = left;
    j.b = right;
    j.maxDistance = 2.0f;
    j.spring = 20.0f;
    j.damper = 2.0f;
    JointId joint = world.addSpringJoint(j);
    run(1.0f);
    EXPECT_GT(world.position(left).x, -5.0f);
    EXPECT_LT(world.position(right).x, 5.0f);
    // Equal masses and opposite pulls keep the pair symmetric about x = 0, so one position mirrors
    // the other.
    EXPECT_NEAR(world.position(left).x, -world.position(right).x, 1e-3f) << "equal and opposite";
    world.destroyBody(right);
    // A joint cannot outlast either of its bodies: destroying one removes it, and its id no longer
    // counts as existing.
    EXPECT_FALSE(world.exists(joint));
}

// Bad input: each case is refused or clamped with a warning, and the world goes on working.
struct BadInput {
    const char* name;
    std::function<bool(PhysicsWorld&, BodyId box)> call;  // true when the call was refused
};

class BadInputTable : public World, public ::testing::WithParamInterface<BadInput> {
  protected:
    // Shared because the logger's sink list holds shared pointers; the fixture keeps one to read
    // the messages and to find the sink again in TearDown.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    void SetUp() override {
        World::SetUp();
        sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        // Lets only warnings and worse in, so an informational line cannot pass for the expected
        // warning.
        sink->set_level(spdlog::level::warn);
        log::get().sinks().push_back(sink);
    }
    void TearDown() override {
        // The logger outlives the test. Without this removal each case would leave its sink
        // behind, and later messages would go to all of them.
        auto& sinks = log::get().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
};

TEST_P(BadInputTable, IsRefusedWithAWarningAndLeavesTheWorldWorking) {
    BodyId box = dynamicBox({0, 5, 0}, 7);
    // True means the case went as its row demands: a refusal, or for the clamped inputs a valid
    // result with the corrected value.
    EXPECT_TRUE(GetParam().call(world, box));
    EXPECT_FALSE(sink->last_formatted().empty()) << "a warning says what was wrong";
    run(3.0f);
    EXPECT_NEAR(world.position(box).y, 0.5f, 0.05f) << "the falling box still lands";
    glm::vec3 p = world.position(box);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Rows that manage to create a further body put it at x = 20 or 30, so along this line there
    // is only the box and the ground.
    auto hit = world.raycast({0, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->userId, 7u);
}

// A static unit box, since neither type nor userId is set. Rows change the one field they are
// about and leave the rest valid.
static BodyDesc boxAt(glm::vec3 p) {
    BodyDesc d;
    d.shape = ShapeDesc::box({1, 1, 1});
    d.position = p;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTable,
    ::testing::Values(
        BadInput{"NaNPosition", [](PhysicsWorld& w, BodyId) { return !w.createBody(boxAt({kNaN, 0, 0})).valid(); }},
        BadInput{"InfinitePosition",
                 [](PhysicsWorld& w, BodyId) { return !w.createBody(boxAt({0, kInf, 0})).valid(); }},
        BadInput{"ZeroRotation",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 0, 0});
                     // An all-zero quaternion has no length and cannot be normalised into a
                     // rotation.
                     d.rotation = glm::quat(0, 0, 0, 0);
                     return !w.createBody(d).valid();
                 }},
        BadInput{"NaNPoseOnALiveBody",
                 [](PhysicsWorld& w, BodyId b) { return !w.setPose(b, {0, kNaN, 0}, glm::quat(1, 0, 0, 0)); }},
        BadInput{"NaNRotationOnALiveBody",
                 [](PhysicsWorld& w, BodyId b) { return !w.setPose(b, {0, 5, 0}, glm::quat(kNaN, 0, 0, 0)); }},
        BadInput{"NaNBoxSize",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 0, 0});
                     d.shape.size = {1, kNaN, 1};
                     return !w.createBody(d).valid();
                 }},
        BadInput{"NegativeBoxSizeIsTakenByItsMagnitude",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 1, 0});
                     d.shape.size = {-2, -2, -2};
                     if (!w.createBody(d).valid()) return false;
                     auto hit = w.raycast({20, 10, 0}, {0, -1, 0}, 20);
                     // Taken as 2 m, the box at y = 1 has its top at 2, so the ray from 10 travels
                     // 8. The distance proves that the magnitude was used, not just that a body
                     // came out.
                     return hit && std::abs(hit->distance - 8.0f) < 1e-3f;
                 }},
        BadInput{"NegativeSphereRadius",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 1, 0});
                     d.shape = ShapeDesc::sphere(-1.0f);
                     if (!w.createBody(d).valid()) return false;
                     auto hit = w.raycast({20, 10, 0}, {0, -1, 0}, 20);
                     // A radius of 1 puts the top at y = 2, again 8 m below the ray's start.
                     return hit && std::abs(hit->distance - 8.0f) < 1e-2f;
                 }},
        BadInput{"CapsuleOnAnUnknownAxis",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 1, 0});
                     // The third argument is the axis, for which 0, 1 and 2 stand for x, y and z;
                     // 7 is none of them.
                     d.shape = ShapeDesc::capsule(0.5f, 2.0f, 7);
                     return !w.createBody(d).valid();
                 }},
        BadInput{"NegativeMassAtCreationBecomesOne",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d = boxAt({20, 3, 0});
                     d.type = BodyType::Dynamic;
                     d.mass = -5;
                     BodyId id = w.createBody(d);
                     // The body is made all the same, and its mass is read back to show what the
                     // -5 was turned into.
                     return id.valid() && w.mass(id) == 1.0f;
                 }},
        BadInput{"NegativeMass", [](PhysicsWorld& w, BodyId b) { return !w.setMass(b, -1) && w.mass(b) == 1.0f; }},
        BadInput{"NaNMass", [](PhysicsWorld& w, BodyId b) { return !w.setMass(b, kNaN) && w.mass(b) == 1.0f; }},
        BadInput{"NaNForce", [](PhysicsWorld& w, BodyId b) { return !w.addForce(b, {kNaN, 0, 0}); }},
        BadInput{"InfiniteImpulse",
                 [](PhysicsWorld& w, BodyId b) { return !w.addForce(b, {0, kInf, 0}, ForceMode::Impulse); }},
        BadInput{"UnknownForceMode",
                 [](PhysicsWorld& w, BodyId b) { return !w.addForce(b, {0, 1000, 0}, static_cast<ForceMode>(10)); }},
        BadInput{"NaNVelocity", [](PhysicsWorld& w, BodyId b) { return !w.setVelocity(b, {0, kNaN, 0}); }},
        BadInput{"NaNGravity",
                 [](PhysicsWorld& w, BodyId) {
                     w.setGravity({0, kNaN, 0});
                     // setGravity is not asked for a result here; that the default value is still
                     // in place shows the refusal.
                     return w.gravity() == glm::vec3(0, -9.81f, 0);
                 }},
        BadInput{"ZeroLengthRay", [](PhysicsWorld& w, BodyId) { return !w.raycast({0, 10, 0}, {0, 0, 0}, 20); }},
        BadInput{"NaNRayDirection",
                 [](PhysicsWorld& w, BodyId) { return !w.raycast({0, 10, 0}, {0, kNaN, 0}, 20); }},
        BadInput{"NaNRayOrigin", [](PhysicsWorld& w, BodyId) { return !w.raycast({kNaN, 10, 0}, {0, -1, 0}, 20); }},
        BadInput{"NegativeRayLength",
                 [](PhysicsWorld& w, BodyId) { return !w.raycast({0, 10, 0}, {0, -1, 0}, -1); }},
        BadInput{"NaNStep", [](PhysicsWorld& w, BodyId) { return !w.step(kNaN); }},
        BadInput{"NegativeStep", [](PhysicsWorld& w, BodyId) { return !w.step(-0.02f); }},
        BadInput{"LayerOutOfRange", [](PhysicsWorld& w, BodyId b) { return !w.setLayer(b, 32) && w.layer(b) == 0; }},
        BadInput{"MeshIndexOutOfRange",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d;
                     // Three vertices have the indices 0 to 2, so 3 is the first one beyond the
                     // end.
                     d.shape = ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3});
                     return !w.createBody(d).valid();
                 }},
        BadInput{"MeshWithoutArea",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d;
                     // The three points lie on one line, so the only triangle has no area and no
                     // normal.
                     d.shape = ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
                     return !w.createBody(d).valid();
                 }},
        BadInput{"DynamicMeshBecomesKinematic",
                 [](PhysicsWorld& w, BodyId) {
                     BodyDesc d;
                     d.shape = ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
                     d.type = BodyType::Dynamic;
                     d.position = {30, 0, 0};
                     BodyId id = w.createBody(d);
                     // The mesh is accepted, but not as a dynamic body: its type reads back as
                     // kinematic, so it stays in place instead of falling.
                     return id.valid() && w.type(id) == BodyType::Kinematic;
                 }},
        BadInput{"StaleId",
                 [](PhysicsWorld& w, BodyId) {
                     BodyId other = w.createBody(boxAt({20, 0, 0}));
                     w.destroyBody(other);
                     // Two different calls with the id of a destroyed body, and both must refuse.
                     return !w.addForce(other, {0, 1, 0}) && !w.setEnabled(other, false);
                 }},
        BadInput{"JointWithNaN",
                 [](PhysicsWorld& w, BodyId b) {
                     SpringJointDesc j;
                     j.a = b;
                     j.spring = kNaN;
                     return !w.addSpringJoint(j).valid();
                 }},
        BadInput{"JointToItself",
                 [](PhysicsWorld& w, BodyId b) {
                     SpringJointDesc j;
                     j.a = b;
                     j.b = b;
                     return !w.addSpringJoint(j).valid();
                 }},
        BadInput{"JointMinimumAboveMaximumIsSwapped",
                 [](PhysicsWorld& w, BodyId b) {
                     // Swapped to 0..60 from the world point far above: the box is inside the band.
                     SpringJointDesc j;
                     j.a = b;
                     j.connectedAnchor = {0, 50, 0};
                     j.minDistance = 60;
                     j.maxDistance = 0;
                     // The box is 45 m from the anchor at first and 49.5 m once it has landed.
                     // Both lie within 0 to 60, so the joint does not pull and the landing check
                     // of the test still holds.
                     return w.addSpringJoint(j).valid();
                 }}),
    CaseName());

TEST_F(World, LockedAxesAndForceModes) {
    BodyDesc d;
    d.shape = ShapeDesc::box({1, 1, 1});
    d.type = BodyType::Dynamic;
    d.useGravity = false;
    d.mass = 2.0f;
    d.position = {0, 10, 0};
    BodyId b = world.createBody(d);
    // Impulse and velocity change act at once; an impulse is divided by the mass.
    world.addForce(b, {4, 0, 0}, ForceMode::Impulse);
    // Read without a step in between: 4 divided by the mass of 2 gives 2 m/s at once.
    EXPECT_NEAR(world.velocity(b).x, 2.0f, 1e-5f);
    world.addForce(b, {0, 0, 3}, ForceMode::VelocityChange);
    // Here the mass plays no part: the 3 is added to the velocity as it is.
    EXPECT_NEAR(world.velocity(b).z, 3.0f, 1e-5f);
    // Force and acceleration act over the next step: 10 N on 2 kg and 5 m/s2 both give 0.1 m/s.
    world.setVelocity(b, {0, 0, 0});
    // Along x the mass counts, 10 / 2 x 0.02 = 0.1 m/s; the acceleration along z gives 5 x 0.02 =
    // 0.1 as it stands. On separate axes the two can be read apart after a single step.
    world.addForce(b, {10, 0, 0}, ForceMode::Force);
    world.addForce(b, {0, 0, 5}, ForceMode::Acceleration);
    world.step(kStep);
    EXPECT_NEAR(world.velocity(b).x, 0.1f, 1e-4f);
    EXPECT_NEAR(world.velocity(b).z, 0.1f, 1e-4f);
    world.step(kStep);
    EXPECT_NEAR(world.velocity(b).x, 0.1f, 1e-4f) << "a force lasts one step";
    // Locked axes take nothing.
    world.setLockedAxes(b, {true, false, false}, {true, true, true});
    world.setVelocity(b, {0, 0, 0});
    // The push is along the locked x axis and 0.5 m above the centre, so on a free body it would
    // cause both a drift and a spin. Both must come out as exactly zero.
    world.addForceAtPosition(b, {5, 0, 0}, world.position(b) + glm::vec3(0, 0.5f, 0), ForceMode::Impulse);
    EXPECT_EQ(world.velocity(b).x, 0.0f);
    EXPECT_EQ(glm::length(world.angularVelocity(b)), 0.0f);
}

TEST_F(World, DebugLinesOutlineEveryEnabledBody) {
    BodyId box = dynamicBox({0, 5, 0});
    // The ground and the box, twelve edges each, make 24 lines. Disabling the box must take its
    // twelve away and leave the ground's.
    size_t both = world.debugLines().size();
    world.setEnabled(box, false);
    size_t groundOnly = world.debugLines().size();
    EXPECT_EQ(groundOnly, 12u) << "a box is twelve edges";
    EXPECT_EQ(both, 24u);
}

}  // namespace
}  // namespace mb
