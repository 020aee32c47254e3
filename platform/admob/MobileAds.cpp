/*
 * Plays the part of an ad network for banners and full-screen ads: it records a request, settles
 * at once whether it fills, and hands the outcome over later through a courier. Views and ads hold
 * the same shared core as the Network they were made from, so the request log, the response
 * counter and the courier are common to them. A filled banner goes onto the overlay when its
 * outcome arrives, unless hidden, while a full-screen ad is passed to the caller, who may show it
 * once. Banner outcomes hold a weak pointer and lapse with the view; a full-screen load holds the
 * ad itself.
 */
#include "platform/admob/MobileAds.h"

#include "platform/adsim/ConsentRecord.h"

#include <fmt/format.h>

#include <atomic>

namespace mb::admob {

struct Network::Core {
    Core(MainThreadQueue& q, adsim::NetworkBehaviour b) : courier(q, b) {}
    adsim::Courier courier;
    std::vector<RequestRecord> requests;
    bool initialized = false;
    bool initializing = false;
    uint64_t nextResponse = 1;

    // A request leaves with the stored consent choice.
    const RequestRecord& record(Format format, const std::string& unitId) {
        // The returned reference points into the vector, and the next push_back may move the
        // elements, so callers finish with it before another request is recorded. Consent is read
        // at this moment; a later change leaves earlier records as they were.
        requests.push_back({format, unitId, adsim::personalisedAdsAllowed(), unitId.starts_with(kTestPublisher)});
        return requests.back();
    }
    std::optional<AdError> decide(const RequestRecord& r) {
        // A malformed id is refused before the courier is asked, even one that starts with the
        // test publisher's prefix. A filled load leaves the switch and returns an empty optional,
        // which the callers take as success.
        if (!isWellFormedUnitId(r.unitId)) return AdError{ErrorCode::InvalidRequest, "the unit identifier is not valid"};
        switch (courier.decideLoad(r.test)) {
            case adsim::LoadOutcome::NoFill:
                return AdError{ErrorCode::NoFill, "no fill"};
            case adsim::LoadOutcome::NetworkError:
                return AdError{ErrorCode::Network, "the request could not reach the network"};
            case adsim::LoadOutcome::Filled:
                break;
        }
        return std::nullopt;
    }
    adsim::AdLabel label(const RequestRecord& r) const { return {kNetworkName, r.unitId, r.test, r.personalised}; }
};

std::string AdError::toString() const {
    // Indexed by the value of ErrorCode, so the order must follow the enum: AlreadyShowing is 2
    // and gives the third text. A new code needs its text at the same place.
    static constexpr const char* names[] = {"no fill", "network error", "an ad is already showing", "not ready",
                                            "invalid request"};
    return fmt::format("{} ({})", names[static_cast<int>(code)], message);
}

bool isWellFormedUnitId(std::string_view id) {
    constexpr std::string_view prefix = "ca-app-pub-";
    // The length must be 11 + 16 + 1 + 10 = 38. In the loop, index 27 has to be the slash and the
    // other places after the prefix have to be digits.
    if (!id.starts_with(prefix) || id.size() != prefix.size() + 16 + 1 + 10) return false;
    for (size_t i = prefix.size(); i < id.size(); ++i) {
        const bool slot = i == prefix.size() + 16;
        if (slot ? id[i] != '/' : (id[i] < '0' || id[i] > '9')) return false;
    }
    return true;
}

Network::Network(MainThreadQueue& q, adsim::NetworkBehaviour b) : core_(std::make_shared<Core>(q, b)) {}
Network::~Network() = default;

void Network::initialize(std::function<void()> onInitialized) {
    // The first call does the work; a later one returns here and its callback is not run.
    if (core_->initialized || core_->initializing) return;
    core_->initializing = true;
    // If the Network has gone before the event arrives and no ad holds the core, lock() gives null
    // and the callback is skipped.
    std::weak_ptr<Core> weak = core_;
    core_->courier.deliver([weak, onInitialized = std::move(onInitialized)] {
        auto core = weak.lock();
        if (!core) return;
        core->initialized = true;
        if (onInitialized) onInitialized();
    });
}

bool Network::isInitialized() const {
    return core_->initialized;
}
const std::vector<RequestRecord>& Network::requests() const {
    return core_->requests;
}
int Network::pendingEvents() const {
    return core_->courier.pending();
}

// ------------------------------------------------------------------ banner

std::shared_ptr<BannerView> BannerView::create(Network& network, std::string unitId, AdSize, AdPosition position) {
    static std::atomic<int> next{1};
    // The constructor is private, so make_shared cannot reach it. The slot is the banner's key on
    // the overlay; the shared counter gives admob-banner-1, admob-banner-2 and so on, which keeps
    // two views off the same strip.
    std::shared_ptr<BannerView> b(new BannerView());
    b->core_ = network.core();
    b->unitId_ = std::move(unitId);
    b->position_ = position;
    b->slot_ = fmt::format("admob-banner-{}", next++);
    return b;
}

BannerView::~BannerView() {
    // Asks find() first because get() would create an overlay just to remove nothing from it.
    if (!destroyed_ && adsim::AdOverlay::find()) adsim::AdOverlay::get().removeBanner(slot_);
}

void BannerView::loadAd(const AdRequest&) {
    if (destroyed_) return;
    const RequestRecord& r = core_->record(Format::Banner, unitId_);
    label_ = core_->label(r);
    // The result is worked out while r is still valid; the closure carries its own copy. The view
    // may be destroyed before the closure runs, which is why destroyed_ is tested again there.
    std::optional<AdError> error = core_->decide(r);
    std::weak_ptr<BannerView> weak = weak_from_this();
    core_->courier.deliver([weak, error] {
        auto self = weak.lock();
        if (!self || self->destroyed_) return;
        if (error) {
            self->onBannerAdLoadFailed.raise(*error);
            return;
        }
        // Set for a hidden banner too, so that a later show() can put it up without a new load.
        self->loaded_ = true;
        if (!self->hidden_)
            adsim::AdOverlay::get().showBanner(self->slot_,
                                               self->position_ == AdPosition::Top ? adsim::BannerEdge::Top : adsim::BannerEdge::Bottom,
                                               self->label_);
        self->onBannerAdLoaded.raise();
        // The amount is in millionths of the currency: 1200 is 0.0012 USD.
        self->onAdPaid.raise(AdValue{1200, "USD"});
    });
}

void BannerView::show() {
    // Before the load has finished this just clears the flag, and the arriving outcome then puts
    // the banner up.
    hidden_ = false;
    if (loaded_ && !destroyed_)
        adsim::AdOverlay::get().showBanner(slot_, position_ == AdPosition::Top ? adsim::BannerEdge::Top : adsim::BannerEdge::Bottom,
                                           label_);
}

void BannerView::hide() {
    // Remembered even when nothing is on screen yet, so a load that finishes later does not bring
    // the banner up.
    hidden_ = true;
    if (adsim::AdOverlay* o = adsim::AdOverlay::find()) o->hideBanner(slot_);
}

void BannerView::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (adsim::AdOverlay* o = adsim::AdOverlay::find()) o->removeBanner(slot_);
}

