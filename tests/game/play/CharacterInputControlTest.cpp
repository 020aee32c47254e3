// The player's input on the real character: the stick relative to the camera, walking into walls,
// climbing, letting go and the push in front of other objects.
#include "game/support/PlayerTestSupport.h"

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"

#include <gtest/gtest.h>

using mb::SceneObject;
using mb::Input;
using mb::game::CharacterInputControl;

namespace {

class CharacterInputTest : public mbtest::PlayerWorld {
  protected:
    ~CharacterInputTest() override { Input::state().releaseAll(); }

    CharacterInputControl& input() { return *player.input; }
    mb::RigidBody& body() { return *player.model->component<mb::RigidBody>(); }
    glm::vec3 position() const { return player.model->transform().position(); }
    void stick(float h, float v) {
        Input::state().setAxis("Horizontal", h, "test");
        Input::state().setAxis("Vertical", v, "test");
    }
    void pressJump() {
        Input::state().setButton("Jump", true, "test");
        steps(1);
        Input::state().setButton("Jump", false, "test");
    }
    // A building face on the layer "Wall", across the character's path `ahead` metres in front.
    static SceneObject* wall(float ahead, float height = 30.0f, float depth = 1.0f) {
        SceneObject* w = box("Building", {0.0f, height * 0.5f, ahead + depth * 0.5f}, {20.0f, height, depth});
        w->layer = mb::Layers::index("Wall");
        return w;
    }
    bool wallPose() { return player.animator->getBool("Wall"); }
};

TEST_F(CharacterInputTest, StickIsRelativeToTheCamera) {
    build();
    player.rig->setLookAngle(90.0f);  // looking along +x
    steps(1);
    stick(0.0f, 1.0f);
    steps(1);
    EXPECT_NEAR(input().m_Move.x, 1.0f, 1e-4f);
    EXPECT_NEAR(input().m_Move.z, 0.0f, 1e-4f);
    EXPECT_NEAR(input().m_Move.y, 0.0f, 1e-6f) << "the camera's tilt does not lift the move";
    stick(1.0f, 0.0f);
    steps(1);
    EXPECT_NEAR(input().m_Move.z, -1.0f, 1e-4f) << "right of a camera looking along +x is -z";
    stick(0.0f, 1.0f);
    seconds(1.5);
    EXPECT_GT(position().x, 3.0f) << "and the character goes where the camera looks";
}

TEST_F(CharacterInputTest, WithoutAMainCameraTheStickFollowsTheSceneAxesAndSaysSoOnce) {
    mbtest::LogCapture log;
    build({}, /*withCamera=*/false);
    EXPECT_FALSE(input().m_Cam);
    stick(1.0f, 1.0f);
    seconds(1.0);
    EXPECT_EQ(input().m_Move, glm::vec3(1.0f, 0.0f, 1.0f));
    EXPECT_GT(position().x, 1.0f);
    EXPECT_GT(position().z, 1.0f);
    EXPECT_EQ(log.count(spdlog::level::warn, "no main camera"), 1);
}

TEST_F(CharacterInputTest, WalkingIntoAWallClimbsItAtFourUnitsASecond) {
    build([] { wall(2.0f); });
    mbtest::LogCapture log;
    stick(0.0f, 1.0f);
    int frames = 0;
    while (!input().isClimbing && frames++ < 100) steps(1);
    ASSERT_TRUE(input().isClimbing) << "the wall is within 1 unit once the character reaches it";
    EXPECT_GE(log.count(spdlog::level::info, "is climbing = True"), 1);
    steps(1);
    EXPECT_TRUE(wallPose()) << "the climbing pose from the next physics step";

    steps(2);
    const glm::vec3 from = position();
    seconds(1.0);
    EXPECT_NEAR(position().y - from.y, 4.0f, 0.1f) << "2 x speed units a second with speed 2";
    EXPECT_NEAR(position().z, from.z, 1e-4f) << "the climb never moves along z";
    EXPECT_NEAR(position().x, from.x, 1e-4f);
    EXPECT_TRUE(body().isKinematic) << "frozen on the wall";
    EXPECT_FALSE(body().useGravity) << "and weightless once the first waitForClimbing ran";
    EXPECT_FLOAT_EQ(player.animator->getFloat("Forward"), 1.0f);

    stick(1.0f, 0.0f);  // sideways: right input goes toward -x
    const glm::vec3 side = position();
    seconds(0.5);
    EXPECT_NEAR(position().x - side.x, -1.0f, 0.05f);
    EXPECT_NEAR(position().y, side.y, 1e-4f);
    EXPECT_FLOAT_EQ(player.animator->getFloat("Turn"), 1.0f);
}

TEST_F(CharacterInputTest, JumpLetsGoAndNoWallIsCaughtForTwoSeconds) {
    build([] { wall(0.6f); });
    stick(0.0f, 1.0f);
    seconds(1.0);
    ASSERT_TRUE(input().isClimbing);
    stick(0.0f, 0.0f);
    const float height = position().y;
    ASSERT_GT(height, 1.5f);

    pressJump();
    EXPECT_FALSE(input().isClimbing);
    EXPECT_TRUE(input().stopRay);
    EXPECT_FALSE(wallPose());
    steps(1);
    EXPECT_FALSE(body().isKinematic) << "free from the first step off the wall";
    seconds(1.0);
    EXPECT_LT(position().y, height - 1.0f) << "it drops";
    EXPECT_FALSE(input().isClimbing) << "facing the wall, but the wall test is suspended";
    seconds(0.8);
    EXPECT_FALSE(input().isClimbing);
    EXPECT_TRUE(input().stopRay);
    seconds(0.4);
    EXPECT_FALSE(input().stopRay) << "2 s after the jump the wall test runs again";
    EXPECT_TRUE(input().isClimbing) << "and catches the wall it still faces";
}

TEST_F(CharacterInputTest, ClimbingOverTheTopStepsOntoTheRoof) {
    build([] { wall(0.6f, 3.0f, 40.0f); });
    stick(0.0f, 1.0f);
    seconds(4.0);
    EXPECT_FALSE(input().isClimbing);
    EXPECT_FALSE(body().isKinematic);
    EXPECT_NEAR(position().y, 3.0f, 0.1f) << "standing on the roof";
    EXPECT_GT(position().z, 1.0f) << "walked on past the edge";
    EXPECT_TRUE(player.character->isGrounded());
}

TEST_F(CharacterInputTest, AnObjectOfAnotherLayerInFrontPushesUpward) {
    // Two characters dropped from the same height, one with a pillar (layer "Default") right in
    // front of it: the push holds that one up a little.
    build([] { box("Pillar", {0.0f, 5.0f, 0.8f}, {1.0f, 10.0f, 0.4f}); });
    mb::game::PlayerBuild other = mb::game::buildPlayerModel({20.0f, 0.0f, 0.0f});
    for (SceneObject* m : {player.model, other.model})
        m->transform().setPosition(m->transform().position() + glm::vec3(0, 6, 0));
    mb::Physics::syncTransforms();
    seconds(0.6);
    EXPECT_FALSE(input().isClimbing) << "only a \"Wall\" is climbed";
    const float pushed = position().y, free = other.model->transform().position().y;
    EXPECT_GT(pushed - free, 0.1f);
    EXPECT_LT(pushed - free, 0.6f) << "a gentle lift, not a launch";
}

// While paused (time scale 0) frames go on and physics steps do not. Neither the push in front of
// a post nor a jump press may wait through the pause and act all at once on resume.
TEST_F(CharacterInputTest, APauseInFrontOfAPostLaunchesNothingOnResume) {
    build([] { box("Post", {0.0f, 5.0f, 0.8f}, {1.0f, 10.0f, 0.4f}); });
    seconds(0.5);
    ASSERT_TRUE(player.character->isGrounded());
    const float ground = position().y;
    mb::Time::setTimeScale(0.0f);
    for (int i = 0; i < 600; ++i) steps(1);  // 10 s paused
    pressJump();  // on the last paused frame, so nothing later in the pause clears it
    mb::Time::setTimeScale(1.0f);
    steps(1);
    EXPECT_LT(body().velocity.y, 1.0f) << "no stored pushes or jump on the first step after the pause";
    seconds(1.0);
    EXPECT_LT(position().y - ground, 0.3f) << "it stays on the ground";
}

}  // namespace
