// The simulated networks under the handlers: events posted from each network's own thread and run
// on the main thread at their due time, the kinds of failure, the consent choice on every request,
// and the consent library's statuses.
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "platform/admob/Consent.h"
#include "platform/admob/MobileAds.h"
#include "platform/adsim/ConsentRecord.h"
#include "platform/applovin/MaxSdk.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace mb;

// With the defaults each request is filled and none fails, so a test that passes only a latency
// gets a predictable answer.
adsim::NetworkBehaviour behaviour(int latencyMs, double fill = 1.0, double failure = 0.0) {
    adsim::NetworkBehaviour b;
    b.latencyMs = latencyMs;
    b.fillRate = fill;
    b.failureRate = failure;
    return b;
}

// Gives each test an in-memory prefs store and a fixed reachability, so results depend neither on
// the host's network nor on consent answers left by another test. The members are built before the
// constructor body, which is why the engine can load a scene there. The destructor body runs
// before they are destroyed, so Prefs lets go of the store while it still exists.
class AdNetworks : public ::testing::Test {
  protected:
    AdNetworks() {
        Prefs::setBackend(store);
        Device::setReachabilityOverride(Reachability::LocalNetwork);
        engine.addScene("Start", [](Scene&) {});
        engine.loadSceneNow("Start");
    }
    ~AdNetworks() override {
        Device::setReachabilityOverride(std::nullopt);
        Prefs::setBackend(nullptr);
    }
    // Turns seconds into 60 Hz frames. Adding 0.5 before the cast rounds to the nearest frame,
    // where a bare cast could lose one to floating-point error: 0.45 gives 27 frames, 0.05 gives 3
    // and 0.02 gives 1.
    void run(double seconds) { engine.step(1.0 / 60, static_cast<int>(seconds * 60 + 0.5)); }

    std::shared_ptr<MemoryPrefs> store = std::make_shared<MemoryPrefs>();
    Engine engine;
};

TEST_F(AdNetworks, EventsGoThroughTheMainThreadQueueAndRunWhenDue) {
    adsim::Courier courier(engine.mainThread(), behaviour(0));
    // The callbacks push here without a lock, which relies on their running on the test's own
    // thread. The thread ids they record are compared at the end to prove it.
    std::vector<std::pair<std::thread::id, double>> runs;
    // The later event is posted first, so the order of running has to come from the due times and
    // not from the order of posting.
    courier.deliver([&] { runs.push_back({std::this_thread::get_id(), Time::realTime()}); }, 500);
    courier.deliver([&] { runs.push_back({std::this_thread::get_id(), Time::realTime()}); }, 0);
    EXPECT_EQ(engine.mainThread().size(), 2u) << "both were posted before deliver returned";
    EXPECT_EQ(courier.pending(), 2);
    engine.step();
    ASSERT_EQ(runs.size(), 1u) << "the one due now ran in the next frame";
    // 27 frames on top of the single step still end short of the 500 ms mark; the 6 frames after
    // them pass it.
    run(0.45);
    EXPECT_EQ(runs.size(), 1u);
    run(0.1);
    ASSERT_EQ(runs.size(), 2u);
    // An event can only run on a frame boundary at or after its due time, hence a tolerance of one
    // and a half frames.
    EXPECT_NEAR(runs[1].second, 0.5, 1.5 / 60);
    for (const auto& [thread, at] : runs) EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(courier.pending(), 0);
}

TEST_F(AdNetworks, LoadsFailAsTheNetworksDo) {
    struct Case {
        const char* name;
        double fill, failure;
        std::string unit;
        // Empty means that the load must hand over an ad.
        std::optional<admob::ErrorCode> error;
    };
    const std::string live = "ca-app-pub-1234567890123456/1234567890";
    // Each row isolates one cause. "No fill" and "test units always fill" both have a fill rate of
    // 0 and differ only in the unit id. "Network error" has a fill rate of 1, so the failure rate
    // must win over it. "Bad unit" would fill and never fail, so its error can only come from the
    // id.
    for (const Case& c : {Case{"filled", 1.0, 0.0, live, std::nullopt}, Case{"no fill", 0.0, 0.0, live, admob::ErrorCode::NoFill},
                          Case{"test units always fill", 0.0, 0.0, "ca-app-pub-3940256099942544/1033173712", std::nullopt},
                          Case{"network error", 1.0, 1.0, live, admob::ErrorCode::Network},
                          Case{"bad unit", 1.0, 0.0, "ca-app-pub-12/../../x", admob::ErrorCode::InvalidRequest}}) {
        admob::Network network(engine.mainThread(), behaviour(100, c.fill, c.failure));
        bool done = false;
        std::optional<admob::AdError> error;
        std::shared_ptr<admob::InterstitialAd> ad;
        admob::InterstitialAd::load(network, c.unit, {}, [&](auto a, auto e) {
            done = true;
            ad = a;
            error = e;
        });
        // One frame, about 17 ms, is well inside the 100 ms latency; the 12 frames that follow
        // carry the clock past it.
        run(0.02);
        EXPECT_FALSE(done) << c.name << ": a load takes time";
        run(0.2);
        ASSERT_TRUE(done) << c.name;
        EXPECT_EQ(error.has_value(), c.error.has_value()) << c.name;
        // Both optionals are checked before either is read. A mismatch between them has already
        // been reported by the expectation above.
        if (error && c.error) {
            EXPECT_EQ(error->code, *c.error) << c.name;
        }
        EXPECT_EQ(ad != nullptr, !c.error) << c.name;
    }
}

