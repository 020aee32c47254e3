// Every item of the levels file becomes a pickup the character can take or a marker it can reach.
#include "game/support/PlayerTestSupport.h"

#include "engine/physics/Collider.h"
#include "game/world/LevelData.h"
#include "game/world/Pickups.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class PickupPlacementTest : public mbtest::PlayerWorld {};

TEST_F(PickupPlacementTest, EachItemOfTheLevelsFileIsATaggedTriggerUnderItsGroup) {
    const mb::game::LevelSet levels = mb::game::loadLevels(mbtest::assetDir() / "levels.json");
    ASSERT_FALSE(levels.levels.empty());
    mb::SceneObject* group = nullptr;
    // The callback assigns group through its reference capture, so the pointer is usable only once
    // build has run it.
    build([&] {
        group = mb::SceneObject::create("Level");
        mb::game::ContentKinds::place(group->transform(), levels.levels[0].content);
    });
    // Comparing whole maps of counts per tag catches a missing, surplus or wrongly tagged trigger.
    // Each item must bring exactly one collider, since a second would count as another item.
    std::map<std::string, int> expected, found;
    for (const mb::game::LevelItem& item : levels.levels[0].content)
        ++expected[mb::game::ContentKinds::find(item.kind)->tag];
    for (mb::Collider* c : group->componentsInChildren<mb::Collider>()) {
        EXPECT_TRUE(c->isTrigger) << c->sceneObject()->name;
        ++found[c->sceneObject()->tag];
        // Triggers tagged ManPlace are exempt. Any other needs a parent that draws a mesh itself
        // or has a further child beside the trigger.
        if (c->sceneObject()->tag != "ManPlace") {
            mb::Transform* parent = c->transform()->parent();
            ASSERT_NE(parent, nullptr);
            EXPECT_TRUE(parent->sceneObject()->component<mb::MeshRenderer>() || parent->childCount() > 1)
                << "a pickup's trigger hangs under its visible part";
        }
    }
    EXPECT_EQ(found, expected);
}

TEST_F(PickupPlacementTest, WalkingThroughALineOfCoinsTakesEachOnce) {
    build([] {
        // The coins stand in a row at z = 3, 5, 7 and 9.
        for (int i = 0; i < 4; ++i)
            mb::game::buildCoin(nullptr, {0.0f, 0.0f, 3.0f + 2.0f * static_cast<float>(i)});
    });
    mb::Input::state().setAxis("Vertical", 1.0f, "test");
    seconds(3.0);
    mb::Input::state().setAxis("Vertical", 0.0f, "test");
    // An exact 4 rules out a coin counted twice while its trigger is crossed. The counter is
    // static, so it has to be zero when the walk starts.
    EXPECT_EQ(mb::game::GamePlayController::collectCoins, 4);
    EXPECT_EQ(gpc->collectCoinsTxt->text, "4");
    EXPECT_EQ(heard("door_open"), 4);
    EXPECT_TRUE(mb::SceneObject::findAllWithTag("Coin").empty());
}

}  // namespace
