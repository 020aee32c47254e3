#pragma once
// The front-end suites run the real scenes headless over the small city; this adds what they share:
// the pages opened, the rewarded-video requests, and stepping to an exact moment.

#include "engine/device/Device.h"
#include "game/ads/AdsHandler.h"
#include "game/support/GameTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace mbtest {

class FrontEndFixture : public GameFixture {
  protected:
    FrontEndFixture() {
        mb::Device::setUrlLauncher([this](const std::string& url) { opened.push_back(url); });
        mb::Device::clearQuitRequest();
        mb::game::AdsHandler::setRewardedObserver(
            [this](const std::function<void()>& reward) { rewards.push_back(reward); });
    }
    ~FrontEndFixture() override {
        mb::game::AdsHandler::setRewardedObserver({});
        mb::Device::setUrlLauncher({});
        mb::Device::clearQuitRequest();
    }
    void SetUp() override { mb::game::registerGameScenes(engine, smallLevelWorld()); }

    std::string scene() const { return mb::Scenes::active().name; }
    // Loads a scene as the program's --scene does and runs its first frame.
    void open(std::string_view name) {
        ASSERT_TRUE(engine.loadSceneNow(name)) << name;
        engine.step();
    }
    // Steps frames of 1/60 s until `done`, at most `seconds`; false if it never came.
    bool runUntil(double seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            if (done()) return true;
            engine.step(1.0 / 60.0);
        }
        return done();
    }
    bool reach(std::string_view name, double seconds) {
        return runUntil(seconds, [&] { return scene() == name; });
    }
    int clicks() { return heard("button_click"); }
    int saved(std::string_view key, int fallback = -1) { return mb::Prefs::getInt(key, fallback); }

    std::vector<std::string> opened;
    std::vector<std::function<void()>> rewards;
};

}  // namespace mbtest
