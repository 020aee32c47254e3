#pragma once
// The ad layer's fixture: the game fixture with the device online and roomy, the remote flags from a
// manager without a service (so they stay as set), and both network handlers on simulated networks
// that answer in the next frames. Scenes load through a small build list of named empty scenes.

#include "engine/device/Device.h"
#include "game/ads/AdmobAdsHandler.h"
#include "game/ads/AdsHandler.h"
#include "game/ads/ApplovinAdsHandler.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/common/Settings.h"
#include "platform/adsim/AdOverlay.h"
#include "game/support/GameTestSupport.h"

#include <map>

namespace mbtest {

using mb::game::AdViewState;
using mb::game::Placeholders;

inline mb::adsim::NetworkBehaviour quickNetwork(double fill = 1.0, double failure = 0.0) {
    mb::adsim::NetworkBehaviour b;
    b.fillRate = fill;
    b.failureRate = failure;
    b.latencyMs = 0;
    return b;
}

class AdsFixture : public GameFixture {
  protected:
    AdsFixture() {
        mb::game::Settings::use({});
        mb::game::Settings::clearOverrides();
        mb::Device::setReachabilityOverride(mb::Reachability::LocalNetwork);
        mb::Device::setMemoryOverrideMB(8192);
        mb::adsim::setOverlayTiming({});
        mb::game::AdmobAdsHandler::onRewardedInterstitialCompleteAction = nullptr;
        mb::game::AdmobAdsHandler::onRewardedInterstitialSkipAction = nullptr;
        mb::game::ApplovinAdsHandler::onRewardedVideoAdsCompleteAction = nullptr;
        for (const char* name : {"Start", "Next"}) engine.addScene(name, [](mb::Scene&) {});
        engine.loadSceneNow("Start");
    }
    ~AdsFixture() override {
        mb::Device::setReachabilityOverride(std::nullopt);
        mb::Device::setMemoryOverrideMB(std::nullopt);
    }

    static void setOnline(bool on) {
        mb::Device::setReachabilityOverride(on ? mb::Reachability::LocalNetwork : mb::Reachability::Offline);
    }

    mb::game::RemoteConfigManager* addFlags(const std::map<Placeholders, bool>& values = {}) {
        auto* m = mb::SceneObject::create("RemoteConfigManager")->add<mb::game::RemoteConfigManager>([&](auto& r) {
            r.remoteConfigVariables = mb::game::RemoteConfigManager::defaultVariables();
            for (auto& v : r.remoteConfigVariables)
                if (auto it = values.find(v.placeholderName); it != values.end()) v.boolValue = it->second;
        });
        engine.step();  // the start sequence loads the (empty) cache
        return m;
    }
    static void setFlag(Placeholders p, bool on) {
        for (auto& v : mb::game::RemoteConfigManager::Instance->remoteConfigVariables)
            if (v.placeholderName == p) v.boolValue = on;
    }

    mb::game::AdmobAdsHandler* addAdmob(mb::adsim::NetworkBehaviour b = quickNetwork(),
                                        mb::game::AdType type = mb::game::AdType::TestAds) {
        return mb::SceneObject::create("AdmobAdsHandler")->add<mb::game::AdmobAdsHandler>([&](auto& h) {
            h.network = b;
            h.adType = type;
            h.admobInterstitialID = "ca-app-pub-1111111111111111/2222222222";
            h.admobBannerID = "ca-app-pub-1111111111111111/3333333333";
            h.admobAppOpenID = "ca-app-pub-1111111111111111/4444444444";
            h.admobRewardedInterstitialID = "ca-app-pub-1111111111111111/5555555555";
        });
    }
    mb::game::ApplovinAdsHandler* addMax(mb::adsim::NetworkBehaviour b = quickNetwork(),
                                         mb::game::AdType type = mb::game::AdType::TestAds) {
        mb::SceneObject* panel = mb::SceneObject::create("MaxRewardPanel");
        panel->setActive(false);
        return mb::SceneObject::create("ApplovinAdsHandler")->add<mb::game::ApplovinAdsHandler>([&](auto& h) {
            h.UI.rewardPanel = panel;
            h.network = b;
            h.adType = type;
            h.maxSdkKey = "test-sdk-key";
            h.maxBannerID = "00000000000000b1";
            h.maxInterstitialID = "00000000000000a1";
            h.maxRewardedVideoID = "00000000000000c1";
        });
    }
    // Flags, both handlers, and time for both networks to start and load their first ads.
    void startAll(const std::map<Placeholders, bool>& values = {}) {
        addFlags(values);
        addAdmob();
        addMax();
        run(4.0);
    }

    mb::adsim::AdOverlay* overlay() const { return mb::adsim::AdOverlay::find(); }
    bool fullScreenUp() const { return overlay() && overlay()->fullScreenUp(); }
    // The unit of the full-screen ad up now, as its overlay shows it under the advert; "" with none up.
    std::string unitOnScreen() const { return fullScreenUp() ? text("AdUnit") : ""; }
    void closeAd() {
        ASSERT_TRUE(fullScreenUp());
        overlay()->closeFullScreen();
        engine.step();
    }
};

}  // namespace mbtest
