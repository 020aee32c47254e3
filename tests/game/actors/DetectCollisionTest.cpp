// An enemy's health and hits on the real enemy body: blows and pistol hits against hit points, the
// hit reaction, the death counted one second after the killing hit and the root removed five seconds
// after that, a dead enemy that still takes hits, two limbs in one step, and the attack clips that
// swing the enemy's own hand and leg into the player.

#include "game/support/EnemyTestSupport.h"

#include "engine/anim/Animator.h"
#include "game/actors/DetectCollision.h"

#include <gtest/gtest.h>

using mb::SceneObject;
using mb::game::DetectCollision;
using mb::game::EnemyBuild;
using mb::game::GamePlayController;

namespace {

constexpr glm::vec3 kAway{30.0f, 0.0f, 0.0f};  // beyond every type's sight of the player at the origin

class EnemyHealth : public mbtest::EnemyWorld {
  protected:
    // An enemy with `hp` points out of the player's sight, a fist and a foot to hit it with, and a
    // kill label on the level controller.
    void make(float hp, int killTarget = 5) {
        buildWorld(false, [&] {
            e = enemy(kAway, hp);
            punch = fist("PlayerPunch");
            kick = fist("PlayerLeg");
            SceneObject* label =
                SceneObject::create("killEnimiesTxt", gpc->healthImg->sceneObject()->transform().parent());
            label->add<mb::UiRect>();
            gpc->killEnimiesTxt = label->add<mb::Text>();
            gpc->NoOfEnemies = {killTarget};
        });
    }
    DetectCollision& health() { return *e.health; }
    void blow() {
        strike(punch, e);
        steps(1);
    }
    void shot() { health().FireDetect(); }
    std::string state() { return e.animator->currentStateName(); }

