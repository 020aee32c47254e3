// The rope on the real player character, in a small world with or without a wall ahead; and the door
// button.

#include "engine/core/Layers.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Render.h"
#include "game/play/DoorOpen.h"
#include "game/play/GrapplingGun.h"
#include "game/support/PlayerTestSupport.h"

using mb::SceneObject;
using mb::game::GamePlayController;

namespace {

// These tests press the rope button through the controller, step the world frame by frame, and
// read the result from the gun's fields and from the spring joints on the player's model. Rope
// supplies the shared wall and the shortcuts to both. A world must be built before the gun is
// used, and the button pressed before a joint can appear. The last test uses the same fixture
// without a wall, to follow a door from touch to opening.
class Rope : public mbtest::PlayerWorld {
  protected:
    // A tall wall across the character's way, `ahead` metres in front, on layer `layer`.
    void buildWithWall(float ahead, const char* layer) {
        // The box is one unit deep and centred half a unit past `ahead`, so its near face lies
        // exactly at z = ahead: for 20 it spans 20 to 21.
        build([&] {
            wall = box("Facade", {0.0f, 40.0f, ahead + 0.5f}, {60.0f, 80.0f, 1.0f});
            wall->layer = mb::Layers::index(layer);
        });
    }
    mb::game::GrapplingGun& gun() { return *player.rope; }
    size_t joints() { return player.model->componentsOf<mb::SpringJoint>().size(); }
    SceneObject* wall = nullptr;
};

// `hangs` is the single expected outcome: the joint count, the gun's state and the body's gravity
// are all derived from it.
struct WallCase {
    const char* name;
    float ahead;
    const char* layer;
    bool hangs;
    // googletest finds this by overload lookup and prints the case's name in a failure instead of
    // its raw bytes.
    friend void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }
};
class RopeReach : public Rope, public ::testing::WithParamInterface<WallCase> {};

TEST_P(RopeReach, HangsOnlyFromAWallWithinAHundredUnits) {
    const WallCase c = GetParam();
    buildWithWall(c.ahead, c.layer);
    steps(5);
    EXPECT_EQ(joints(), 0u) << "nothing before the button";
    gpc->RopeButton();
    steps(10);
    // The press registers in all three cases, even when the rope finds nothing to hang from.
    EXPECT_TRUE(GamePlayController::ropePress);
    EXPECT_EQ(gun().startMove, c.hangs);
    EXPECT_EQ(joints(), c.hangs ? 1u : 0u);
    // Gravity goes off only while the rope holds; a miss must leave it on, or the player would
    // float.
    EXPECT_EQ(player.model->component<mb::RigidBody>()->useGravity, !c.hangs);
}

INSTANTIATE_TEST_SUITE_P(Walls, RopeReach,
                         ::testing::Values(WallCase{"WallAhead", 20.0f, "Wall", true},
                                           WallCase{"WallFarAway", 90.0f, "Wall", false},
                                           WallCase{"SomethingElseAhead", 20.0f, "Default", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Rope, FirstHitFixesTheAnchorAndLaterFramesReuseItsJoint) {
    buildWithWall(20.0f, "Wall");
    gpc->RopeButton();
    steps(1);
    ASSERT_EQ(joints(), 1u);
    const glm::vec3 anchor = gun().grapplePoint;
    EXPECT_NEAR(anchor.z, 20.0f, 0.05f) << "on the wall's face";
    EXPECT_GT(anchor.y, 1.4f) << "the rope aims up the wall";
    mb::SpringJoint* joint = gun().joint.get();
    // Measured after the step, so the player may have moved slightly since the joint's limits were
    // set; the tolerances below absorb that. A distance of 30 would give limits of 24 and 7.5.
    const float d = glm::distance(player.model->transform().position(), anchor);
    EXPECT_FALSE(joint->autoConfigureConnectedAnchor);
    EXPECT_EQ(joint->connectedAnchor, anchor);
    EXPECT_NEAR(joint->maxDistance, 0.8f * d, 0.05f);
    EXPECT_NEAR(joint->minDistance, 0.25f * d, 0.05f);
    EXPECT_FLOAT_EQ(joint->spring, 4.5f * player.model->component<mb::RigidBody>()->mass) << "4.5 per kilogram";

    // The wall moves closer: the anchor stays where the rope first struck, and no second joint comes.
    moveTo(wall, {0.0f, 40.0f, 10.5f});
    steps(100);
    EXPECT_EQ(joints(), 1u);
    // Comparing the pointer catches a joint that was destroyed and replaced, which the count alone
    // would miss.
    EXPECT_EQ(gun().joint.get(), joint);
    EXPECT_EQ(gun().grapplePoint, anchor);
    EXPECT_LT(glm::distance(player.model->transform().position(), anchor), d - 1.0f)
        << "the rope pulls the player up toward the anchor";
}

TEST_F(Rope, RopeIsDrawnFromTheGunTipRunningOutTowardTheAnchor) {
    buildWithWall(20.0f, "Wall");
    const size_t before = engine.system<mb::RenderSystem>().gather().items.size();
    gpc->RopeButton();
    steps(1);
    mb::LineRenderer* line = gun().lr.get();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->positionCount(), 2);
    const glm::vec3 tip = gun().gunTip->transform().position();
    EXPECT_EQ(line->position(0), tip);
    // The anchor stays fixed, so this gap and the later one are measured to the same point. It
    // must be above zero: after one frame the drawn end may not have arrived yet.
    const float first = glm::distance(line->position(1), gun().grapplePoint);
    steps(30);
    const float later = glm::distance(line->position(1), gun().grapplePoint);
    EXPECT_LT(later, first * 0.1f) << "the drawn end runs out to the anchor";
    EXPECT_EQ(line->position(0), gun().gunTip->transform().position()) << "and leaves from the tip as it moves";
    EXPECT_EQ(engine.system<mb::RenderSystem>().gather().items.size(), before + 1) << "one segment on screen";
}

// ---------------------------------------------------------------- the door button

TEST_F(Rope, DoorButtonOpensTheDoorTouchedHidesItselfAndSounds) {
    SceneObject* door = nullptr;
    SceneObject* button = nullptr;
    build([&] {
        door = volume("DoorTrigger", "DoorInside");
        door->add<mb::game::DoorOpen>();
        button = SceneObject::create("doorOpenButton");
        // Hidden at first, so that only the touch can explain its being active below.
        button->setActive(false);
    });
    gpc->doorOpenButton = button;
    touch(door);
    EXPECT_TRUE(button->activeSelf());
    gpc->DoorOpenPress();
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(door->component<mb::Collider>()->enabled()) << "the door opened: its trigger is off";
    EXPECT_EQ(heard("door_close"), 1);
}

}  // namespace
