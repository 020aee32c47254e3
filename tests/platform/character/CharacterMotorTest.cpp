// The character controller on a real physics world: a capsule on flat ground, fed fixed controls.
#include "CharacterTestSupport.h"

#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mb::chartest {
namespace {

constexpr double kFrame = 0.02;  // one physics step per frame

// Puts the character on wide flat ground and runs ten steps before each test, so that every test
// begins with it settled on its feet.
class CharacterMotorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.addScene("World", [this](Scene&) {
            ground();
            player = character();
        });
        ASSERT_TRUE(engine.loadSceneNow("World"));
        settle();
    }
    void settle() { engine.step(kFrame, 10); }
    // Rounds to the nearest step, since a quotient such as 0.1 / 0.02 may come out just under a
    // whole number and a cast would then drop a step.
    void run(double seconds) { engine.step(kFrame, static_cast<int>(std::lround(seconds / kFrame))); }
    FixedControls& controls() { return *player->component<FixedControls>(); }
    CharacterMotor& tpc() { return *player->component<CharacterMotor>(); }
    glm::vec3 position() const { return player->transform().position(); }
    // Degrees from +z toward +x: 0 is ahead, 90 is to the right. Straight behind may read as 180
    // or -180, which is why the tests of a move behind take the absolute value.
    float heading() const {
        const glm::vec3 f = player->transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }

    Engine engine;
    SceneObject* player = nullptr;
};

TEST_F(CharacterMotorTest, StandsOnTheGround) {
    EXPECT_TRUE(tpc().isGrounded());
    EXPECT_NEAR(position().y, 0.0f, 0.05f);
}

// The expected speed is the push, capped at 1, times 5 times the multiplier: 0.5 gives 2.5, a push
// of 3 still gives 5, and a full push doubled gives 10.
struct SpeedCase {
    const char* name;
    float push;        // stick length, straight ahead
    float multiplier;  // move-speed multiplier (sprint doubles it)
    float expected;    // metres a second
};

class CharacterMotorSpeed : public CharacterMotorTest,
                                  public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(CharacterMotorSpeed, SpeedFollowsTheLengthOfTheMove) {
    const SpeedCase& c = GetParam();
    tpc().moveSpeedMultiplier = c.multiplier;
    controls().move = {0.0f, 0.0f, c.push};
    // Leaves the acceleration out of the measurement. The next run lasts one second, so the
    // distance travelled equals the speed.
    run(0.5);  // up to speed
    const glm::vec3 before = position();
    run(1.0);
    const glm::vec3 travelled = position() - before;
    // Allows 15 percent of the expected speed but never less than 0.15, so that the standing case
    // has some tolerance too.
    EXPECT_NEAR(travelled.z, c.expected, 0.15f * std::max(c.expected, 1.0f));
    EXPECT_NEAR(travelled.x, 0.0f, 0.05f);
    EXPECT_NEAR(position().y, 0.0f, 0.05f) << "walking keeps the feet on the ground";
    // The forward amount follows the push alone: it stays at 1 for the sprint, although the speed
    // doubles.
    EXPECT_NEAR(tpc().forwardAmount, std::min(c.push, 1.0f), 1e-4f);
}

