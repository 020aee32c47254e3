// Transforms: reparenting keeps the world pose (or the local one when asked), refuses cycles and
// carries the active state; the rotation helpers agree with each other.

#include "engine/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cstring>

using namespace mbtest;

namespace {

void expectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class Transforms : public ::testing::Test {
  protected:
    // The engine member is already constructed when this runs. The parent's offset, quarter turn
    // and scale of 2 make local and world values differ: the child's world position (1, 2, 3) is
    // local (-1.5, 1, -4.5) under it.
    void SetUp() override {
        journal().clear();
        parent = recorded("Parent");
        child = recorded("Child");
        parent->transform().setPosition({10, 0, 0});
        parent->transform().setRotation(mb::euler(0, 90, 0));
        parent->transform().setLocalScale({2, 2, 2});
        child->transform().setPosition({1, 2, 3});
    }
    mb::Engine engine;
    mb::SceneObject* parent = nullptr;
    mb::SceneObject* child = nullptr;
};

TEST_F(Transforms, SetParentKeepsTheWorldPoseUnlessToldNotTo) {
    child->transform().setParent(&parent->transform());
    expectNear(child->transform().position(), {1, 2, 3}, "world position kept");
    expectNear(child->transform().lossyScale(), {1, 1, 1}, "world scale kept");
    expectNear(parent->transform().transformPoint(child->transform().localPosition()), {1, 2, 3},
               "local maps back");
    EXPECT_EQ(parent->transform().childCount(), 1);

    child->transform().setParent(nullptr, /*worldPositionStays=*/false);
    // Detached without keeping the world pose, the child still has its local (-1.5, 1, -4.5),
    // which is now its world position too. Attaching it the same way must bring it back to (1, 2,
    // 3).
    const glm::vec3 local = child->transform().localPosition();
    child->transform().setParent(&parent->transform(), false);
    expectNear(child->transform().localPosition(), local, "local position kept");
    expectNear(child->transform().position(), parent->transform().transformPoint(local),
               "moved with the parent");
    expectNear(parent->transform().inverseTransformPoint(child->transform().position()), local, "round trip");
}

TEST_F(Transforms, ACycleIsRefusedWithAnError) {
    child->transform().setParent(&parent->transform());
    LogCapture log;
    parent->transform().setParent(&child->transform());
    EXPECT_EQ(parent->transform().parent(), nullptr);
    EXPECT_EQ(child->transform().parent(), &parent->transform());
    EXPECT_EQ(log.count(spdlog::level::err, {"'Parent'", "'Child'"}), 1);
    // The shortest cycle, an object under itself, is refused as well; the log was counted before
    // this call.
    child->transform().setParent(&child->transform());
    EXPECT_EQ(child->transform().parent(), &parent->transform());
}

TEST_F(Transforms, ReparentingUnderAnInactiveObjectDeactivatesTheSubtree) {
    engine.step();
    parent->setActive(false);
    // Cleared after the first frame and after setActive(false), so the journal holds only what the
    // two setParent calls cause.
    journal().clear();
    child->transform().setParent(&parent->transform());
    // The object's own flag is untouched; only the state taken from its ancestors changes, so
    // detaching is enough to activate it again.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->isActiveInTree());
    child->transform().setParent(nullptr);
    EXPECT_TRUE(child->isActiveInTree());
    EXPECT_EQ(journal(), (std::vector<std::string>{"onDeactivate Child", "onActivate Child"}));
}

TEST_F(Transforms, WorldRevisionGrowsWhenAnAncestorMoves) {
    child->transform().setParent(&parent->transform());
    // The child itself is not moved below, so its number has to take in changes further up the
    // tree.
    const uint64_t before = child->transform().worldRevision();
    parent->transform().setPosition({0, 5, 0});
    EXPECT_GT(child->transform().worldRevision(), before);
}

// Only the physics takes the list of moved transforms; in a scene without physics, objects that
// come, move and go leave no trail in it.
TEST_F(Transforms, TheMovedListStaysBoundedWithoutPhysics) {
    engine.step();
    const size_t before = mb::Transform::movedListSize();
    for (int i = 0; i < 3000; ++i) {
        mb::SceneObject* o = mb::SceneObject::create("Spark");
        o->transform().setPosition({static_cast<float>(i), 0, 0});
        parent->transform().setPosition({0, static_cast<float>(i), 0});
        mb::Object::destroy(o);
        engine.step();
    }
    // With one entry left behind per Spark the list would grow by 3000, far beyond the 200 allowed
    // here.
    EXPECT_LT(mb::Transform::movedListSize(), before + 200);
}

struct EulerCase {
    glm::vec3 degrees;
};
class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, EulerAnglesGiveBackTheSameRotation) {
    mb::Engine engine;
    mb::Transform& t = mb::SceneObject::create("T")->transform();
    t.setEulerAngles(GetParam().degrees);
    // Angles come back in [0, 360), so -20 cannot return as itself; the rotations are compared
    // below, not the angles.
    const glm::vec3 e = t.eulerAngles();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.0f);
        EXPECT_LT(e[i], 360.0f);
    }
    // A quaternion and its negative are the same rotation, with a dot product of 1 or -1, hence
    // the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(mb::euler(e.x, e.y, e.z), t.rotation())), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{{0, 90, 0}}, EulerCase{{30, 45, 0}},
                                           EulerCase{{0, 0, 60}}, EulerCase{{-20, 270, 10}},
                                           EulerCase{{80, -135, -30}}));