    EnemyBuild e;
    SceneObject* punch = nullptr;
    SceneObject* kick = nullptr;
};

struct HitCase {
    const char* name;
    float hp;
    int blows, shots;
    float left;
    bool dies;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class HitPoints : public EnemyHealth, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitPoints, BlowsCostOnePointAndShotsTwoAndTheFirstDropToZeroMarksTheEnemyDying) {
    const HitCase& c = GetParam();
    make(c.hp);
    for (int i = 0; i < c.blows; ++i) {
        blow();
        EXPECT_FALSE(punch->activeSelf()) << "a blow counts once: the enemy switched the fist off";
    }
    for (int i = 0; i < c.shots; ++i) shot();
    EXPECT_FLOAT_EQ(health().healthPoints, c.left);
    EXPECT_EQ(health().die, c.dies);
    EXPECT_EQ(e.body->tag, c.dies ? "Untagged" : "Enemy");
    EXPECT_FLOAT_EQ(health().HealthReduse->fillAmount(), std::clamp(c.left / 10.0f, 0.0f, 1.0f))
        << "the bar is scaled for ten points";
}

INSTANTIATE_TEST_SUITE_P(Table, HitPoints,
                         ::testing::Values(HitCase{"one point falls to a blow", 1, 1, 0, 0, true},
                                           HitCase{"two points fall to a shot", 2, 0, 1, 0, true},
                                           HitCase{"none set in the scene falls to the first hit", 0, 1, 0,
                                                   -1, true},
                                           HitCase{"ten points outlast nine blows", 10, 9, 0, 1, false},
                                           HitCase{"ten points fall to the tenth blow", 10, 10, 0, 0, true},
                                           HitCase{"ten points fall to five shots", 10, 0, 5, 0, true},
                                           HitCase{"four shots and two blows take ten", 10, 2, 4, 0, true},
                                           HitCase{"three points outlast a shot", 3, 0, 1, 1, false}),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(EnemyHealth, ThePlayersFistAndFootEnteringInOneStepAreTwoHits) {
    make(10);
    strike(punch, e);
    strike(kick, e);
    steps(1);
    EXPECT_FLOAT_EQ(health().healthPoints, 8.0f);
    EXPECT_FALSE(punch->activeSelf());
    EXPECT_FALSE(kick->activeSelf());
}

TEST_F(EnemyHealth, OnlyThePlayersLimbsCount) {
    make(10);
    for (const char* tag : {"EnimyPunch", "Player", "Untagged", "Coin"}) {
        SceneObject* other = fist(tag);
        strike(other, e);
        steps(2);
        EXPECT_TRUE(other->activeSelf()) << tag << " is left alone";
        other->setActive(false);
    }
    EXPECT_FLOAT_EQ(health().healthPoints, 10.0f);
}

TEST_F(EnemyHealth, EachHitPlaysTheHitReactionATenthOfASecondLater) {
    make(10);
    steps(1);
    blow();  // the step that saw the contact is 0.02 s in
    seconds(0.04);
    EXPECT_NE(state(), "Hit");
    seconds(0.06);
    EXPECT_EQ(state(), "Hit");
}

// The kill counts one second after the killing hit: the death plays, "punch" is cleared, the
// counter and its label move, the task check runs and wins a level whose target is met; the whole
// enemy goes five seconds later.
TEST_F(EnemyHealth, TheKillCountsOneSecondAfterTheKillingHitAndTheEnemyGoesFiveSecondsLater) {
    make(1, /*killTarget*/ 1);
    mb::Ref<SceneObject> root(e.root);
    e.animator->setBool("punch", true);
    blow();
    ASSERT_TRUE(health().die);
    seconds(0.94);
    EXPECT_EQ(GamePlayController::KillCounter, 0) << "not at the hit";
    EXPECT_EQ(gpc->killEnimiesTxt->text, "0");
    EXPECT_TRUE(e.animator->getBool("punch")) << "kept until the death counts";
    seconds(0.06);
    EXPECT_EQ(GamePlayController::KillCounter, 1);
    EXPECT_EQ(gpc->killEnimiesTxt->text, "1");
    EXPECT_EQ(state(), "Die");
    EXPECT_FALSE(e.animator->getBool("punch"));
    EXPECT_TRUE(GamePlayController::checkTask);
    steps(1);
    EXPECT_FALSE(GamePlayController::checkTask) << "taken by the controller's next frame";

    // The target of one is met: the win comes two seconds after the task check.
    EXPECT_EQ(mb::Prefs::getInt("TotalCash", 0), 0);
    seconds(2.0);
    EXPECT_EQ(mb::Prefs::getInt("TotalCash", 0), 1000);

    seconds(2.88);
    EXPECT_TRUE(root) << "the body stays for five seconds";
    seconds(0.1);
    EXPECT_FALSE(root) << "the root and everything under it are gone";
}

TEST_F(EnemyHealth, ADeadEnemyStillTakesHitsButCountsNoSecondKill) {
    make(1);
    blow();
    seconds(1.5);
    ASSERT_EQ(GamePlayController::KillCounter, 1);
    ASSERT_EQ(state(), "Die");

    shot();
    blow();
    EXPECT_FALSE(punch->activeSelf()) << "a dead enemy still switches the fist off";
    EXPECT_FLOAT_EQ(health().healthPoints, -3.0f);
    EXPECT_FLOAT_EQ(health().HealthReduse->fillAmount(), 0.0f);
    seconds(0.1);
    EXPECT_EQ(state(), "Hit") << "the hit reaction still plays";
    seconds(2.0);
    EXPECT_EQ(GamePlayController::KillCounter, 1);
    EXPECT_EQ(gpc->killEnimiesTxt->text, "1");
}

TEST_F(EnemyHealth, TheLimbOperationsSwitchTheHandAndLegVolumesAndHideEnimyTheWholeEnemy) {
    make(10);
    ASSERT_FALSE(e.hand->activeSelf());
    ASSERT_FALSE(e.leg->activeSelf());
    EXPECT_EQ(e.hand->tag, "EnimyPunch");
    EXPECT_EQ(e.leg->tag, "EnimyPunch");
    health().HandColliderOn();
    EXPECT_TRUE(e.hand->activeSelf());
    health().HandColliderOff();
    EXPECT_FALSE(e.hand->activeSelf());
    health().LegColliderOn();
    EXPECT_TRUE(e.leg->activeSelf());
    health().LegColliderOff();
    EXPECT_FALSE(e.leg->activeSelf());
    health().HideEnimy();
    EXPECT_FALSE(e.root->activeSelf());
}

// ---------------------------------------------------------------- the enemy's own blows

class EnemyBlows : public mbtest::EnemyWorld {};

// An enemy in punching range of the player lands a blow with each punch and each kick, about one a
// second at an animator speed of 1, and each takes 0.01 off the player's health bar.
TEST_F(EnemyBlows, APunchingEnemyHurtsThePlayerAtASteadyRate) {
    EnemyBuild e;
    buildWorld(false, [&] { e = enemy({0.0f, 0.0f, 0.9f}, 10); });
    gpc->healthImg->setFillAmount(1.0f);
    int handOn = 0, legOn = 0;
    for (int i = 0; i < 550; ++i) {  // 11 s
        steps(1);
        handOn += e.hand->activeSelf();
        legOn += e.leg->activeSelf();
    }
    const float lost = 1.0f - gpc->healthImg->fillAmount();
    EXPECT_NEAR(lost, 0.10f, 0.015f) << "about ten blows in eleven seconds";
    EXPECT_GT(handOn, 0);
    EXPECT_GT(legOn, 0);
    EXPECT_LT(handOn + legOn, 550 / 3) << "the volumes are out only for the blow itself";
}

// A hit that breaks off a punch puts the hand away, so no volume is left out to hurt on its own.
TEST_F(EnemyBlows, AHitThatBreaksOffAPunchPutsTheHandAway) {
    EnemyBuild e;
    buildWorld(false, [&] { e = enemy({0.0f, 0.0f, 0.9f}, 10); });
    for (int i = 0; i < 300 && !e.hand->activeSelf(); ++i) steps(1);
    ASSERT_TRUE(e.hand->activeSelf());
    e.health->FireDetect();
    seconds(0.12);
    EXPECT_EQ(e.animator->currentStateName(), "Hit");
    EXPECT_FALSE(e.hand->activeSelf());
}

}  // namespace
