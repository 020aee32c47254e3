// The enemies as the levels build them: three types told apart at a glance, each body with what its
// components need, a dead enemy lying still, the health bar over the head, the minimap marker; and
// the levels file's enemy groups: enough enemies for every target in both modes, on open ground in
// the level's own area, and a fight that gets harder from level 0 to level 10.

#include "game/support/EnemyTestSupport.h"

#include "engine/core/Layers.h"
#include "engine/physics/CapsuleCollider.h"
#include "game/cast/EnemyPose.h"
#include "game/world/CityLayout.h"
#include "game/world/CityPlan.h"
#include "game/world/LevelData.h"
#include "platform/minimap/Minimap.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using mb::SceneObject;
using mb::game::EnemyBuild;

namespace {

class EnemyBodies : public mbtest::EnemyWorld {
  protected:
    // The chain follows each pointer without a check, so the part must be a child of Mesh that has
    // a renderer.
    glm::vec4 colourOf(const EnemyBuild& e, const char* part) {
        return e.body->transform()
            .find("Mesh")
            ->find(part)
            ->sceneObject()
            ->component<mb::MeshRenderer>()
            ->colour;
    }
};

TEST_F(EnemyBodies, TheThreeTypesDifferInBuildColourAndStrength) {
    // Declared outside the lambda because the checks need the built enemies after buildWorld
    // returns.
    std::vector<EnemyBuild> built;
    buildWorld(false, [&] {
        float x = 30.0f;
        for (const auto& t : mb::game::enemyTypes()) {
            mb::game::EnemySettings s;
            s.type = t.name;
            s.position = {x, 0, 30};
            x += 5.0f;
            built.push_back(mb::game::buildEnemy(nullptr, s));
        }
    });
    // A set drops duplicates, so a size of 3 means that no two types share the value. The colour
    // goes in as a tuple because glm vectors have no ordering for a set to use, and alpha is left
    // out. A fourth type with values of its own would make these counts fail.
    std::set<std::tuple<float, float, float>> tops;
    std::set<float> heights, widths, points;
    for (const EnemyBuild& e : built) {
        const glm::vec4 c = colourOf(e, "Torso");
        tops.insert({c.r, c.g, c.b});
        heights.insert(e.body->component<mb::CapsuleCollider>()->height);
        widths.insert(e.body->transform()
                          .find("Mesh")
                          ->find("Torso")
                          ->sceneObject()
                          ->component<mb::MeshRenderer>()
                          ->localSize.x);
        points.insert(e.health->healthPoints);
    }
    EXPECT_EQ(tops.size(), 3u);
    EXPECT_EQ(heights.size(), 3u);
    EXPECT_EQ(widths.size(), 3u);
    EXPECT_EQ(points.size(), 3u);
}

TEST_F(EnemyBodies, EachBodyCarriesWhatItsComponentsNeed) {
    EnemyBuild e;
    buildWorld(false, [&] {
        mb::game::EnemySettings s;
        s.type = "lookout";
        s.position = {30, 0, 30};
        s.patrol = {{30, 0, 40}, {40, 0, 40}};
        // Fury and look radius are set here to override the type's defaults; the checks below find
        // them again as the animator's speed, 1.5, and the brain's radius, 21.
        s.fury = 1.5f;
        s.lookRadius = 21.0f;
        e = mb::game::buildEnemy(nullptr, s);
    });
    EXPECT_TRUE(e.body->transform().isChildOf(e.root->transform()));
    EXPECT_EQ(e.body->tag, "Enemy");
    EXPECT_EQ(e.body->layer, mb::Layers::index("Enemy"));
    ASSERT_NE(e.body->component<mb::CapsuleCollider>(), nullptr);
    EXPECT_FALSE(e.body->component<mb::CapsuleCollider>()->isTrigger) << "the pistol's ray must meet it";
    EXPECT_TRUE(e.body->component<mb::RigidBody>()->isKinematic);
    EXPECT_GT(e.agent->stoppingDistance, 0.5f) << "its punching range";
    EXPECT_FALSE(e.agent->updateRotation) << "the brain turns it by the shared rule";
    EXPECT_FLOAT_EQ(e.animator->speed(), 1.5f);
    EXPECT_FLOAT_EQ(e.brain->lookRadius, 21.0f);
    ASSERT_EQ(e.brain->targetsPatrol.size(), 2u);
    // Patrol positions become scene objects, in the order given, and the brain walks between those
    // objects rather than raw coordinates.
    EXPECT_EQ(e.brain->targetsPatrol[1]->transform().position(), glm::vec3(40, 0, 40));
    // The brain and the health component point at each other, so both links are checked.
    EXPECT_EQ(e.brain->m_DetectCollision, e.health);
    EXPECT_EQ(e.health->mEnemyController, e.brain);
    EXPECT_EQ(e.health->anim, e.animator) << "found at scene start";
    for (const char* state : {"Idle", "Walk", "Run", "Punch", "Kick", "Hit", "Die"})
        EXPECT_TRUE(e.animator->hasState(state)) << state;
    // Hand and leg start switched off and are triggers, unlike the body's solid collider. Each has
    // a rigid body of its own, which keeps its contacts apart from the body's.
    for (SceneObject* limb : {e.hand, e.leg}) {
        EXPECT_EQ(limb->tag, "EnimyPunch");
        EXPECT_FALSE(limb->activeSelf());
        EXPECT_TRUE(limb->component<mb::RigidBody>()) << "its contacts stay its own";
        EXPECT_TRUE(limb->component<mb::Collider>()->isTrigger);
    }
    EXPECT_FLOAT_EQ(e.health->HealthReduse->fillAmount(), 0.4f) << "a lookout's four points of ten";
}

// The bar over the head faces the camera and its filled part shrinks toward the bar's left end as
// the enemy loses points; the marker shows on the map until the killing hit.
TEST_F(EnemyBodies, TheHealthBarFollowsThePointsAndTheMarkerGoesAtTheKillingHit) {
    EnemyBuild e;
    buildWorld(false, [&] { e = enemy({0, 0, 30}, 10); });
    SceneObject* fill = e.bar->transform().find("BarFill")->sceneObject();
    auto* marker = e.marker->componentInChildren<mb::MeshRenderer>();
    ASSERT_NE(marker, nullptr);
    // One step lets the bar and the marker settle before the full width is read as the reference
    // for the later comparison.
    steps(1);
    const float fullWidth = fill->component<mb::MeshRenderer>()->localSize.x;
    EXPECT_TRUE(marker->enabled());
    EXPECT_TRUE(e.marker->transform().isChildOf(e.root->transform()));
    e.health->FireDetect();
    e.health->FireDetect();  // 6 of 10 left
    steps(1);
    EXPECT_NEAR(fill->component<mb::MeshRenderer>()->localSize.x, fullWidth * 0.6f, 1e-4f);
    // The offset moves the shrunken fill so that its left end stays put. With a full width of 1
    // the bar runs from -0.5 to 0.5; at 6 of 10 points the fill is 0.6 wide and centred on -0.2,
    // so it runs from -0.5 to 0.1.
    EXPECT_NEAR(fill->component<mb::MeshRenderer>()->localOffset.x, -fullWidth * 0.2f, 1e-4f);
    const glm::quat camera = mb::Camera::main()->transform()->rotation();
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is what has to be 1.
    EXPECT_NEAR(std::abs(glm::dot(e.bar->transform().rotation(), camera)), 1.0f, 1e-4f);
    // Each hit takes two points, so three more bring the remaining 6 to 0.
    for (int i = 0; i < 3; ++i) e.health->FireDetect();
    steps(1);
    EXPECT_FALSE(fill->activeSelf()) << "an empty bar";
    EXPECT_FALSE(marker->enabled()) << "the dying enemy is no longer a target";
}

TEST_F(EnemyBodies, ADeadEnemyStaysDownWhenALaterHitPlaysHitAgain) {
    EnemyBuild e;
    // With a single point the first hit already kills, as a hit takes two.
    buildWorld(false, [&] { e = enemy({0, 0, 30}, 1); });
    e.health->FireDetect();
    seconds(3.0);
    mb::Transform* mesh = e.body->transform().find("Mesh");
    // This is the mesh's own up direction: its y is 1 when standing and 0 when lying, so the 0.05
    // limit allows about three degrees off flat.
    const glm::vec3 up = mesh->localRotation() * glm::vec3(0, 1, 0);
    EXPECT_LT(std::abs(up.y), 0.05f) << "lying flat";
    e.health->FireDetect();
    seconds(0.15);
    // Without this check the next line could pass just because Hit had not started or was already
    // over. The last check, a second later, covers what follows the hit.
    ASSERT_EQ(e.animator->currentStateName(), "Hit");
    EXPECT_LT(std::abs((mesh->localRotation() * glm::vec3(0, 1, 0)).y), 0.05f);
    seconds(1.0);
    EXPECT_LT(std::abs((mesh->localRotation() * glm::vec3(0, 1, 0)).y), 0.05f);
}

// Angles are in degrees, and a limb thrown out has a negative one near -90. The check at 0.0 shows
// that the arm is not already out when the punch starts. Die ends at a lean of 90, the flat pose
// that the dead enemy above must keep.
TEST(EnemyPoses, APunchThrowsTheRightArmOutWhileItsVolumeIsOnAndAKickTheRightLeg) {
    const auto punch = mb::game::enemyPoseFor("Punch", 0.45f);
    EXPECT_LT(punch.limbs.rightArm, -85.0f) << "straight out at the middle of the volume's window";
    EXPECT_GT(mb::game::enemyPoseFor("Punch", 0.0f).limbs.rightArm, -60.0f);
    EXPECT_LT(mb::game::enemyPoseFor("Kick", 0.48f).limbs.rightLeg, -85.0f);
    EXPECT_NEAR(mb::game::enemyPoseFor("Die", 1.0f).lean, 90.0f, 1e-4f);
    EXPECT_EQ(mb::game::enemyPoseFor("Idle", 0.3f).lean, 0.0f);
}

// ---------------------------------------------------------------- the levels' enemy groups

struct Squad {
    int count = 0;
    float threat = 0.0f;  // points x attack speed, summed: how long the fight takes and how much it hurts
};

// Items of other kinds are skipped. An item's own points and fury win over its type's, so 4 points
// at fury 1.5 add 6 to the threat. The type must be a known one even when the item sets both
// values, because value_or evaluates its argument either way.
Squad squadOf(const std::vector<mb::game::LevelItem>& items) {
    Squad s;
    for (const auto& item : items) {
        if (item.kind != "enemy") continue;
        const mb::game::EnemySettings e = mb::game::enemySettingsFrom(item);
        const auto* t = mb::game::findEnemyType(e.type);
        ++s.count;
        s.threat += e.healthPoints.value_or(t->healthPoints) * e.fury.value_or(t->fury);
    }
    return s;
}

TEST(LevelEnemies, EveryLevelHasItsTargetInEnemiesInBothModesAndGetsHarder) {
    const auto levels = mb::game::loadLevels(mbtest::assetDir() / "levels.json");
    // Both start at zero, so the first level passes the comparisons with the previous one.
    Squad lastNormal, lastEasy;
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const auto& d = levels.levels[i];
        SCOPED_TRACE("level " + std::to_string(i));
        const Squad normal = squadOf(d.enemies), easy = squadOf(d.easyTask);
        // With fewer enemies than the target, the level could not be won.
        EXPECT_GE(normal.count, d.killTarget);
        EXPECT_GE(easy.count, d.killTarget);
        EXPECT_LT(easy.threat, normal.threat) << "easy mode is easier";
        EXPECT_GE(normal.threat, lastNormal.threat);
        EXPECT_GE(easy.threat, lastEasy.threat);
        EXPECT_GE(normal.count, lastNormal.count);
        EXPECT_GE(easy.count, lastEasy.count);
        // The index is unsigned, so i - 1 on the first level would wrap round to a huge number.
        if (i > 0) {
            // More to knock out, and never less time to do it in.
            EXPECT_GE(d.killTarget, levels.levels[i - 1].killTarget);
            EXPECT_GE(d.timer, levels.levels[i - 1].timer);
        }
        lastNormal = normal;
        lastEasy = easy;
    }
    // The checks in the loop accept levels that stay equal, so these two demand real growth from
    // the first level to the last: more than four times the target and the threat.
    EXPECT_GT(levels.levels.back().killTarget, 4 * levels.levels.front().killTarget);
    const Squad first = squadOf(levels.levels.front().enemies), last = squadOf(levels.levels.back().enemies);
    EXPECT_GT(last.threat, 4.0f * first.threat);
}