TEST_F(AdNetworks, AShowMeetsAnAdNotReadyOrAnotherAlreadyUp) {
    applovin::MaxSdk max(engine.mainThread(), behaviour(0));
    max.setSdkKey("key");
    max.setTestUnitIds({"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb"});
    max.initialize();
    run(0.05);
    ASSERT_TRUE(max.isInitialized());
    std::vector<std::pair<std::string, applovin::ErrorInfo::Code>> failed;
    // A refused show is reported through this event, so the subscription has to be in place before
    // the first show.
    max.interstitial.displayFailed.subscribe([&](const std::string& unit, const applovin::ErrorInfo& e, const applovin::AdInfo&) {
        failed.emplace_back(unit, e.code);
    });
    max.showInterstitial("aaaaaaaaaaaaaaaa");  // nothing loaded
    max.loadInterstitial("aaaaaaaaaaaaaaaa");
    // The second unit is loaded as well, so that its refused show can only be blamed on the ad
    // already up and not on a missing load.
    max.loadInterstitial("bbbbbbbbbbbbbbbb");
    run(0.05);
    ASSERT_TRUE(max.isInterstitialReady("aaaaaaaaaaaaaaaa"));
    max.showInterstitial("aaaaaaaaaaaaaaaa");
    max.showInterstitial("bbbbbbbbbbbbbbbb");  // the first is still up
    run(0.05);
    // Fatal, because the checks below index both entries. Their order is the order of the two
    // refused shows.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].second, applovin::ErrorInfo::Code::NotReady);
    EXPECT_EQ(failed[1].second, applovin::ErrorInfo::Code::AlreadyShowing);
    EXPECT_FALSE(max.isInterstitialReady("aaaaaaaaaaaaaaaa")) << "a shown ad is used up";
}

// Given time to initialise first, so that a load is refused for the missing key and not only for
// coming too early; the same SDK with a key initialises and loads.
TEST_F(AdNetworks, AnSdkWithoutAKeyStaysUninitialisedAndRefusesLoads) {
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a key" : "without a key");
        applovin::MaxSdk max(engine.mainThread(), behaviour(0));
        if (keyed) max.setSdkKey("key");
        int initialised = 0, failed = 0;
        // Both handlers are attached before initialize, so no event can be missed. The key is the
        // only thing that differs between the two passes.
        max.onSdkInitialized.subscribe([&](const applovin::SdkConfiguration&) { ++initialised; });
        max.rewarded.loadFailed.subscribe([&](const std::string&, const applovin::ErrorInfo&) { ++failed; });
        max.initialize();
        run(0.1);
        max.loadRewardedAd("cccccccccccccccc");
        run(0.1);
        EXPECT_EQ(initialised, keyed ? 1 : 0);
        EXPECT_EQ(failed, keyed ? 0 : 1);
        // The refused load must not even be recorded as a request, whereas the keyed one must.
        EXPECT_EQ(max.requests().empty(), !keyed);
    }
}

TEST_F(AdNetworks, EveryRequestCarriesTheStoredConsentChoice) {
    struct Case {
        int status, personalised;
        bool expected;
    };
    // Personalised ads need both status 3 and the flag. Rows 1/1 and 2/1 show that the flag alone
    // is not enough, and 3/0 that the status alone is not.
    for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 1, false}, Case{3, 0, false}, Case{3, 1, true}}) {
        // Writes the stored values directly, without going through a consent form, so that
        // combinations a form might not produce can be tried too.
        Prefs::setInt(adsim::kConsentStatusKey, c.status);
        Prefs::setInt(adsim::kConsentPersonalisedKey, c.personalised);
        // A new network for each row starts with an empty request list, so the entry checked below
        // belongs to this row.
        admob::Network network(engine.mainThread(), behaviour(0));
        auto banner = admob::BannerView::create(network, "ca-app-pub-3940256099942544/6300978111", admob::AdSize::banner(),
                                                admob::AdPosition::Bottom);
        banner->loadAd({});
        // No frame has run since loadAd, so the request and its consent choice must be recorded
        // during the call itself.
        ASSERT_EQ(network.requests().size(), 1u);
        EXPECT_EQ(network.requests()[0].personalised, c.expected) << c.status << "/" << c.personalised;
        // Lets the load's event run while this row's network and banner still exist.
        run(0.05);
    }
}

