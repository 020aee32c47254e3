// The melee combo on the real character: presses taken and locked, the three bools in their order,
// the timeout in game time, the "Attack" button that a key, a click and a game controller press, and
// the blows that the combo's clips land on an enemy in front of the character.

#include "game/support/EnemyTestSupport.h"

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/FightingModeController.h"

#include <gtest/gtest.h>

using mb::game::AttackInput;
using mb::game::FightingModeController;

namespace {

class Combo : public mbtest::EnemyWorld {
  protected:
    void SetUp() override {
        FightingModeController::noOfClicks = 0;
        FightingModeController::clickCounter = false;
    }
    void make(const std::function<void()>& extra = {}) {
        buildWorld(false, extra);
        fighting = player.fighting;
        ASSERT_NE(fighting, nullptr);
    }
    // "hit1", "hit2", "hit3" as one string, e.g. "110".
    std::string hits() const {
        std::string out;
        for (const char* b : {"hit1", "hit2", "hit3"}) out += player.animator->getBool(b) ? '1' : '0';
        return out;
    }
    // One press of the "Attack" button, as a key or a click gives it.
    void attack() {
        mb::Input::state().setButton(AttackInput::kButton, true, "test");
        mb::Input::state().setButton(AttackInput::kButton, false, "test");
        steps(1);
    }
    // The lock released, as the blow's clip does at its ActiveCounter.
    void release() { player.controller->ActiveCounter(); }

    FightingModeController* fighting = nullptr;
};

TEST_F(Combo, ThreeAcceptedPressesSetTheBoolsInTurnAndTheComboEndsOneSecondAfterTheLast) {
    make();
    fighting->OnClick();
    EXPECT_EQ(hits(), "100");
    EXPECT_EQ(FightingModeController::noOfClicks, 1);
    EXPECT_TRUE(FightingModeController::clickCounter);
    release();
    fighting->OnClick();
    EXPECT_EQ(hits(), "110");
    release();
    steps(10);
    fighting->OnClick();
    EXPECT_EQ(hits(), "111");
    EXPECT_EQ(FightingModeController::noOfClicks, 3);
    const float third = fighting->lastClickedTime;
    EXPECT_FLOAT_EQ(third, static_cast<float>(mb::Time::time()));

    release();
    fighting->OnClick();  // a fourth sets nothing new
    EXPECT_EQ(FightingModeController::noOfClicks, 4);
    EXPECT_EQ(hits(), "111");
    const float fourth = fighting->lastClickedTime;

    while (mb::Time::time() - fourth < 0.98) steps(1);
    EXPECT_EQ(hits(), "111");
    steps(2);
    EXPECT_EQ(hits(), "000");
    EXPECT_EQ(FightingModeController::noOfClicks, 0);
    EXPECT_FALSE(FightingModeController::clickCounter);
}

TEST_F(Combo, APressWhileLockedNeitherExtendsTheComboNorMovesItsTime) {
    make();
    fighting->OnClick();
    const float first = fighting->lastClickedTime;
    steps(5);
    fighting->OnClick();
    EXPECT_EQ(FightingModeController::noOfClicks, 1);
    EXPECT_FLOAT_EQ(fighting->lastClickedTime, first);
    EXPECT_EQ(hits(), "100");
}

TEST_F(Combo, TheTimeoutRunsInGameTimeSoAPauseHoldsTheCombo) {
    make();
    fighting->OnClick();
    mb::Time::setTimeScale(0.0f);
    steps(200);
    EXPECT_EQ(hits(), "100");
    EXPECT_EQ(FightingModeController::noOfClicks, 1);
    mb::Time::setTimeScale(1.0f);
    seconds(1.1);
    EXPECT_EQ(hits(), "000");
}

// The button "Attack" is one OnClick, with the fists out and the game running.
TEST_F(Combo, TheAttackButtonPressesOnlyWithTheFistsOutAndTheGameRunning) {
    make();
    player.rig->weaponActive = true;  // the pistol drawn: the left button is the pistol's
    attack();
    EXPECT_EQ(FightingModeController::noOfClicks, 0);
    player.rig->weaponActive = false;
    mb::Time::setTimeScale(0.0f);
    attack();
    EXPECT_EQ(FightingModeController::noOfClicks, 0) << "paused";
    mb::Time::setTimeScale(1.0f);
    attack();
    EXPECT_EQ(FightingModeController::noOfClicks, 1);
    EXPECT_EQ(hits(), "100");
}

// Pressed as fast as the lock lets it, the combo's clips throw the character's fists and foot into
// an enemy standing in front of it, and each blow counts once.
TEST_F(Combo, TheCombosBlowsLandOnTheEnemyInFrontOfTheCharacter) {
    mb::game::EnemyBuild e;
    make([&] { e = enemy({0.0f, 0.0f, 0.8f}, 20, "brute"); });
    e.brain->setEnabled(false);  // it stands and takes it
    bool pressed = false;
    for (int i = 0; i < 200; ++i) {  // 4 s
        mb::Input::state().setButton(AttackInput::kButton, !pressed, "test");
        pressed = !pressed;
        steps(1);
    }
    mb::Input::state().setButton(AttackInput::kButton, false, "test");
    const float taken = 20.0f - e.health->healthPoints;
    EXPECT_GE(taken, 4.0f) << "the jab, the hook, the uppercut or the kick";
    EXPECT_LE(taken, 8.0f) << "no blow counted twice";
    for (const auto& limb : {player.controller->LeftArmCollider, player.controller->RightArmCollider,
                             player.controller->LegCollider})
        EXPECT_FALSE(limb->activeSelf());
}

}  // namespace