TEST(LevelEnemies, EveryEnemyAndPatrolPointLiesOnOpenGroundInItsLevelsArea) {
    const auto levels = mb::game::loadLevels(mbtest::assetDir() / "levels.json");
    const auto city = mb::game::loadCityLayout(mbtest::assetDir() / "city.json");
    const auto plan = mb::game::planCity(city);
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const auto& d = levels.levels[i];
        // Levels and city areas are matched by index alone, so both files must list them in the
        // same order.
        const auto& area = city.levels[i];
        // The loop goes over pointers so that the two lists are not copied.
        for (const auto* group : {&d.enemies, &d.easyTask})
            for (const auto& item : *group) {
                if (item.kind != "enemy") continue;
                const mb::game::EnemySettings e = mb::game::enemySettingsFrom(item);
                std::vector<glm::vec3> points = e.patrol;
                // The starting position joins a copy of the route, so it passes the same ground
                // checks as the patrol points.
                points.push_back(e.position);
                EXPECT_FALSE(e.patrol.empty()) << area.name << ": every enemy walks a route";
                for (const glm::vec3& p : points) {
                    // The city plan is flat, so a point's x and z become the plan's two
                    // coordinates and its height is ignored.
                    const glm::vec2 g(p.x, p.z);
                    // The point must lie at least one unit inside the area's edge: in an area of
                    // radius 50 it may be up to 49 from the centre.
                    EXPECT_LE(glm::distance(g, area.centre), area.radius - 1.0f) << area.name;
                    EXPECT_FALSE(mb::game::insideBuilding(plan, g, 1.0f)) << area.name;
                }
                // Out of sight of the player's start, so the briefing is not a beating.
                const float sight = e.lookRadius.value_or(mb::game::findEnemyType(e.type)->lookRadius);
                // Just the enemy's starting position is held to this distance; its route may pass
                // closer to the player's start.
                EXPECT_GT(glm::distance(e.position, d.playerStart), sight) << area.name;
            }
    }
}

}  // namespace
