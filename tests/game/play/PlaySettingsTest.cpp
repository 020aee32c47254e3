// The play settings: their keys and ranges, the settings panel's steps, and the level's camera and
// on-screen controls taking them at start and at once when they change.

#include "game/common/PlaySettings.h"
#include "game/play/ApplyPlaySettings.h"
#include "game/support/GameTestSupport.h"

using mb::Prefs;
using mb::game::PlaySettings;

namespace {

// The tests follow a setting from storage to its effect. PlaySettings reads stored integers,
// limits them to a range, and raises a revision count when a setter runs. The panel tests change
// values by clicking buttons, and the level tests check that camera and controls take them both at
// load and one frame after a setter call. Scenes have to be registered before either is loaded.
class PlaySettingsKeys : public mbtest::GameFixture {};

TEST_F(PlaySettingsKeys, AbsentKeysReadAsBuiltAndStoredValuesStayInTheirRanges) {
    EXPECT_EQ(PlaySettings::cameraSensitivity(), 100);
    EXPECT_EQ(PlaySettings::controlSize(), 100);
    EXPECT_EQ(PlaySettings::controlOpacity(), 100);
    EXPECT_FALSE(PlaySettings::invertLook());
    EXPECT_FALSE(PlaySettings::fullscreen());
    EXPECT_TRUE(store->values().empty()) << "reading writes nothing";

    struct Case {
        const char* key;
        int stored;
        int (*read)();
        int expected;
    };
    // Each row stores a raw value and names the reader that must limit it: 5 rises to 25, 900
    // drops to 200, and 130 is already in range and comes back unchanged.
    for (const Case& c : {Case{"CameraSensitivity", 5, PlaySettings::cameraSensitivity, 25},
                          Case{"CameraSensitivity", 900, PlaySettings::cameraSensitivity, 200},
                          Case{"ControlSize", -3, PlaySettings::controlSize, 60},
                          Case{"ControlSize", 130, PlaySettings::controlSize, 130},
                          Case{"ControlOpacity", 0, PlaySettings::controlOpacity, 20},
                          Case{"ControlOpacity", 1000, PlaySettings::controlOpacity, 100}}) {
        // Writing through Prefs bypasses the setters' limits, so the reader alone has to correct
        // the value.
        Prefs::setInt(c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key << " " << c.stored;
    }
    // The count is compared with an earlier reading because its starting value is not assumed.
    // Both setter calls below must raise it, including the one whose value gets limited.
    const int before = PlaySettings::revision();
    PlaySettings::setControlOpacity(5);
    EXPECT_EQ(Prefs::getInt("ControlOpacity"), 20) << "a setter keeps the range too";
    PlaySettings::setFullscreen(true);
    EXPECT_EQ(Prefs::getInt("Fullscreen"), 1);
    EXPECT_EQ(PlaySettings::revision(), before + 2);
}

// The menu's settings panel.
class SettingsPanelSteps : public mbtest::GameFixture {
  protected:
    // The panel is switched on only after the menu has run a frame, and gets a frame of its own
    // before a test reads its labels.
    void SetUp() override {
        mb::game::registerGameScenes(engine, mbtest::smallLevelWorld());
        ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
        engine.step();
        object("SettingsPanel")->setActive(true);
        engine.step();
    }
};

TEST_F(SettingsPanelSteps, EachButtonStepsItsSettingShowsItAndStopsAtTheEnds) {
    EXPECT_EQ(text("CameraSensitivityTxt"), "100%");
    EXPECT_EQ(text("InvertLookBtnLabel"), "OFF");
    // Four steps of 25 already go from 100 to 200; the other six presses must leave it there while
    // still counting as clicks.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(click("CameraSensitivityUp"));
    EXPECT_EQ(text("CameraSensitivityTxt"), "200%");
    ASSERT_TRUE(click("CameraSensitivityDown"));
    EXPECT_EQ(Prefs::getInt("CameraSensitivity"), 175);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(click("ControlOpacityDown"));
    EXPECT_EQ(text("ControlOpacityTxt"), "20%");
    ASSERT_TRUE(click("ControlSizeUp"));
    EXPECT_EQ(text("ControlSizeTxt"), "110%");
    ASSERT_TRUE(click("InvertLookBtn"));
    EXPECT_EQ(text("InvertLookBtnLabel"), "ON");
    EXPECT_EQ(Prefs::getInt("InvertLook"), 1);
    ASSERT_TRUE(click("FullscreenBtn"));
    EXPECT_EQ(text("FullscreenBtnLabel"), "ON");
    EXPECT_EQ(Prefs::getInt("Fullscreen"), 1);
    // The sum follows the order of the presses above, 24 in all, including those made when a
    // setting was already at its end.
    EXPECT_EQ(heard("button_click"), 10 + 1 + 10 + 1 + 1 + 1) << "every press clicks";
}

// The level.
class LevelSettings : public mbtest::GameFixture {
  protected:
    // Loading is left to the tests, so that they can store settings before the level starts.
    void SetUp() override { mb::game::registerGameScenes(engine, mbtest::smallLevelWorld()); }
    // Can be called again within a test to reload the level; `rig` is looked up anew each time,
    // since the earlier pointer belongs to the scene that was replaced.
    void openLevel() {
        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step();
        rig = engine.findFirst<mb::CameraRig>();
        ASSERT_NE(rig, nullptr);
    }
    mb::UiRect* rectOf(const char* name) { return object(name)->component<mb::UiRect>(); }
    mb::CameraRig* rig = nullptr;
};

TEST_F(LevelSettings, TheLevelStartsWithTheStoredSettingsAndTakesAChangeAtOnce) {
    openLevel();
    // These three are copied as plain values at the default settings, so they remain usable as the
    // baseline after the reload.
    const float turn = rig->turnSpeed;
    const mb::Rect jump = rectOf("JumpButton")->rect();
    const float alpha = object("JumpButton")->component<mb::Image>()->color.a;

    Prefs::setInt("CameraSensitivity", 50);
    Prefs::setInt("InvertLook", 1);
    Prefs::setInt("ControlSize", 150);
    Prefs::setInt("ControlOpacity", 50);
    openLevel();
    EXPECT_FLOAT_EQ(rig->turnSpeed, turn * 0.5f);
    EXPECT_TRUE(rig->invertTilt);
    const mb::Rect big = rectOf("JumpButton")->rect();
    EXPECT_NEAR(big.width, jump.width * 1.5f, 0.01f);
    // Opacity multiplies the alpha the button was built with instead of replacing it: a built
    // alpha of 0.8 would become 0.4.
    EXPECT_FLOAT_EQ(object("JumpButton")->component<mb::Image>()->color.a, alpha * 0.5f);
    // Still on the screen, by the same corner.
    EXPECT_LE(big.x + big.width, 1280.0f);
    EXPECT_LE(big.y + big.height, 720.0f);

    PlaySettings::setControlSize(100);
    PlaySettings::setCameraSensitivity(200);
    PlaySettings::setInvertLook(false);
    // One frame is enough for the running level to take all three changes, with no reload.
    engine.step();
    EXPECT_NEAR(rectOf("JumpButton")->rect().width, jump.width, 0.01f) << "back to the size it was built at";
    EXPECT_NEAR(rectOf("JumpButton")->rect().x, jump.x, 0.01f);
    // The percentage applies to the original speed, not the current one: a speed of 4, halved to 2
    // earlier, must now be 8.
    EXPECT_FLOAT_EQ(rig->turnSpeed, turn * 2.0f);
    EXPECT_FALSE(rig->invertTilt);
}

TEST_F(LevelSettings, InvertedLookTiltsTheOtherWay) {
    openLevel();
    // Returns the change in tilt caused by one frame of upward look. The axis goes back to zero
    // before the second frame so that no input is left to leak into the next measurement.
    auto tiltAfterLookingUp = [&] {
        const float before = rig->tiltAngle();
        mb::Input::state().setAxis("Mouse Y", 2.0f, "test");
        engine.step();
        mb::Input::state().setAxis("Mouse Y", 0.0f, "test");
        engine.step();
        return rig->tiltAngle() - before;
    };
    const float normal = tiltAfterLookingUp();
    PlaySettings::setInvertLook(true);
    // Gives the rig a frame to take the inverted setting before the second measurement begins.
    engine.step();
    const float inverted = tiltAfterLookingUp();
    EXPECT_LT(normal, 0.0f);
    // Equal size with opposite sign shows that inversion changes only the direction, and that the
    // second look brings the camera back to its starting tilt.
    EXPECT_FLOAT_EQ(inverted, -normal);
}

}  // namespace
