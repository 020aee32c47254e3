// The ad layer's costs: AdsHandler::ShowInterstitial through all its gates (it runs in gameplay
// frames), and a fetch from the local configuration service to the flags applied and cached in the
// SQLite store.
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"
#include "game/ads/AdmobAdsHandler.h"
#include "game/ads/AdsHandler.h"
#include "game/ads/ApplovinAdsHandler.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/common/Settings.h"
#include "tools/configserver/ConfigServer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <thread>

namespace {

using namespace mb;
using game::Placeholders;

struct World {
    World() {
        Device::setReachabilityOverride(Reachability::LocalNetwork);
        engine.addScene("Start", [](Scene&) {});
        engine.loadSceneNow("Start");
    }
    ~World() { Device::setReachabilityOverride(std::nullopt); }
    Engine engine;
};

game::RemoteConfigManager* addFlags() {
    auto* m = SceneObject::create("RemoteConfigManager")->add<game::RemoteConfigManager>(
        [](game::RemoteConfigManager& r) { r.remoteConfigVariables = game::RemoteConfigManager::defaultVariables(); });
    return m;
}

// Every gate passes and the request goes through both networks' availability queries, as in a frame
// where neither network has an ad ready (the longest path that shows nothing).
void BM_ShowInterstitialThroughAllGates(benchmark::State& state) {
    World w;
    addFlags();
    SceneObject::create("AdmobAdsHandler")->add<game::AdmobAdsHandler>();
    SceneObject::create("ApplovinAdsHandler")->add<game::ApplovinAdsHandler>();
    w.engine.step();
    const bool admobFirst = state.range(0) != 0;
    for (auto& v : game::RemoteConfigManager::Instance->remoteConfigVariables)
        if (v.placeholderName == Placeholders::UseAdmobInterstitial) v.boolValue = admobFirst;
    for (auto _ : state) game::AdsHandler::ShowInterstitial(Placeholders::UseLevelComplete);
    state.SetLabel(admobFirst ? "AdMob first" : "AppLovin first");
}
BENCHMARK(BM_ShowInterstitialThroughAllGates)->Arg(1)->Arg(0);

// The same call stopped by its placement's flag.
void BM_ShowInterstitialPlacementOff(benchmark::State& state) {
    World w;
    addFlags();
    w.engine.step();
    for (auto& v : game::RemoteConfigManager::Instance->remoteConfigVariables)
        if (v.placeholderName == Placeholders::UseGamePause) v.boolValue = false;
    for (auto _ : state) game::AdsHandler::ShowInterstitial(Placeholders::UseGamePause);
}
BENCHMARK(BM_ShowInterstitialPlacementOff);

// One fetch: the request to the service on loopback, the reply on the client's thread, the event on
// the main thread, 18 flags applied and written to the SQLite store.
void BM_FetchToFlagsAppliedAndCached(benchmark::State& state) {
    nlohmann::json flags;
    for (std::string_view name : game::kPlaceholderNames) flags[std::string(name)] = true;
    configserver::ConfigServer server{flags};
    if (server.start() < 0) {
        state.SkipWithError("the configuration service cannot listen");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("mb-bench-ads-" + std::to_string(::getpid()));
    PrefsOpenResult opened = openPrefsStore(dir);
    if (!opened.store) {
        state.SkipWithError(opened.error.c_str());
        return;
    }
    Prefs::setBackend(std::shared_ptr<PrefsBackend>(std::move(opened.store)));
    game::Settings::setOverride("remoteConfig", "address", server.address());
    {
        World w;
        game::RemoteConfigManager* m = addFlags();
        remoteconfig::Service& service = *m->service();
        auto settle = [&](int fetchesBefore) {
            while (server.fetches() == fetchesBefore || !Prefs::hasKey("LastLoading")) {
                service.waitIdle();
                w.engine.step();
            }
        };
        settle(0);  // the start sequence: connection, services core, sign-in, the first fetch
        int applied = 0;
        service.subscribeFetchCompleted([&](const remoteconfig::FetchResponse&) { ++applied; });
        for (auto _ : state) {
            const int before = applied;
            remoteconfig::Pending fetch = service.fetchConfigs(m->userAttributes, m->appAttributes);
            while (applied == before) {
                service.waitIdle();
                w.engine.step();
            }
        }
        state.counters["flags"] = static_cast<double>(m->remoteConfigVariables.size());
    }
    game::Settings::clearOverrides();
    Prefs::setBackend(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FetchToFlagsAppliedAndCached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
