#pragma once
// The AdMob network's client library, simulated: initialisation, banners, interstitials, app-open
// ads and rewarded interstitials, each load taking time and able to fail the way the network's loads
// fail (no fill, network error; a show can meet an ad already showing or one not ready). Events and
// callbacks come from the network's worker thread through the main-thread queue.
//
// Every ad request carries the consent library's stored choice: personalised only when consent was
// obtained. The published test unit identifiers always fill; any other unit is a live one and follows
// the network's fill rate. A live unit identifier must have the network's form
// "ca-app-pub-<16 digits>/<10 digits>".

#include "engine/core/MainThreadQueue.h"
#include "platform/adsim/AdOverlay.h"
#include "platform/adsim/Courier.h"
#include "platform/adsim/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::admob {

inline constexpr const char* kNetworkName = "AdMob";
inline constexpr std::string_view kTestPublisher = "ca-app-pub-3940256099942544/";

enum class ErrorCode { NoFill, Network, AlreadyShowing, NotReady, InvalidRequest };

struct AdError {
    ErrorCode code = ErrorCode::Network;
    std::string message;
    std::string toString() const;
};

struct AdRequest {};  // no custom settings

struct AdValue {
    int64_t valueMicros = 0;
    std::string currencyCode = "USD";
};

struct ResponseInfo {
    std::string responseId;
    std::string toString() const { return "response " + responseId; }
};

struct Reward {
    std::string type = "coins";
    double amount = 1.0;
};

enum class AdPosition { Top, Bottom };

struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize banner() { return {}; }  // the network's standard banner
};

enum class Format { Banner, Interstitial, AppOpen, RewardedInterstitial };

// One request as it left for the network (tests read these).
struct RequestRecord {
    Format format;
    std::string unitId;
    bool personalised = false;
    bool test = false;
};

bool isWellFormedUnitId(std::string_view unitId);

class Network {
  public:
    Network(MainThreadQueue& mainThread, adsim::NetworkBehaviour behaviour);
    ~Network();

    void initialize(std::function<void()> onInitialized);
    bool isInitialized() const;
    const std::vector<RequestRecord>& requests() const;
    int pendingEvents() const;  // handed over by the network, not yet run on the main thread

    struct Core;
    const std::shared_ptr<Core>& core() const { return core_; }

  private:
    std::shared_ptr<Core> core_;
};

class BannerView : public std::enable_shared_from_this<BannerView> {
  public:
    static std::shared_ptr<BannerView> create(Network& network, std::string unitId, AdSize size, AdPosition position);
    ~BannerView();
    void loadAd(const AdRequest& request);  // a loaded banner is on screen
    void show();
    void hide();
    void destroy();
    bool isVisible() const;

    adsim::Signal<> onBannerAdLoaded;
    adsim::Signal<AdError> onBannerAdLoadFailed;
    adsim::Signal<> onAdFullScreenContentOpened;
    adsim::Signal<> onAdFullScreenContentClosed;
    adsim::Signal<AdValue> onAdPaid;

  private:
    BannerView() = default;
    std::shared_ptr<Network::Core> core_;
    std::string unitId_, slot_;
    AdPosition position_ = AdPosition::Bottom;
    adsim::AdLabel label_;
    bool loaded_ = false, hidden_ = false, destroyed_ = false;
};

// What the three full-screen formats share: shown once, over everything, with their events.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
  public:
    virtual ~FullScreenAd() = default;
    bool canShowAd() const;
    void destroy();
    ResponseInfo responseInfo() const { return response_; }

    adsim::Signal<> onAdFullScreenContentOpened;
    adsim::Signal<> onAdFullScreenContentClosed;
    adsim::Signal<AdError> onAdFullScreenContentFailed;
    adsim::Signal<AdValue> onAdPaid;
    adsim::Signal<> onAdImpressionRecorded;
    adsim::Signal<> onAdClicked;

  protected:
    using Loaded = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;
    static void load(std::shared_ptr<FullScreenAd> ad, Network& network, Format format, std::string unitId, Loaded done);
    void present(adsim::AdOverlay::Kind kind, std::function<void()> earned);

    std::shared_ptr<Network::Core> core_;
    std::string unitId_;
    adsim::AdLabel label_;
    ResponseInfo response_;
    bool shown_ = false, destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
  public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, std::optional<AdError>)>;
    static void load(Network& network, std::string unitId, const AdRequest& request, LoadCallback done);
    void show();
};

class AppOpenAd : public FullScreenAd {
  public:
    using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)>;
    static void load(Network& network, std::string unitId, const AdRequest& request, LoadCallback done);
    void show();
};

class RewardedInterstitialAd : public FullScreenAd {
  public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>)>;
    static void load(Network& network, std::string unitId, const AdRequest& request, LoadCallback done);
    void show(std::function<void(Reward)> userEarnedReward);
};

}  // namespace mb::admob