// The consent object is a member of the derived fixture, so it is built after the engine whose
// queue it is given and destroyed before it.
class ConsentLibrary : public AdNetworks {
  protected:
    admob::ConsentInformation info{engine.mainThread(), {behaviour(50), true, 0.0}};
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. Empty means no answer yet, a value holding nothing means success, and a value holding
    // a FormError means failure.
    std::optional<std::optional<admob::FormError>> updated;
    void update(admob::DebugGeography g) {
        // Cleared first, so that an answer from an earlier update cannot pass for this one. The 12
        // frames that follow cover the 50 ms latency.
        updated.reset();
        info.update({false, g}, [&](std::optional<admob::FormError> e) { updated = e; });
        run(0.2);
        ASSERT_TRUE(updated.has_value());
    }
};

// Walks one consent object through Unknown, NotRequired, Required and Obtained. Each stage starts
// from the state the previous one left, so the order of the blocks matters.
TEST_F(ConsentLibrary, TheGeographyDecidesAndTheFormKeepsTheAnswer) {
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::Unknown);
    EXPECT_FALSE(info.isConsentFormAvailable()) << "only after an update";
    EXPECT_EQ(info.privacyOptionsRequirementStatus(), admob::PrivacyOptionsRequirementStatus::Unknown);
    update(admob::DebugGeography::NotEEA);
    EXPECT_FALSE(updated->has_value());
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::NotRequired);
    EXPECT_FALSE(info.isConsentFormAvailable());
    EXPECT_EQ(info.privacyOptionsRequirementStatus(), admob::PrivacyOptionsRequirementStatus::NotRequired);
    std::optional<std::optional<admob::FormError>> options;
    info.showPrivacyOptionsForm([&](std::optional<admob::FormError> e) { options = e; });
    run(0.2);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->has_value()) << "no privacy options to show outside the EEA";
    // Passes both when no overlay has been created and when one exists with nothing full screen on
    // it.
    EXPECT_FALSE(adsim::AdOverlay::find() && adsim::AdOverlay::find()->fullScreenUp());

    update(admob::DebugGeography::EEA);
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::Required);
    ASSERT_TRUE(info.isConsentFormAvailable());
    std::shared_ptr<admob::ConsentForm> form;
    info.loadForm([&](auto f, auto e) {
        EXPECT_FALSE(e.has_value());
        form = f;
    });
    run(0.2);
    ASSERT_TRUE(form);
    std::optional<std::optional<admob::FormError>> dismissed;
    form->show([&](std::optional<admob::FormError> e) { dismissed = e; });
    // Looked up with no frame in between, so show must put the form up at once. The pointer is
    // used again for the privacy options form further down.
    auto* overlay = adsim::AdOverlay::find();
    ASSERT_TRUE(overlay && overlay->fullScreenUp());
    overlay->answerConsentForm(adsim::AdOverlay::FormAnswer::Consent);
    run(0.05);
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::Obtained);
    EXPECT_TRUE(adsim::personalisedAdsAllowed());

    bool again = false;
    // The flag becomes true only if the callback runs and carries an error, so a second show that
    // stays silent fails the test too.
    form->show([&](std::optional<admob::FormError> e) { again = e.has_value(); });
    run(0.05);
    EXPECT_TRUE(again) << "a form is shown once";
    update(admob::DebugGeography::EEA);
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::Obtained) << "an answer stands across updates";

    // The privacy options show the form again, and its new answer replaces the old one.
    EXPECT_EQ(info.privacyOptionsRequirementStatus(), admob::PrivacyOptionsRequirementStatus::Required);
    // Stands for a later run of the app. It has had no update of its own, so the status it reports
    // must have been kept outside the first object.
    admob::ConsentInformation later{engine.mainThread(), {behaviour(50), true, 0.0}};
    EXPECT_EQ(later.privacyOptionsRequirementStatus(), admob::PrivacyOptionsRequirementStatus::Required)
        << "kept for later runs, before their update";
    options.reset();
    later.showPrivacyOptionsForm([&](std::optional<admob::FormError> e) { options = e; });
    run(0.2);
    ASSERT_TRUE(overlay->fullScreenUp());
    overlay->answerConsentForm(adsim::AdOverlay::FormAnswer::Refuse);
    run(0.05);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->has_value());
    // A refusal is an answer as well, so the status stays Obtained and only the personalised
    // choice changes. It is read through the first object although the second showed the form, so
    // both must see the same stored answer.
    EXPECT_EQ(info.consentStatus(), admob::ConsentStatus::Obtained);
    EXPECT_FALSE(adsim::personalisedAdsAllowed());
}

TEST_F(ConsentLibrary, OfflineTheUpdateAndTheFormFail) {
    // Replaces the fixture's override for this test only; the fixture's destructor clears it.
    Device::setReachabilityOverride(Reachability::Offline);
    update(admob::DebugGeography::EEA);
    EXPECT_TRUE(updated->has_value());
    bool failed = false;
    // True only when there is no form and an error is given, so a callback with neither does not
    // count as a failure.
    info.loadForm([&](auto f, auto e) { failed = !f && e.has_value(); });
    run(0.2);
    EXPECT_TRUE(failed);
}

}  // namespace
