// The consent gate in the consent scene as the game builds it: every outcome, and what the ad
// networks then send with their requests.
#include "AdsTestSupport.h"

#include "game/ads/CMP.h"
#include "game/scenes/AdScenes.h"
#include "platform/adsim/ConsentRecord.h"

namespace {

using namespace mbtest;
using mb::admob::ConsentStatus;
using mb::adsim::AdOverlay;

// Runs the consent scene from settings handed to start() and reads the result from what is on
// screen and which scene is active. A test puts anything an earlier run would have left in Prefs
// first, then calls start(), then steps time. Network latency is set to 0, so the waits that
// remain are mostly the gate's own.
class ConsentGate : public AdsFixture {
  protected:
    ConsentGate() {
        engine.addScene("Consent", mb::game::buildConsentScene);
        // Splash is registered with an empty builder, since the tests only need its name to become
        // the active scene's.
        engine.addScene("Splash", [](mb::Scene&) {});
    }
    void start(nlohmann::json consent, double failureRate = 0.0) {
        mb::game::Settings::use({{"adNetworks", {{"latencyMs", 0}, {"failureRate", failureRate}}},
                                 {"consent", std::move(consent)},
                                 {"pages", {{"privacyPolicy", "https://metrobrawl.example/privacy"}}}});
        engine.loadSceneNow("Consent");
    }
    // Takes the place of an earlier run's result, so it has to be called before start() loads the
    // scene.
    static void storeStatus(ConsentStatus s) { mb::Prefs::setInt(mb::adsim::kConsentStatusKey, static_cast<int>(s)); }
    std::string scene() const { return mb::Scenes::active().name; }
    bool panelUp() const { return active("LocalConsent"); }
    bool formUp() const { return active("ConsentForm"); }
    // Returns false when no such button is found, which lets ASSERT_TRUE stop the test there. The
    // three frames after the click (0.05 s) give a scene change time to happen before scene() is
    // read.
    bool press(const char* name) {
        mb::Button* b = engine.system<mb::UISystem>().findButton(name);
        if (!b) return false;
        b->click();
        engine.step(1.0 / 60, 3);
        return true;
    }
};

TEST_F(ConsentGate, OfflineFirstRunShowsThePanelAfterATenthOfASecondAndAcceptGoesOn) {
    setOnline(false);
    start({{"debugGeography", "eea"}});
    // The two waits bracket the delay: no panel at 0.05 s, a panel by 0.15 s.
    run(0.05);
    EXPECT_FALSE(panelUp());
    run(0.1);
    ASSERT_TRUE(panelUp());
    EXPECT_FALSE(formUp()) << "offline, the library is not consulted";
    std::string opened;
    mb::Device::setUrlLauncher([&](const std::string& url) { opened = url; });
    ASSERT_TRUE(press("PrivacyPolicyBtn"));
    // The launcher above holds a reference to the local `opened`, so it is replaced before that
    // string goes out of scope.
    mb::Device::setUrlLauncher({});
    EXPECT_EQ(opened, "https://metrobrawl.example/privacy");
    EXPECT_EQ(scene(), "Consent");
    ASSERT_TRUE(press("AcceptBtn"));
    EXPECT_EQ(mb::Prefs::getInt("Consent"), 1);
    EXPECT_EQ(scene(), "Splash");
}

// One row is the state before the scene loads, the simulated network's behaviour, and where the
// gate must stand after `within` seconds.
struct Outcome {
    const char* name;
    bool online;
    int consentKey;               // "Consent" from an earlier run
    ConsentStatus stored;         // the library's stored status
    const char* geography;
    double failureRate;           // updates fail
    double formFailureRate;       // form loads fail
    const char* expect;           // "Splash" or "panel"
    double within;                // seconds
};

class Outcomes : public ConsentGate, public ::testing::WithParamInterface<Outcome> {};

TEST_P(Outcomes, TheGateEndsInTheSplashOrThePanel) {
    const Outcome& o = GetParam();
    setOnline(o.online);
    mb::Prefs::setInt("Consent", o.consentKey);
    // Unknown leaves the key unwritten, as on a first run, instead of storing the value of
    // Unknown.
    if (o.stored != ConsentStatus::Unknown) storeStatus(o.stored);
    start({{"debugGeography", o.geography}, {"formLoadFailureRate", o.formFailureRate}}, o.failureRate);
    run(o.within);
    // The string_view makes this a comparison of text; two const char pointers would compare by
    // address.
    if (std::string_view(o.expect) == "Splash") {
        EXPECT_EQ(scene(), "Splash");
    } else {
        EXPECT_EQ(scene(), "Consent");
        EXPECT_TRUE(panelUp());
    }
    EXPECT_FALSE(formUp());
}

// The time limits matter as much as the ends. AlreadyObtained must reach Splash within 0.05 s,
// before the tenth of a second after which the offline panel appears. NotRequired still ends in
// the panel unless the game's own "Consent" key is 1, while a failed update goes on to Splash even
// with that key at 0.
INSTANTIATE_TEST_SUITE_P(
    Consent, Outcomes,
    ::testing::Values(
        Outcome{"OfflineAcceptedBefore", false, 1, ConsentStatus::Unknown, "eea", 0, 0, "Splash", 0.15},
        Outcome{"AlreadyObtained", true, 0, ConsentStatus::Obtained, "eea", 0, 0, "Splash", 0.05},
        Outcome{"NotRequired", true, 0, ConsentStatus::NotRequired, "eea", 0, 0, "panel", 0.15},
        Outcome{"NotRequiredAcceptedBefore", true, 1, ConsentStatus::NotRequired, "eea", 0, 0, "Splash", 0.15},
        Outcome{"OutsideTheEEA", true, 0, ConsentStatus::Unknown, "not-eea", 0, 0, "panel", 0.3},
        Outcome{"UpdateError", true, 0, ConsentStatus::Unknown, "eea", 1.0, 0, "Splash", 0.3},
        Outcome{"FormLoadError", true, 0, ConsentStatus::Required, "eea", 0, 1.0, "panel", 0.3}),
    [](const ::testing::TestParamInfo<Outcome>& p) { return std::string(p.param.name); });

TEST_F(ConsentGate, TheFormsAnswerIsWhatEveryAdRequestCarries) {
    for (const char* answer : {"ConsentFormConsentBtn", "ConsentFormRefuseBtn"}) {
        // A fresh store for each answer: the first pass leaves Obtained behind, and with that
        // status the gate goes straight to Splash without showing the form.
        mb::Prefs::setBackend(std::make_shared<mb::MemoryPrefs>());
        start({{"debugGeography", "eea"}});
        run(0.2);
        ASSERT_TRUE(formUp()) << answer;
        EXPECT_EQ(mb::game::AdmobAdsHandler::Instance(), nullptr) << "no ad layer before consent is settled";
        ASSERT_TRUE(press(answer));
        run(0.1);
        EXPECT_EQ(scene(), "Splash") << answer;
        // Refusing stores Obtained just as consenting does, so the status alone cannot tell the
        // answers apart; the requests checked below can.
        EXPECT_EQ(mb::Prefs::getInt(mb::adsim::kConsentStatusKey), static_cast<int>(ConsentStatus::Obtained));

        const bool consented = std::string_view(answer) == "ConsentFormConsentBtn";
        addFlags();
        auto* admob = addAdmob();
        auto* max = addMax();
        run(4.0);
        // Without these two checks the loops below would pass on empty lists.
        ASSERT_FALSE(admob->networkClient()->requests().empty());
        ASSERT_FALSE(max->networkClient()->requests().empty());
        for (const auto& r : admob->networkClient()->requests()) EXPECT_EQ(r.personalised, consented) << answer;
        for (const auto& r : max->networkClient()->requests()) EXPECT_EQ(r.personalised, consented) << answer;
        // The handlers and the flag manager are singletons. Left alive, they would break the null
        // check at the top of the next pass, and the newly added ones would remove themselves.
        mb::Object::destroy(admob->sceneObject());
        mb::Object::destroy(max->sceneObject());
        mb::Object::destroy(mb::game::RemoteConfigManager::Instance->sceneObject());
        engine.step();
    }
}

TEST_F(ConsentGate, AFormDismissedWhileStillRequiredBringsThePanelAndTheFormAgain) {
    start({{"debugGeography", "eea"}});
    run(0.2);
    ASSERT_TRUE(formUp());
    // Closing the form gives no answer, so the status stays Required. The gate then offers both
    // ways on, and answering the form that lies over the panel is enough to leave the scene
    // without AcceptBtn.
    ASSERT_TRUE(press("ConsentFormCloseBtn"));
    run(0.2);
    EXPECT_TRUE(panelUp());
    EXPECT_TRUE(formUp()) << "loaded and shown again over the panel";
    EXPECT_EQ(mb::Prefs::getInt(mb::adsim::kConsentStatusKey), static_cast<int>(ConsentStatus::Required));
    ASSERT_TRUE(press("ConsentFormConsentBtn"));
    run(0.1);
    EXPECT_EQ(scene(), "Splash");
}

}  // namespace
