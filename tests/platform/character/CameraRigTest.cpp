// The camera rig over a target, with the look axes fed as the desktop program feeds them.
#include "platform/character/CameraRig.h"

#include "CharacterTestSupport.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

#include <gtest/gtest.h>

namespace mb::chartest {
namespace {

constexpr double kFrame = 1.0 / 50.0;
const glm::vec3 kCamOffset{0.0f, 0.0f, -4.0f};

// Builds the rig as three nested objects: the root, a pivot 1.6 up, and the camera 4 behind the
// pivot on its local z. Nothing here assigns the rig's target, pivot or camera, so the rig has to
// find them itself, the target being tagged "Player".
class CameraRigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.addScene("Rig", [this](Scene&) {
            target = SceneObject::create("Target");
            target->tag = "Player";
            SceneObject* root = SceneObject::create("PlayerCam");
            SceneObject* pivot = SceneObject::create("Pivot", &root->transform());
            pivot->transform().setLocalPosition({0.0f, 1.6f, 0.0f});
            SceneObject* cam = SceneObject::create("Camera", &pivot->transform());
            cam->transform().setLocalPosition(kCamOffset);
            cam->add<Camera>()->isMain = true;
            // Added last, when the pivot and camera it needs are already in place.
            rig = root->add<CameraRig>();
        });
        ASSERT_TRUE(engine.loadSceneNow("Rig"));
    }
    // Feeds the axes for exactly one frame and then zeroes them, so that later steps in the same
    // test do not go on turning the rig.
    void look(float x, float y) {
        Input::state().setAxis("Mouse X", x, "mouse");
        Input::state().setAxis("Mouse Y", y, "mouse");
        engine.step(kFrame);
        Input::state().setAxis("Mouse X", 0.0f, "mouse");
        Input::state().setAxis("Mouse Y", 0.0f, "mouse");
    }
    Transform& camera() { return rig->cam->transform(); }

    Engine engine;
    SceneObject* target = nullptr;
    CameraRig* rig = nullptr;
};

TEST_F(CameraRigTest, FindsThePlayerJumpsToItAndThenEasesAfterIt) {
    target->transform().setPosition({40.0f, 0.0f, 0.0f});  // a level's start, far from the origin
    engine.step(kFrame);
    EXPECT_EQ(rig->target.get(), target);
    // Compared exactly: on the first frame the rig must take over the position, not merely come
    // near it.
    EXPECT_EQ(rig->transform()->position(), target->transform().position()) << "no sweep across the city";

    // A move of 10 is eased and the move of 80 below is jumped, so the rig's cut-off lies
    // somewhere between the two.
    target->transform().setPosition({50.0f, 0.0f, 0.0f});  // running
    engine.step(kFrame);
    const float gap = glm::length(rig->transform()->position() - target->transform().position());
    EXPECT_GT(gap, 1.0f) << "it eases, it does not jump";
    EXPECT_LT(gap, 10.0f);
    engine.step(kFrame, 100);
    EXPECT_NEAR(glm::length(rig->transform()->position() - target->transform().position()), 0.0f, 0.01f);

    target->transform().setPosition({50.0f, 0.0f, 80.0f});  // a respawn beside a car
    engine.step(kFrame);
    EXPECT_EQ(rig->transform()->position(), target->transform().position());
}

TEST_F(CameraRigTest, MouseTurnsAndTiltsWithinItsLimits) {
    look(10.0f, 0.0f);
    EXPECT_NEAR(rig->lookAngle(), 15.0f, 1e-4f) << "turnSpeed degrees per unit";
    // Checks that the angle also reaches the transform. At zero yaw the rig faces +z, so atan2(x,
    // z) gives the yaw.
    const glm::vec3 f = rig->transform()->forward();
    EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), 15.0f, 1e-3f);

    // 20 units at 1.5 degrees each make 30, and looking up is the negative direction.
    look(0.0f, 20.0f);  // up
    EXPECT_NEAR(rig->tiltAngle(), -30.0f, 1e-4f);
    // This asks for 150 degrees more, so the clamp must act. tiltMin is held as a positive size,
    // hence the minus sign in the check.
    look(0.0f, 100.0f);
    EXPECT_NEAR(rig->tiltAngle(), -rig->tiltMin, 1e-4f) << "looking up stops at tiltMin";
    look(0.0f, -1000.0f);
    EXPECT_NEAR(rig->tiltAngle(), rig->tiltMax, 1e-4f) << "looking down stops at tiltMax";
    // With the camera 4 from the pivot, a rise of more than 3 needs a tilt above about 49 degrees.
    EXPECT_GT(camera().position().y, rig->pivot->transform().position().y + 3.0f)
        << "looking down, the camera is up and behind";
}

TEST_F(CameraRigTest, PausedGameDoesNotTurn) {
    // The axes still carry input during the frame, so only the zero time scale can keep both
    // angles at 0.
    Time::setTimeScale(0.0f);
    look(10.0f, 10.0f);
    EXPECT_FLOAT_EQ(rig->lookAngle(), 0.0f);
    EXPECT_FLOAT_EQ(rig->tiltAngle(), 0.0f);
}

TEST_F(CameraRigTest, WeaponActiveTurnsTheTargetToTheLookAngle) {
    look(20.0f, 0.0f);
    const glm::quat before = target->transform().rotation();
    EXPECT_EQ(before, glm::quat(1, 0, 0, 0)) << "without the pistol the character keeps its own heading";
    rig->weaponActive = true;
    // The first look made 30 degrees and this one brings the total to 60. The target must take the
    // whole angle, including the part turned before the weapon became active.
    look(20.0f, 0.0f);
    const glm::vec3 f = target->transform().forward();
    EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), 60.0f, 1e-3f);
    EXPECT_NEAR(f.y, 0.0f, 1e-6f) << "the horizontal look angle only";
}

TEST_F(CameraRigTest, AWallBehindPullsTheCameraInAndItEasesBackOut) {
    engine.step(kFrame);
    EXPECT_NEAR(camera().localPosition().z, kCamOffset.z, 1e-4f);
    SceneObject* wall = box("Wall", {0.0f, 1.6f, -2.0f}, {6.0f, 6.0f, 0.2f});
    // Brings the physics world up to date with the wall just placed, so that the rig's next step
    // can find it.
    Physics::syncTransforms();
    // A single frame is enough for the pull-in, whereas the way back out after the wall is gone
    // takes many.
    engine.step(kFrame);
    // The wall's face is 1.9 from the pivot; the camera stops short of it.
    EXPECT_NEAR(camera().localPosition().z, -(1.9f - rig->wallClearance), 0.02f);
    Object::destroy(wall);
    engine.step(kFrame);
    const float justAfter = camera().localPosition().z;
    // One frame after the wall is gone the camera must still be nearer than 3.5; it then gets 150
    // frames, 3 seconds, to return to 4.
    EXPECT_GT(justAfter, kCamOffset.z + 0.5f) << "it does not snap back";
    engine.step(kFrame, 150);
    EXPECT_NEAR(camera().localPosition().z, kCamOffset.z, 0.01f);
}

}  // namespace
}  // namespace mb::chartest
