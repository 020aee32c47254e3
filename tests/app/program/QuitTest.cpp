// Quitting as a player does it, in the whole program: the menu's EXIT and the pause panel's QUIT ask
// once; STAY goes back to the game and QUIT ends the run with exit code 0 and the store closed (what
// was set during the run is on disk, no write-ahead log is left, and the data folder is free again).

#include "app/Program.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/ui/UI.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The player's steps, one after another: each runs after a frame and says whether it is done (a
// button it waits for may not be there yet).
using Step = std::function<bool()>;

mb::Button* pressable(const std::string& name) {
    mb::SceneObject* o = mb::SceneObject::find(name);
    if (!o || !o->isActiveInTree()) return nullptr;
    auto* b = o->component<mb::Button>();
    if (!b) return nullptr;
    // As a finger would: at the button's centre, so a covered button cannot be pressed.
    const glm::vec2 at = o->component<mb::UiRect>()->rect().center();
    return mb::Engine::current().system<mb::UISystem>().hitTest(at) == b ? b : nullptr;
}

Step press(const std::string& name) {
    return [name] {
        mb::Button* b = pressable(name);
        if (!b) return false;
        auto& ui = mb::Engine::current().system<mb::UISystem>();
        const glm::vec2 at = b->sceneObject()->component<mb::UiRect>()->rect().center();
        ui.pointerDown(0, at);
        ui.pointerUp(0, at);
        return true;
    };
}

Step check(std::function<void()> f) {
    return [f] {
        f();
        return true;
    };
}

bool shown(const char* name) {
    mb::SceneObject* o = mb::SceneObject::find(name);
    return o && o->isActiveInTree();
}

class Quit : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1); }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        mb::Device::clearQuitRequest();
    }

    struct Run {
        int exitCode = -1;
        long frames = 0;
        size_t stepsDone = 0;
    };
    Run play(const std::string& scene, std::vector<Step> steps) {
        mb::AppOptions o;
        o.headless = true;
        o.offline = true;  // no ad over the buttons
        o.scene = scene;
        o.level = 1;
        o.frames = kFrameLimit;
        o.dataDir = (tmp / "data").string();
        Run r;
        mb::FrameHooks driver;
        driver.after = [&] {
            ++r.frames;
            if (r.stepsDone < steps.size() && steps[r.stepsDone]()) ++r.stepsDone;
            return true;
        };
        r.exitCode = mb::runProgram(o, driver);
        return r;
    }
    // After the run: the store holds what was set, nothing is left to replay, and the folder is free.
    void expectClosedStore() {
        const fs::path file = tmp / "data" / mb::kPrefsFileName;
        EXPECT_FALSE(fs::exists(file.string() + "-wal")) << "the store was closed, its log folded in";
        mb::PrefsOpenResult again = mb::openPrefsStore(tmp / "data");
        ASSERT_NE(again.store, nullptr) << again.error;
        EXPECT_EQ(again.store->get("QuitMark"), 7);
    }

    static constexpr int kFrameLimit = 3600;
    mbtest::TempDir tmp;
};

TEST_F(Quit, TheMenusExitAsksOnceAndEndsTheRunWithZeroAndTheStoreClosed) {
    const Run r = play("MainMenu", {
        press("ExitBtn"),
        check([] {
            EXPECT_TRUE(shown("ExitPanel")) << "it asks first";
            EXPECT_FALSE(mb::Device::quitRequested());
        }),
        press("ExitNoBtn"),
        check([] {
            EXPECT_FALSE(shown("ExitPanel"));
            EXPECT_TRUE(shown("MenuPanel")) << "STAY goes back to the menu";
            EXPECT_FALSE(mb::Device::quitRequested());
            mb::Prefs::setInt("QuitMark", 7);
        }),
        press("ExitBtn"),
        press("ExitYesBtn"),
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stepsDone, 6u);
    EXPECT_LT(r.frames, kFrameLimit) << "the quit ended the run";
    expectClosedStore();
}

TEST_F(Quit, ThePausePanelsQuitAsksOnceAndEndsTheRunWithZeroAndTheStoreClosed) {
    const Run r = play("GamePlay", {
        press("ObjectiveCloseBtn"),
        press("PauseBtn"),
        press("QuitBtn"),
        check([] { EXPECT_TRUE(shown("QuitPanel")) << "it asks first"; }),
        press("QuitStayBtn"),
        check([] {
            EXPECT_FALSE(shown("QuitPanel"));
            EXPECT_TRUE(shown("PausePanel")) << "STAY goes back to the pause panel";
            EXPECT_FALSE(mb::Device::quitRequested());
            mb::Prefs::setInt("QuitMark", 7);
        }),
        press("QuitBtn"),
        press("QuitConfirmBtn"),
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stepsDone, 8u);
    EXPECT_LT(r.frames, kFrameLimit) << "the quit ended the run";
    expectClosedStore();
}

}  // namespace