// The last argument names each instance after its case. GoogleTest accepts only letters, digits
// and underscores there, so the names have no spaces.
INSTANTIATE_TEST_SUITE_P(Pushes, CharacterMotorSpeed,
                         ::testing::Values(SpeedCase{"Still", 0.0f, 1.0f, 0.0f},
                                           SpeedCase{"Walk", 0.5f, 1.0f, 2.5f},
                                           SpeedCase{"Run", 1.0f, 1.0f, 5.0f},
                                           SpeedCase{"LongerThanOneIsAFullPush", 3.0f, 1.0f, 5.0f},
                                           SpeedCase{"Sprint", 1.0f, 2.0f, 10.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

// Builds its own world, because the fixture's ground is one unbroken box.
TEST(CharacterMotorPaving, RunningOverASeamInThePavingStaysOnTheGround) {
    Engine engine;
    SceneObject* player = nullptr;
    engine.addScene("Paving", [&](Scene&) {
        // Two slabs with a gap between them, which the ground ray falls through for a step or two.
        box("Near", {0.0f, -0.5f, -20.0f}, {10.0f, 1.0f, 40.0f});
        // The near slab ends at z = 0 and this one begins at 20.15 - 20 = 0.15. At 5 m/s the
        // character covers 0.1 a step, so one or two steps fall in the gap.
        box("Far", {0.0f, -0.5f, 20.15f}, {10.0f, 1.0f, 40.0f});
        player = character({0.0f, 0.0f, -3.0f});
    });
    ASSERT_TRUE(engine.loadSceneNow("Paving"));
    engine.step(kFrame, 10);
    player->component<FixedControls>()->move = {0.0f, 0.0f, 1.0f};
    // Counted after each step, because a single airborne step would be over long before the end of
    // the run.
    int airborne = 0;
    for (int i = 0; i < 60; ++i) {
        engine.step(kFrame);
        if (!player->component<CharacterMotor>()->isGrounded()) ++airborne;
    }
    // Without this the count could be zero simply because the character never reached the gap.
    EXPECT_GT(player->transform().position().z, 2.0f) << "it crossed the seam";
    EXPECT_EQ(airborne, 0) << "a seam never drops the character into its jump";
    EXPECT_EQ(player->component<Animator>()->getBool("OnGround"), true);
}

TEST_F(CharacterMotorTest, TurnsTowardTheMoveThenWalksAlongIt) {
    controls().move = {1.0f, 0.0f, 0.0f};  // to its right
    // Five steps: long enough for the turn to show, too short for it to finish.
    run(0.1);
    EXPECT_GT(heading(), 5.0f) << "turning toward +x";
    EXPECT_LT(heading(), 89.0f) << "but not all at once";
    run(1.5);
    EXPECT_NEAR(heading(), 90.0f, 1.0f);
    const glm::vec3 before = position();
    run(0.5);
    EXPECT_GT(position().x - before.x, 2.0f);
    EXPECT_NEAR(position().z, before.z, 0.05f);
    // The turn amount must die away once the character faces its move, or it would go on turning.
    EXPECT_NEAR(tpc().turnAmount, 0.0f, 0.02f);
}

TEST_F(CharacterMotorTest, AMoveBehindTurnsOnTheSpotFirst) {
    controls().move = {0.0f, 0.0f, -1.0f};
    run(0.2);
    // During the first ten steps the character only turns, since its forward direction still
    // points away from the move.
    EXPECT_NEAR(position().z, 0.0f, 0.05f) << "no step backwards";
    EXPECT_GT(std::abs(heading()), 10.0f);
    run(2.0);
    EXPECT_NEAR(std::abs(heading()), 180.0f, 2.0f);
    EXPECT_LT(position().z, -1.0f) << "then it walks the way it was sent";
}

TEST_F(CharacterMotorTest, JumpLeavesTheGroundAndLandsAgain) {
    // A single press, which the brain clears after handing it over, so the loop sees one jump. Its
    // flight takes about 2 * 7 / 19.62 = 0.71 s, well within the 100 steps, which are 2 s.
    controls().jump = true;
    float highest = 0.0f;
    bool leftGround = false;
    for (int i = 0; i < 100; ++i) {
        engine.step(kFrame);
        highest = std::max(highest, position().y);
        leftGround = leftGround || !tpc().isGrounded();
    }
    EXPECT_TRUE(leftGround);
    // v^2 / (2 g m): 7 m/s against twice gravity.
    EXPECT_NEAR(highest, 7.0f * 7.0f / (2.0f * 9.81f * 2.0f), 0.25f);
    EXPECT_TRUE(tpc().isGrounded());
    EXPECT_NEAR(position().y, 0.0f, 0.05f);
}

TEST_F(CharacterMotorTest, CrouchingShrinksTheCapsuleAndBlocksTheJump) {
    auto* capsule = player->component<CapsuleCollider>();
    controls().crouch = true;
    run(0.1);
    EXPECT_TRUE(tpc().isCrouching());
    EXPECT_FLOAT_EQ(capsule->height, 0.9f);
    EXPECT_FLOAT_EQ(player->component<Animator>()->getBool("Crouch") ? 1.0f : 0.0f, 1.0f);
    // The brain clears this press when it hands it over, so it is not left waiting to fire when
    // the character stands up.
    controls().jump = true;
    run(0.5);
    EXPECT_LT(position().y, 0.05f) << "no jump from a crouch";
    controls().crouch = false;
    run(0.1);
    EXPECT_FALSE(tpc().isCrouching());
    EXPECT_FLOAT_EQ(capsule->height, 1.8f);
}

// The character crouches before the ceiling appears, because a standing capsule would overlap it.
TEST_F(CharacterMotorTest, StaysDownUnderALowCeiling) {
    controls().crouch = true;
    run(0.1);
    // Its underside is at 1.4 - 0.1 = 1.3, above the crouched capsule's 0.9 but below the standing
    // 1.8.
    box("Ceiling", {0.0f, 1.4f, 0.0f}, {4.0f, 0.2f, 4.0f});
    Physics::syncTransforms();
    controls().crouch = false;
    run(0.2);
    EXPECT_TRUE(tpc().isCrouching()) << "no head room yet";
    // The ceiling reaches 2 m ahead, so the character has to crawl further than that before there
    // is room to stand.
    controls().move = {0.0f, 0.0f, 1.0f};  // crawl out from under it
    run(2.0);
    controls().move = glm::vec3(0.0f);
    run(0.1);
    EXPECT_FALSE(tpc().isCrouching());
}

TEST_F(CharacterMotorTest, FallsEvenWithItsOwnGravityOff) {
    // A character let go from a wall may hang weightless; the controller's share of gravity still
    // brings it down.
    player->transform().setPosition({0.0f, 5.0f, 0.0f});
    player->component<RigidBody>()->useGravity = false;
    run(2.0);
    EXPECT_TRUE(tpc().isGrounded());
    EXPECT_NEAR(position().y, 0.0f, 0.05f);
}

TEST_F(CharacterMotorTest, WritesTheAnimatorsFloats) {
    auto* animator = player->component<Animator>();
    tpc().animSpeedMultiplier = 2.0f;
    // Equal parts ahead and to the right, 45 degrees off the heading, so one step must give both a
    // forward amount and a turn.
    controls().move = {0.5f, 0.0f, 0.5f};
    engine.step(kFrame);
    EXPECT_NEAR(animator->getFloat("Forward"), tpc().forwardAmount, 1e-6f);
    EXPECT_GT(animator->getFloat("Turn"), 0.1f) << "a move ahead and to the right turns right";
    // The multiplier reaches the animator only while the character is moving, as the second half
    // of the test shows.
    EXPECT_FLOAT_EQ(animator->speed(), 2.0f);
    controls().move = glm::vec3(0.0f);
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(animator->speed(), 1.0f) << "standing still plays at the normal speed";
}

TEST(CharacterMotorAlone, WithoutARigidBodyItSaysSoOnceAndDoesNothing) {
    Engine engine;
    LogCapture log;
    SceneObject* o = SceneObject::create("Loose");
    auto* tpc = o->add<CharacterMotor>();
    tpc->move({0, 0, 1}, false, false);
    // Repeats the call with a jump as well: neither may move the object, and the error must still
    // be logged only once.
    tpc->move({0, 0, 1}, false, true);
    EXPECT_EQ(log.count(spdlog::level::err, "needs a RigidBody"), 1);
    EXPECT_EQ(o->transform().position(), glm::vec3(0.0f));
}

}  // namespace
}  // namespace mb::chartest
