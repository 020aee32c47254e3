/*
 * Acts out an ad network's client: loads, shows and their events, with the overlay drawing the
 * ads. Initialisation must finish first, or a load ends in an error event. A load settles its
 * outcome at once, but the unit counts as loaded only when the courier delivers the answer; a
 * full-screen show needs that state and uses the ad up on closing. Delayed events check a token
 * owned by the client, so they do nothing once it is gone.
 */
#include "platform/applovin/MaxSdk.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "platform/adsim/ConsentRecord.h"

#include <fmt/format.h>

#include <optional>

namespace mb::applovin {

// Kept behind a shared pointer because the overlay's callbacks hold on to it and may need its
// courier after the client has been destroyed.
struct MaxSdk::Core {
    Core(MainThreadQueue& q, adsim::NetworkBehaviour b) : courier(q, b) {}
    adsim::Courier courier;
    std::string sdkKey;
    std::set<std::string> testUnits;
    bool initialized = false, initializing = false;
    std::vector<RequestRecord> requests;
    struct Unit {
        // An ad on show still counts as loaded; both flags are cleared when its closing is
        // delivered.
        bool loading = false, loaded = false, showing = false;
        bool bannerCreated = false, bannerWanted = false;
        BannerPosition position = BannerPosition::BottomCenter;
        adsim::AdLabel label;
        std::optional<Format> requested;  // the format of its last load request, for the debugger
    };
    std::map<std::string, Unit> units;
};

// Uppercase digits are refused, as is any other length; once the SDK is initialised, load answers
// such an identifier with InvalidRequest.
bool isWellFormedUnitId(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

MaxSdk::MaxSdk(MainThreadQueue& q, adsim::NetworkBehaviour b)
    : core_(std::make_shared<Core>(q, b)), alive_(std::make_shared<bool>(true)) {}

MaxSdk::~MaxSdk() {
    // Queued events capture the bare client pointer, so expiring their token is what stops them
    // from touching it after destruction.
    alive_.reset();
    if (adsim::AdOverlay* o = adsim::AdOverlay::find())
        for (const auto& [id, unit] : core_->units)
            if (unit.bannerCreated) o->removeBanner("max-banner-" + id);
}

void MaxSdk::setSdkKey(std::string key) {
    core_->sdkKey = std::move(key);
}

void MaxSdk::setTestUnitIds(std::set<std::string> units) {
    core_->testUnits = std::move(units);
}

void MaxSdk::initialize() {
    if (core_->initialized || core_->initializing) return;
    core_->initializing = true;
    // The key is tested now, not at delivery: one set while the answer is on its way does not
    // count, and initialize must then be called again.
    const bool keyed = !core_->sdkKey.empty();
    std::weak_ptr<bool> alive = alive_;
    core_->courier.deliver([this, alive, keyed] {
        if (!alive.lock()) return;
        core_->initializing = false;
        if (!keyed) {
            log::error("AppLovin MAX: no SDK key is set; the network stays uninitialised");
            return;
        }
        // Set before the event is raised, so a handler can start loading ads straight away.
        core_->initialized = true;
        onSdkInitialized.raise(SdkConfiguration{adsim::personalisedAdsAllowed()});
    });
}

bool MaxSdk::isInitialized() const {
    return core_->initialized;
}

const std::vector<RequestRecord>& MaxSdk::requests() const {
    return core_->requests;
}

int MaxSdk::pendingEvents() const {
    return core_->courier.pending();
}

// The network's debugging screen: whether the SDK is up, the consent choice its requests carry, and
// each test unit with the format asked of it and how its ad stands, as they change. The SDK key is
// only said to be set, never shown.
void MaxSdk::showMediationDebugger() {
    ++debuggerOpened_;
    log::info("AppLovin MAX: mediation debugger opened ({} test units)", core_->testUnits.size());
    if (!Engine::exists()) return;
    // The panel's row reader must not keep the core alive; once the core is gone it returns no
    // rows.
    std::weak_ptr<Core> weak = core_;
    adsim::AdOverlay::get().showInfoPanel("AppLovin MAX mediation debugger", [weak] {
        adsim::AdOverlay::InfoRows rows;
        auto core = weak.lock();
        if (!core) return rows;
        rows.emplace_back("SDK", core->initialized ? "initialised" : "not initialised");
        rows.emplace_back("SDK key", core->sdkKey.empty() ? "missing" : "set");
        rows.emplace_back("Ads", adsim::personalisedAdsAllowed() ? "personalised" : "non-personalised");
        for (const std::string& id : core->testUnits) {
            std::string format = "test unit";
            std::string state = "not requested";
            if (auto it = core->units.find(id); it != core->units.end()) {
                const Core::Unit& u = it->second;
                if (u.requested)
                    format = *u.requested == Format::Banner         ? "banner"
                             : *u.requested == Format::Interstitial ? "interstitial"
                                                                    : "rewarded";
                // Showing is tested first because a showing ad still counts as loaded.
                state = u.showing ? "showing" : u.loaded ? "loaded" : u.loading ? "loading" : "no ad";
            }
            rows.emplace_back(format + " " + id, state);
        }
        return rows;
    });
}

void MaxSdk::load(Format format, const std::string& unitId) {
    Core::Unit& unit = core_->units[unitId];
    const bool test = core_->testUnits.count(unitId) > 0;
    std::optional<ErrorInfo> error;
    if (!core_->initialized)
        error = ErrorInfo{ErrorInfo::Code::NotReady, "the SDK is not initialised"};
    else if (!isWellFormedUnitId(unitId))
        error = ErrorInfo{ErrorInfo::Code::InvalidRequest, "the unit identifier is not valid"};
    else if (unit.loading || unit.loaded)
        return;  // one load per unit at a time, as the network does
    // Only loads that pass the checks are recorded, whether or not they are then filled. The
    // outcome is drawn here, so it follows the order of the load calls, not of their delivery.
    if (!error) {
        core_->requests.push_back({format, unitId, adsim::personalisedAdsAllowed(), test});
        unit.requested = format;
        // Fixed at the request, so a consent change made later does not alter the label on this
        // ad.
        unit.label = {kNetworkName, unitId, test, core_->requests.back().personalised};
        switch (core_->courier.decideLoad(test)) {
            case adsim::LoadOutcome::NoFill: error = ErrorInfo{ErrorInfo::Code::NoFill, "no fill"}; break;
            case adsim::LoadOutcome::NetworkError: error = ErrorInfo{ErrorInfo::Code::Network, "network error"}; break;
            case adsim::LoadOutcome::Filled: break;
        }
        // Set for a failing outcome too, so a second load of this unit is dropped without an event
        // until the first is answered.
        unit.loading = true;
    }
    std::weak_ptr<bool> alive = alive_;
    core_->courier.deliver([this, alive, format, unitId, error] {
        if (!alive.lock()) return;
        Core::Unit& u = core_->units[unitId];
        // State first, events after: a loaded handler finds the ad ready, and a loadFailed handler
        // can ask for another load at once.
        u.loading = false;
        u.loaded = !error;
        const AdInfo info{unitId};
        switch (format) {
            case Format::Banner:
                if (error) return banner.loadFailed.raise(unitId, *error);
                // Covers a showBanner call made before the load ended; after that, showBanner puts
                // the banner up itself.
                if (u.bannerWanted)
                    adsim::AdOverlay::get().showBanner("max-banner-" + unitId,
                                                       u.position == BannerPosition::TopCenter ? adsim::BannerEdge::Top
                                                                                               : adsim::BannerEdge::Bottom,
                                                       u.label);
                banner.loaded.raise(unitId, info);
                return banner.revenuePaid.raise(unitId, AdInfo{unitId, "house", 0.0012});
            case Format::Interstitial:
                return error ? interstitial.loadFailed.raise(unitId, *error) : interstitial.loaded.raise(unitId, info);
            case Format::Rewarded:
                return error ? rewarded.loadFailed.raise(unitId, *error) : rewarded.loaded.raise(unitId, info);
        }
    });
}

void MaxSdk::createBanner(const std::string& unitId, BannerPosition position) {
    Core::Unit& unit = core_->units[unitId];
    unit.position = position;
    unit.bannerCreated = true;
    // Dropped if the unit is already loading or loaded; a repeated call then only stores the
    // position, which is read when the banner is next put up.
    load(Format::Banner, unitId);
}

void MaxSdk::showBanner(const std::string& unitId) {
    Core::Unit& unit = core_->units[unitId];
    unit.bannerWanted = true;
    if (unit.bannerCreated && unit.loaded)
        adsim::AdOverlay::get().showBanner("max-banner-" + unitId,
                                           unit.position == BannerPosition::TopCenter ? adsim::BannerEdge::Top
                                                                                      : adsim::BannerEdge::Bottom,
                                           unit.label);
}

void MaxSdk::hideBanner(const std::string& unitId) {
    // Clearing the wish also keeps a load still under way from putting the banner up when it
    // arrives.
    core_->units[unitId].bannerWanted = false;
    if (adsim::AdOverlay* o = adsim::AdOverlay::find()) o->hideBanner("max-banner-" + unitId);
}

bool MaxSdk::isBannerVisible(const std::string& unitId) const {
    adsim::AdOverlay* o = adsim::AdOverlay::find();
    return o && o->bannerVisible("max-banner-" + unitId);
}

void MaxSdk::loadInterstitial(const std::string& unitId) {
    load(Format::Interstitial, unitId);
}
void MaxSdk::loadRewardedAd(const std::string& unitId) {
    load(Format::Rewarded, unitId);
}

bool MaxSdk::isInterstitialReady(const std::string& unitId) const {
    // A lookup with find adds no entry, so asking about an unknown unit just gives false.
    auto it = core_->units.find(unitId);
    return it != core_->units.end() && it->second.loaded && !it->second.showing;
}
bool MaxSdk::isRewardedAdReady(const std::string& unitId) const {
    return isInterstitialReady(unitId);
}

void MaxSdk::showInterstitial(const std::string& unitId) {
    show(Format::Interstitial, unitId);
}
void MaxSdk::showRewardedAd(const std::string& unitId) {
    show(Format::Rewarded, unitId);
}

void MaxSdk::show(Format format, const std::string& unitId) {
    std::weak_ptr<bool> alive = alive_;
    Core::Unit& unit = core_->units[unitId];
    adsim::AdOverlay& overlay = adsim::AdOverlay::get();
    std::optional<ErrorInfo> error;
    // Tested before the overlay, so a unit without an ad reports NotReady even while another ad is
    // up.
    if (!unit.loaded || unit.showing)
        error = ErrorInfo{ErrorInfo::Code::NotReady, "no ad is ready for this unit"};
    else if (overlay.fullScreenUp())
        error = ErrorInfo{ErrorInfo::Code::AlreadyShowing, "another full-screen ad is up"};
    // A delay of 0 draws no jitter, so shows leave the random sequence behind later loads
    // untouched. The event still goes through the queue, so handlers do not run in the middle of
    // show.
    auto deliver = [core = core_, alive](std::function<void()> fn) {
        core->courier.deliver([alive, fn] {
            if (alive.lock()) fn();
        }, 0);
    };
    const bool isRewarded = format == Format::Rewarded;
    if (error) {
        deliver([this, unitId, error, isRewarded] {
            (isRewarded ? rewarded.displayFailed : interstitial.displayFailed).raise(unitId, *error, AdInfo{unitId});
        });
        return;
    }
    // Set now rather than at the displayed event, so a second show in the same frame is refused.
    unit.showing = true;
    // The overlay may call these after this client is gone: `deliver` holds the core and checks `alive`.
    adsim::AdOverlay::FullScreenCallbacks callbacks;
    if (isRewarded)
        callbacks.rewardEarned = [deliver, this, unitId] {
            deliver([this, unitId] { rewarded.receivedReward.raise(unitId, Reward{}, AdInfo{unitId}); });
        };
    callbacks.closed = [deliver, this, unitId, isRewarded] {
        deliver([this, unitId, isRewarded] {
            Core::Unit& u = core_->units[unitId];
            // The ad is used up. Both flags are cleared before hidden is raised, so a handler can
            // load the next ad there; a load asked for earlier is ignored, as the unit still
            // counts as loaded.
            u.showing = false;
            u.loaded = false;
            (isRewarded ? rewarded.hidden : interstitial.hidden).raise(unitId, AdInfo{unitId});
        });
    };
    overlay.showFullScreen(isRewarded ? adsim::AdOverlay::Kind::Rewarded : adsim::AdOverlay::Kind::Interstitial,
                           unit.label, std::move(callbacks));
    // One delivery raises both events, which keeps displayed ahead of revenuePaid.
    deliver([this, unitId, isRewarded] {
        (isRewarded ? rewarded.displayed : interstitial.displayed).raise(unitId, AdInfo{unitId});
        (isRewarded ? rewarded.revenuePaid : interstitial.revenuePaid).raise(unitId, AdInfo{unitId, "house", 0.015});
    });
}

}  // namespace mb::applovin
