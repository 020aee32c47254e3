#pragma once
// The AppLovin MAX network's client library, simulated: an SDK key and initialisation, then banners,
// interstitials and rewarded ads addressed by unit identifier, with network-wide events that carry the
// unit. Loads take time and fail as the network's do (no fill, network error); a show meets an ad not
// ready or another already up. Every event comes from the network's worker thread through the
// main-thread queue. Requests carry the consent library's stored choice (personalised only when consent
// was obtained). Units named as test units always fill.

#include "engine/core/MainThreadQueue.h"
#include "platform/adsim/AdOverlay.h"
#include "platform/adsim/Courier.h"
#include "platform/adsim/Signal.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mb::applovin {

inline constexpr const char* kNetworkName = "AppLovin MAX";

enum class BannerPosition { TopCenter, BottomCenter };

struct AdInfo {
    std::string unitId;
    std::string networkName = "house";
    double revenue = 0.0;
};

struct ErrorInfo {
    enum class Code { NoFill, Network, AlreadyShowing, NotReady, InvalidRequest } code = Code::Network;
    std::string message;
};

struct Reward {
    std::string label = "cash";
    int amount = 500;
};

struct SdkConfiguration {
    bool consentApplies = false;
};

enum class Format { Banner, Interstitial, Rewarded };

struct RequestRecord {
    Format format;
    std::string unitId;
    bool personalised = false;
    bool test = false;
};

// A unit identifier of the network: 16 lowercase hexadecimal digits.
bool isWellFormedUnitId(const std::string& unitId);

class MaxSdk {
  public:
    MaxSdk(MainThreadQueue& mainThread, adsim::NetworkBehaviour behaviour);
    ~MaxSdk();

    void setSdkKey(std::string key);  // kept for the session, never logged
    void setTestUnitIds(std::set<std::string> units);
    void initialize();
    bool isInitialized() const;

    void createBanner(const std::string& unitId, BannerPosition position);
    void showBanner(const std::string& unitId);
    void hideBanner(const std::string& unitId);
    bool isBannerVisible(const std::string& unitId) const;

    void loadInterstitial(const std::string& unitId);
    bool isInterstitialReady(const std::string& unitId) const;
    void showInterstitial(const std::string& unitId);

    void loadRewardedAd(const std::string& unitId);
    bool isRewardedAdReady(const std::string& unitId) const;
    void showRewardedAd(const std::string& unitId);

    void showMediationDebugger();
    int mediationDebuggerOpened() const { return debuggerOpened_; }

    const std::vector<RequestRecord>& requests() const;
    int pendingEvents() const;

    adsim::Signal<SdkConfiguration> onSdkInitialized;
    struct BannerEvents {
        adsim::Signal<std::string, AdInfo> loaded, clicked, revenuePaid, expanded, collapsed;
        adsim::Signal<std::string, ErrorInfo> loadFailed;
    } banner;
    struct InterstitialEvents {
        adsim::Signal<std::string, AdInfo> loaded, displayed, clicked, revenuePaid, hidden;
        adsim::Signal<std::string, ErrorInfo> loadFailed;
        adsim::Signal<std::string, ErrorInfo, AdInfo> displayFailed;
    } interstitial;
    struct RewardedEvents {
        adsim::Signal<std::string, AdInfo> loaded, displayed, clicked, revenuePaid, hidden;
        adsim::Signal<std::string, ErrorInfo> loadFailed;
        adsim::Signal<std::string, ErrorInfo, AdInfo> displayFailed;
        adsim::Signal<std::string, Reward, AdInfo> receivedReward;
    } rewarded;

    struct Core;

  private:
    void load(Format format, const std::string& unitId);
    void show(Format format, const std::string& unitId);

    std::shared_ptr<Core> core_;
    std::shared_ptr<bool> alive_;
    int debuggerOpened_ = 0;
};

}  // namespace mb::applovin