bool BannerView::isVisible() const {
    adsim::AdOverlay* o = adsim::AdOverlay::find();
    return o && o->bannerVisible(slot_);
}

// ------------------------------------------------------------------ full-screen formats

bool FullScreenAd::canShowAd() const {
    // Speaks for this ad alone. Another ad may still occupy the overlay, which present() tests
    // separately.
    return !shown_ && !destroyed_;
}

void FullScreenAd::destroy() {
    // Stops a later show but does not touch the overlay: an ad already up stays until it is closed
    // there.
    destroyed_ = true;
}

void FullScreenAd::load(std::shared_ptr<FullScreenAd> ad, Network& network, Format format, std::string unitId, Loaded done) {
    ad->core_ = network.core();
    ad->unitId_ = std::move(unitId);
    const RequestRecord& r = ad->core_->record(format, ad->unitId_);
    ad->label_ = ad->core_->label(r);
    // Eight hex digits from a counter shared by the full-screen formats, starting at 00000001. A
    // load that fails uses up a number as well.
    ad->response_.responseId = fmt::format("{:08x}", ad->core_->nextResponse++);
    std::optional<AdError> error = ad->core_->decide(r);
    // The closure's strong pointer keeps the ad alive until done runs, as the caller has not been
    // given one yet. On failure done gets null and the ad is released with the closure.
    ad->core_->courier.deliver([ad, error, done = std::move(done)] {
        if (error)
            done(nullptr, error);
        else
            done(ad, std::nullopt);
    });
}

