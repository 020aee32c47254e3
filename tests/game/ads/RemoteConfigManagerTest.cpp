// The remote flags: precedence of inspector, cached and fetched values, the stored form, the
// singleton rule, and a fetch from the real local service.
#include "AdsTestSupport.h"

#include "tools/configserver/ConfigServer.h"

namespace {

using namespace mbtest;
using mb::game::RemoteConfigManager;
using mb::game::RemoteConfigVariable;

class RemoteFlags : public AdsFixture {
  protected:
    // The manager, or null when it removed itself during its first frame.
    RemoteConfigManager* manager(std::vector<RemoteConfigVariable> records) {
        mb::Ref<RemoteConfigManager> m = mb::SceneObject::create("RemoteConfigManager")->add<RemoteConfigManager>(
            [&](RemoteConfigManager& r) { r.remoteConfigVariables = std::move(records); });
        engine.step();
        return m.get();
    }
    // Steps until the fetch has come back (or not), the service answering on its own thread.
    void settle(double seconds = 3.0) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            engine.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    mb::configserver::ConfigServer server{nlohmann::json{
        {"HideAllAds", false}, {"UseBannerAd", true}, {"UseInterstitial", false}, {"UseLevelComplete", true}}};
};

TEST_F(RemoteFlags, InspectorThenCachedThenFetchedValues) {
    ASSERT_GT(server.start(), 0);
    mb::game::Settings::setOverride("remoteConfig", "address", server.address());
    mb::Prefs::setInt("UseInterstitial", 1);  // cached by an earlier run
    mb::Prefs::setInt("HideAllAds", 5);       // any nonzero value is on
    RemoteConfigManager* m = manager({{Placeholders::HideAllAds, false},
                                      {Placeholders::UseInterstitial, false},
                                      {Placeholders::UseBannerAd, false},
                                      {Placeholders::UseMainMenu, true},
                                      {Placeholders::UseBannerAd, true}});
    // Before any fetch: the cache over the inspector values, at once.
    EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::HideAllAds));
    EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::UseInterstitial));
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::UseBannerAd)) << "the first of two records answers";
    EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::UseMainMenu));
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::LastLoading)) << "no record: off";

    settle();
    EXPECT_EQ(server.fetches(), 1);
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::HideAllAds));
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::UseInterstitial));
    EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::UseBannerAd));
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::UseMainMenu)) << "a key the service lacks reads off";
    // ...and is cached as 0, like every fetched value.
    EXPECT_EQ(mb::Prefs::getInt("UseMainMenu", -1), 0);
    EXPECT_EQ(mb::Prefs::getInt("HideAllAds", -1), 0);
    EXPECT_EQ(mb::Prefs::getInt("UseBannerAd", -1), 1);
    EXPECT_FALSE(mb::Prefs::hasKey("LastLoading")) << "only the records' flags are stored";
}

TEST_F(RemoteFlags, AFetchWithoutAKeyStoresIt0) {
    ASSERT_GT(server.start(), 0);
    server.setSwitches({.dropKeys = {"UseBannerAd"}});
    mb::game::Settings::setOverride("remoteConfig", "address", server.address());
    mb::Prefs::setInt("UseBannerAd", 1);
    RemoteConfigManager* m = manager(RemoteConfigManager::defaultVariables());
    EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::UseBannerAd));
    settle();
    EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::UseBannerAd));
    EXPECT_EQ(mb::Prefs::getInt("UseBannerAd", -1), 0);
}

// Offline first run, a service that is down, slow or failing: the flags stay as loaded and the
// cache is left as it was.
TEST_F(RemoteFlags, WithoutACompletedFetchTheLoadedValuesStay) {
    ASSERT_GT(server.start(), 0);
    struct Case {
        const char* name;
        std::string address;
        mb::configserver::Switches switches;
    };
    for (const Case& c : {Case{"no service", "", {}}, Case{"failing", server.address(), {.fail = true}},
                          Case{"slow", server.address(), {.delayMs = 600}}}) {
        server.setSwitches(c.switches);
        mb::game::Settings::setOverride("remoteConfig", "address", c.address);
        mb::game::Settings::setOverride("remoteConfig", "fetchTimeoutMs", 200);
        mb::Prefs::setInt("UseLevelComplete", 0);
        RemoteConfigManager* m = manager({{Placeholders::UseLevelComplete, true}, {Placeholders::UseGamePause, true}});
        settle(2.0);
        EXPECT_FALSE(m->GetRemoteConfigBoolValue(Placeholders::UseLevelComplete)) << c.name;
        EXPECT_TRUE(m->GetRemoteConfigBoolValue(Placeholders::UseGamePause)) << c.name << ": the inspector value";
        EXPECT_FALSE(mb::Prefs::hasKey("UseGamePause")) << c.name << ": the cache is left alone";
        mb::Object::destroy(m->sceneObject());
        engine.step();
    }
    EXPECT_EQ(server.fetches(), 0);
}

TEST_F(RemoteFlags, ASecondManagerRemovesItselfAndChangesNothing) {
    RemoteConfigManager* first = manager({{Placeholders::UseBannerAd, true}});
    mb::Prefs::setInt("UseBannerAd", 0);  // would be read by a second start sequence
    EXPECT_EQ(manager({{Placeholders::UseBannerAd, false}}), nullptr) << "its scene object is gone";
    engine.step();
    EXPECT_EQ(RemoteConfigManager::Instance.get(), first);
    EXPECT_TRUE(first->GetRemoteConfigBoolValue(Placeholders::UseBannerAd));
    EXPECT_EQ(mb::Prefs::getInt("UseBannerAd", -1), 0);
    engine.loadSceneNow("Next");
    EXPECT_EQ(RemoteConfigManager::Instance.get(), first) << "the first survives scene loads";
}

}  // namespace
