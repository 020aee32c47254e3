// The shown body's limbs follow the character's state, found by the names the body builder gives them.
#include "game/support/PlayerTestSupport.h"

#include "engine/anim/Animator.h"
#include "game/cast/BodyParts.h"
#include "game/play/CurrentPlayer.h"

#include <gtest/gtest.h>

namespace {

class PlayerPoseTest : public mbtest::PlayerWorld {
  protected:
    mb::Transform& limb(const char* name) {
        mb::SceneObject* body = player.bodies[static_cast<size_t>(player.controller->playerNo)];
        return *body->transform().find("Mesh")->find(name);
    }
    // The limb's direction from its joint, in the character's frame (+z ahead, -y down).
    glm::vec3 pointing(const char* name) { return limb(name).localRotation() * glm::vec3(0, -1, 0); }
};

TEST_F(PlayerPoseTest, RunningSwingsTheLegsAgainstEachOther) {
    mb::Prefs::setInt("SelectedPlayer", 3);
    build();
    mb::Input::state().setAxis("Vertical", 1.0f, "test");
    seconds(0.55);  // into the run, a quarter of a stride
    mb::Input::state().setAxis("Vertical", 0.0f, "test");
    ASSERT_EQ(player.animator->currentStateName(), "Run");
    const glm::vec3 left = pointing("LeftLeg"), right = pointing("RightLeg");
    EXPECT_GT(std::abs(left.z), 0.2f) << "the legs are swinging";
    EXPECT_LT(left.z * right.z, 0.0f) << "one forward, one back";
}

TEST_F(PlayerPoseTest, ADrawnPistolIsHeldOutAhead) {
    build();
    player.controller->PistolOn();
    steps(2);
    const glm::vec3 arm = pointing("RightArm");
    EXPECT_NEAR(arm.z, 1.0f, 1e-3f);
    EXPECT_NEAR(pointing("LeftArm").y, -1.0f, 0.05f) << "the other arm hangs";
    player.controller->PistolOff();
    steps(2);
    EXPECT_LT(pointing("RightArm").y, -0.9f);
}

// A pose keeps the animator it found; one destroyed is never used, and one added after is found.
TEST(KeptAnimator, FollowsTheAnimatorThatIsThere) {
    mb::Engine engine;
    engine.addScene("S", [](mb::Scene&) {});
    ASSERT_TRUE(engine.loadSceneNow("S"));
    mb::SceneObject* o = mb::SceneObject::create("Body");
    auto* pose = o->add<mb::Component>();
    mb::game::cast::KeptAnimator kept;
    EXPECT_EQ(kept.find(*pose), nullptr) << "none yet";
    mb::Animator* first = o->add<mb::Animator>();
    EXPECT_EQ(kept.find(*pose), first) << "added after the first look";
    EXPECT_EQ(kept.find(*pose), first);
    mb::Object::destroy(first);
    engine.step();
    EXPECT_EQ(kept.find(*pose), nullptr) << "destroyed";
    mb::Animator* second = o->add<mb::Animator>();
    EXPECT_EQ(kept.find(*pose), second);
}

}  // namespace