void FullScreenAd::present(adsim::AdOverlay::Kind kind, std::function<void()> earned) {
    std::weak_ptr<FullScreenAd> weak = weak_from_this();
    // Failures travel through the courier like other events, holding the ad weakly. The reason is
    // kept as a bare pointer, which works because string literals are passed; a temporary string's
    // characters would be gone by then.
    auto fail = [this, weak](ErrorCode code, const char* why) {
        core_->courier.deliver([weak, code, why] {
            if (auto self = weak.lock()) self->onAdFullScreenContentFailed.raise(AdError{code, why});
        });
    };
    if (!canShowAd()) return fail(ErrorCode::NotReady, "the ad was shown already or destroyed");
    adsim::AdOverlay& overlay = adsim::AdOverlay::get();
    // Comes before shown_ is set, so an ad refused because another is up can be shown later.
    if (overlay.fullScreenUp()) return fail(ErrorCode::AlreadyShowing, "another full-screen ad is up");
    shown_ = true;
    adsim::AdOverlay::FullScreenCallbacks callbacks;
    // The player's actions reach the app the way the network's own events do: through the queue. The
    // callbacks keep the network's core alive for as long as the overlay may call them.
    auto core = core_;
    // The reward closure does not look at the ad, so the player's reward is delivered even if the
    // app has dropped its pointer. The closed event below does need the ad and lapses without it.
    if (earned) callbacks.rewardEarned = [core, earned] { core->courier.deliver(earned, 0); };
    callbacks.closed = [core, weak] {
        core->courier.deliver([weak] {
            if (auto self = weak.lock()) self->onAdFullScreenContentClosed.raise();
        }, 0);
    };
    overlay.showFullScreen(kind, label_, std::move(callbacks));
    core_->courier.deliver([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->onAdFullScreenContentOpened.raise();
        self->onAdImpressionRecorded.raise();
        self->onAdPaid.raise(AdValue{15000, "USD"});
    }, 0);
}

void InterstitialAd::load(Network& network, std::string unitId, const AdRequest&, LoadCallback done) {
    // The static cast is sound because the object made here is the one handed back; a null pointer
    // after a failed load stays null.
    FullScreenAd::load(std::make_shared<InterstitialAd>(), network, Format::Interstitial, std::move(unitId),
                       [done = std::move(done)](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
                           done(std::static_pointer_cast<InterstitialAd>(ad), e);
                       });
}
void InterstitialAd::show() {
    present(adsim::AdOverlay::Kind::Interstitial, nullptr);
}

void AppOpenAd::load(Network& network, std::string unitId, const AdRequest&, LoadCallback done) {
    FullScreenAd::load(std::make_shared<AppOpenAd>(), network, Format::AppOpen, std::move(unitId),
                       [done = std::move(done)](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
                           done(std::static_pointer_cast<AppOpenAd>(ad), e);
                       });
}
void AppOpenAd::show() {
    present(adsim::AdOverlay::Kind::AppOpen, nullptr);
}

void RewardedInterstitialAd::load(Network& network, std::string unitId, const AdRequest&, LoadCallback done) {
    FullScreenAd::load(std::make_shared<RewardedInterstitialAd>(), network, Format::RewardedInterstitial, std::move(unitId),
                       [done = std::move(done)](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
                           done(std::static_pointer_cast<RewardedInterstitialAd>(ad), e);
                       });
}
void RewardedInterstitialAd::show(std::function<void(Reward)> userEarnedReward) {
    // The wrapper is never empty, so present() installs the reward callback even when the app
    // passed none; the test inside covers that case. A default Reward is 1 of "coins".
    present(adsim::AdOverlay::Kind::Rewarded, [userEarnedReward] {
        if (userEarnedReward) userEarnedReward(Reward{});
    });
}

}  // namespace mb::admob