// A recorded run plays back only if a rotation comes out the same to the bit: the angles of zero
// that euler() passes over must give what the whole product gives.
TEST(RotationHelpers, EulerIsTheProductOfItsThreeTurnsToTheBit) {
    auto turn = [](float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), axis); };
    // -0.0f equals 0.0f in a comparison but carries its sign through products, so passing over a
    // turn of zero can change a sign bit.
    const float angles[] = {0.0f, -0.0f, 17.5f, -42.0f, 90.0f, 359.9f};
    for (float x : angles)
        for (float y : angles)
            for (float z : angles) {
                // Read from right to left: the turn about Z acts first, then X, then Y. Another
                // order gives another rotation.
                const glm::quat whole = turn(y, {0, 1, 0}) * turn(x, {1, 0, 0}) * turn(z, {0, 0, 1});
                const glm::quat q = mb::euler(x, y, z);
                // memcmp sees what == would hide: 0 and -0 differ in their sign bit.
                EXPECT_EQ(std::memcmp(&q, &whole, sizeof q), 0) << x << " " << y << " " << z;
            }
}

TEST(RotationHelpers, HeadingTurnsForwardTowardsRightAndLookRotationFacesItsTarget) {
    expectNear(mb::euler(0, 90, 0) * glm::vec3(0, 0, 1), {1, 0, 0}, "+90 heading faces +X");
    // The second direction has length 3, so the input need not be normalised. The last is parallel
    // to the Y axis, where a cross product with that axis is zero and normalising it would give
    // NaN.
    for (glm::vec3 dir : {glm::vec3(1, 0, 0), glm::vec3(0, 0, -3), glm::vec3(1, 1, 1), glm::vec3(0, 1, 0)}) {
        glm::quat q = mb::lookRotation(dir);
        expectNear(q * glm::vec3(0, 0, 1), glm::normalize(dir), "forward");
        EXPECT_FALSE(glm::any(glm::isnan(q * glm::vec3(0, 1, 0)))) << "even straight up";
    }
    // Normalising a zero vector would give NaN, so it must not reach the result; w = 1 is the
    // identity rotation.
    const glm::quat none = mb::lookRotation(glm::vec3(0));
    EXPECT_FLOAT_EQ(none.w, 1.0f) << "no direction: no rotation";
}

}  // namespace
