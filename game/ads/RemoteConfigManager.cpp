/*
 * Fills the flag records in two passes: onStart overlays the cached values at once, then a routine
 * checks the connection, brings up the service, signs in and fetches. Fetched values arrive
 * through the subscription to ApplyRemoteConfig, while the routine itself only waits for the fetch
 * to end. The service lives from onWake to onDestroy, and a duplicate manager makes none.
 */
#include "game/ads/RemoteConfigManager.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/Prefs.h"
#include "game/common/Settings.h"

#include <algorithm>

namespace mb::game {

Ref<RemoteConfigManager> RemoteConfigManager::Instance;

MB_METHODS(RemoteConfigManager, Component) {}

remoteconfig::ServiceSettings remoteConfigSettings() {
    remoteconfig::ServiceSettings s;
    s.address = Settings::getString("remoteConfig", "address");
    // Settings out of range are pulled to the nearest limit: 10 becomes 50 ms and 90000 becomes
    // 60000 ms.
    s.connectTimeoutMs = std::clamp(Settings::getInt("remoteConfig", "connectTimeoutMs", 2000), 50, 60000);
    s.fetchTimeoutMs = std::clamp(Settings::getInt("remoteConfig", "fetchTimeoutMs", 5000), 50, 60000);
    return s;
}

std::vector<RemoteConfigVariable> RemoteConfigManager::defaultVariables() {
    std::vector<RemoteConfigVariable> out;
    for (int i = 0; i < kPlaceholderCount; ++i) {
        const auto p = static_cast<Placeholders>(i);
        out.push_back({p, p != Placeholders::HideAllAds && p != Placeholders::UseAppOpenOnResume});
    }
    return out;
}

bool RemoteConfigManager::GetRemoteConfigBoolValue(Placeholders placeholder) const {
    for (const RemoteConfigVariable& v : remoteConfigVariables)
        if (v.placeholderName == placeholder) return v.boolValue;
    return false;
}

void RemoteConfigManager::onWake() {
    if (Instance && Instance.get() != this) {
        // onStart tests this flag, because a duplicate has no service_ for the routine to use.
        duplicate_ = true;
        Object::destroy(sceneObject());
        return;
    }
    Instance = this;
    SceneObject::keepAcrossLoads(sceneObject());
    service_ = std::make_unique<remoteconfig::Service>(remoteConfigSettings(), Engine::current().mainThread());
}

void RemoteConfigManager::onStart() {
    if (duplicate_) return;
    // The cached values, over the inspector defaults, before anything touches the network.
    for (RemoteConfigVariable& v : remoteConfigVariables) {
        const std::string_view key = toString(v.placeholderName);
        // The record's own value is the fallback, so a key not yet stored keeps its default: true
        // goes in as 1 and comes back as true.
        v.boolValue = ConvertIntegerToBool(Prefs::getInt(key, ConvertBoolToInteger(v.boolValue)));
    }
    startRoutine(startSequence());
}

void RemoteConfigManager::onDestroy() {
    // A subscription_ of 0 means none was made. The callback holds a bare this, so it is removed
    // before the manager goes.
    if (service_ && subscription_) service_->unsubscribeFetchCompleted(subscription_);
    service_.reset();
}

Routine RemoteConfigManager::startSequence() {
    co_await startRoutine(Initialization());
}

Routine RemoteConfigManager::Initialization() {
    remoteconfig::Pending connection = service_->checkConnection();
    while (!connection.isDone()) co_await NextFrame();
    if (connection.succeeded()) {
        RoutineHandle init = startRoutine(InitializeRemoteConfigAsync());
        co_await init;
        if (!ready_) co_return;  // the services core or the sign-in failed: the cached flags stay
    }
    // Subscribed before the fetch starts, so that its completion is not missed.
    subscription_ = service_->subscribeFetchCompleted(
        [this](const remoteconfig::FetchResponse& response) { ApplyRemoteConfig(response); });
    remoteconfig::Pending fetch = service_->fetchConfigs(userAttributes, appAttributes);
    while (!fetch.isDone()) co_await NextFrame();
}

Routine RemoteConfigManager::InitializeRemoteConfigAsync() {
    // Lowered first, so that each early co_return below reads as a failure in Initialization.
    ready_ = false;
    remoteconfig::Pending core = service_->initialize();
    while (!core.isDone()) co_await NextFrame();
    if (!core.succeeded()) co_return;
    if (!service_->isSignedIn()) {
        remoteconfig::Pending signIn = service_->signInAnonymously();
        while (!signIn.isDone()) co_await NextFrame();
        if (!signIn.succeeded()) co_return;
    }
    ready_ = true;
}

void RemoteConfigManager::ApplyRemoteConfig(const remoteconfig::FetchResponse&) {
    const remoteconfig::Configuration& config = service_->appConfig();
    // A key the configuration lacks becomes false, even where the default was true. It is then
    // cached as 0, so the next start reads it as off too.
    for (RemoteConfigVariable& v : remoteConfigVariables)
        v.boolValue = config.getBool(toString(v.placeholderName), false);
    for (const RemoteConfigVariable& v : remoteConfigVariables)
        Prefs::setInt(toString(v.placeholderName), ConvertBoolToInteger(v.boolValue));
}

}  // namespace mb::game
