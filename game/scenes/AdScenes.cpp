/*
 * Builds the consent scene and the ad handlers, with their ids, rates and times read from the
 * settings file. The small readers at the top turn settings text into the types the ad libraries
 * take, and the scene builders hand the results to CMP, RemoteConfigManager and the two handlers
 * in the callback given to add. One set of simulated network settings feeds the consent library
 * and both handlers alike. The overlay's adverts and timing are set separately by
 * configureAdLayer.
 */
#include "game/scenes/AdScenes.h"

#include "engine/core/Scene.h"
#include "game/ads/AdmobAdsHandler.h"
#include "game/ads/ApplovinAdsHandler.h"
#include "game/ads/CMP.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/common/Settings.h"
#include "game/common/UiKit.h"
#include "platform/adsim/AdOverlay.h"

#include <algorithm>

namespace mb::game {

namespace {

// Only the number 1 selects live ads; any other number, the fallback 0 included, gives test ads.
AdType adTypeOf(std::string_view section) {
    return Settings::getInt(section, "adType", 0) == 1 ? AdType::LiveAds : AdType::TestAds;
}

adsim::NetworkBehaviour networkBehaviour() {
    adsim::NetworkBehaviour b;
    b.fillRate = Settings::getDouble("adNetworks", "fillRate", 1.0);
    b.failureRate = Settings::getDouble("adNetworks", "failureRate", 0.0);
    b.latencyMs = Settings::getInt("adNetworks", "latencyMs", 300);
    // Raised to at least 1 before the cast, so that -5 becomes 1 instead of wrapping round to a
    // huge unsigned seed.
    b.seed = static_cast<unsigned>(std::max(1, Settings::getInt("adNetworks", "seed", 1)));
    return b;
}

bool bannerOnTop(std::string_view section) {
    // Only the exact text "top" moves the banner up; any other spelling leaves it at the bottom.
    return Settings::getString(section, "bannerPosition", "bottom") == "top";
}

// The panel a handler opens when a rewarded ad pays out; it lives under the handler, so it survives with it.
SceneObject* rewardPanel(SceneObject& handler, const std::string& name) {
    SceneObject* c = SceneObject::create(name + "Canvas", &handler.transform());
    c->add<Canvas>()->sortingOrder = 900;
    ui::Modal m = ui::modal(name, c->transform(), "REWARD EARNED", {560, 300});
    ui::label(name + "Text", *m.card, "Thanks for watching!", {{0.5f, 0.5f}, {0, 0}, {480, 50}}, 30.0f);
    SceneObject* panel = m.root;
    Button* ok = ui::button(name + "OkBtn", *m.card, "OK", {{0.5f, 1.0f}, {0, -60}, {200, 70}}, ui::kGo);
    // The listener keeps a Ref and tests it, so a press that comes after the panel is gone does
    // nothing.
    ok->onClick.addListener([ref = Ref<SceneObject>(panel)] {
        if (ref) ref->setActive(false);
    });
    // A controller's focus (and the scripted player) starts on OK, and going back closes it too.
    m.panel->mainButton = m.panel->backButton = ok;
    panel->setActive(false);
    return panel;
}

// A time of the ads' from the file, within what a player can wait: a huge value would keep a headless
// run's ad up for ever, and one past a float's range is no time at all.
float adSeconds(std::string_view key, double fallback) {
    // The clamp works on the double, before the narrowing to float: 1e300 becomes 600 and -2
    // becomes 0.
    return static_cast<float>(std::clamp(Settings::getDouble("adNetworks", key, fallback), 0.0, 600.0));
}

}  // namespace

admob::DebugGeography consentGeography() {
    const std::string geography = Settings::getString("consent", "debugGeography");
    // The text must match exactly; a value other than these two falls through to Disabled.
    return geography == "eea"       ? admob::DebugGeography::EEA
           : geography == "not-eea" ? admob::DebugGeography::NotEEA
                                    : admob::DebugGeography::Disabled;
}

admob::ConsentBehaviour consentBehaviour() {
    admob::ConsentBehaviour b;
    // The same adNetworks settings the ad handlers get, so a latency or failure rate set there
    // slows or fails the consent calls' network too.
    b.network = networkBehaviour();
    b.inEEA = Settings::getBool("consent", "inEEA", true);
    b.formLoadFailureRate = Settings::getDouble("consent", "formLoadFailureRate", 0.0);
    return b;
}

void configureAdLayer(bool headless) {
    adsim::setHouseAdverts({
        {"NIGHT MODE", "The city after dark: same streets, new danger", {0.06f, 0.07f, 0.20f, 1.0f}, {0.55f, 0.75f, 1.0f, 1.0f}},
        {"EASY MODE", "Learn the streets one task at a time", {0.10f, 0.28f, 0.16f, 1.0f}, {0.55f, 1.0f, 0.60f, 1.0f}},
        {"FOUR FIGHTERS", "Buy a new brawler with your cash", {0.30f, 0.10f, 0.10f, 1.0f}, {1.0f, 0.62f, 0.30f, 1.0f}},
        {"ELEVEN LEVELS", "Can you clear the whole metro?", {0.18f, 0.12f, 0.28f, 1.0f}, {1.0f, 0.78f, 0.18f, 1.0f}},
    });
    adsim::OverlayTiming t;
    t.closeButtonSeconds = adSeconds("closeButtonSeconds", 3.0);
    t.rewardedSeconds = adSeconds("rewardedSeconds", 5.0);
    // A run with a window gets -1, which adSeconds can never return, since its results lie from 0
    // to 600; a configured 0 therefore stays distinct from no automatic closing.
    t.autoCloseSeconds = headless ? adSeconds("headlessCloseSeconds", 3.0) : -1.0f;
    adsim::setOverlayTiming(t);
}

void buildConsentScene(Scene&) {
    SceneObject* c = ui::canvas("Canvas");
    Transform& root = c->transform();
    ui::image("Backdrop", root, ui::kCard, {{0, 0}, {0, 0}, {1280, 720}, {0, 0}});
    ui::label("Title", root, "METRO BRAWL", {{0.5f, 0.5f}, {0, -40}, {900, 90}}, 64.0f, TextAlign::MiddleCenter, ui::kAccent)
        ->bold = true;

    ui::Modal panel = ui::modal("LocalConsent", root, "YOUR PRIVACY", {860, 460});
    ui::label("LocalConsentText", *panel.card,
              "We show ads to keep Metro Brawl free. Our ad partners may use data from this device to choose "
              "and measure those ads. Press ACCEPT to agree and play.",
              {{0.5f, 0.0f}, {0, 170}, {780, 130}}, 24.0f);
    SceneObject* gate = SceneObject::create("ConsentGate");
    CMP* cmp = gate->add<CMP>([](CMP& g) {
        g.consentBehaviour = consentBehaviour();
        g.debugGeography = consentGeography();
    });
    // Read once, while the scene is built, and passed along as the argument of the button's
    // OpenURL call.
    const std::string privacy = Settings::getString("pages", "privacyPolicy");
    ui::button("PrivacyPolicyBtn", *panel.card, "PRIVACY POLICY", {{0.5f, 1.0f}, {-190, -70}, {330, 72}}, ui::kNeutral, 26.0f)
        ->onClick.addListener(cmp, "OpenURL", privacy);
    Button* accept = ui::button("AcceptBtn", *panel.card, "ACCEPT", {{0.5f, 1.0f}, {190, -70}, {330, 72}}, ui::kGo, 30.0f);
    // The method is given by the text of its name, so renaming it in CMP means changing this
    // string as well.
    accept->onClick.addListener(cmp, "Accept");
    panel.panel->mainButton = accept;  // a controller's focus (and the scripted player) starts on it
    cmp->localConsent = panel.root;
    panel.root->setActive(false);
}

void buildAdServices() {
    SceneObject::create("RemoteConfigManager")->add<RemoteConfigManager>([](RemoteConfigManager& m) {
        m.remoteConfigVariables = RemoteConfigManager::defaultVariables();
    });

    SceneObject* admobObject = SceneObject::create("AdmobAdsHandler");
    // Made before the handler component, because the callback below stores this pointer in the
    // handler's UI. The panel's canvas hangs under the handler's object.
    SceneObject* admobReward = rewardPanel(*admobObject, "AdmobRewardPanel");
    admobObject->add<AdmobAdsHandler>([&](AdmobAdsHandler& h) {
        h.adType = adTypeOf("admob");
        h.admobBannerID = Settings::getString("admob", "bannerID");
        h.admobInterstitialID = Settings::getString("admob", "interstitialID");
        h.admobAppOpenID = Settings::getString("admob", "appOpenID");
        h.admobRewardedInterstitialID = Settings::getString("admob", "rewardedInterstitialID");
        h.bannerPosition = bannerOnTop("admob") ? admob::AdPosition::Top : admob::AdPosition::Bottom;
        h.network = networkBehaviour();
        h.UI.rewardPanel = admobReward;
    });

    SceneObject* maxObject = SceneObject::create("ApplovinAdsHandler");
    SceneObject* maxReward = rewardPanel(*maxObject, "MaxRewardPanel");
    // Set up like the handler above, but with an SDK key, no app-open id, and a rewarded video in
    // place of the rewarded interstitial.
    maxObject->add<ApplovinAdsHandler>([&](ApplovinAdsHandler& h) {
        h.adType = adTypeOf("applovin");
        h.maxSdkKey = Settings::getString("applovin", "sdkKey");
        h.maxBannerID = Settings::getString("applovin", "bannerID");
        h.maxInterstitialID = Settings::getString("applovin", "interstitialID");
        h.maxRewardedVideoID = Settings::getString("applovin", "rewardedVideoID");
        h.bannerPOS = bannerOnTop("applovin") ? applovin::BannerPosition::TopCenter : applovin::BannerPosition::BottomCenter;
        h.network = networkBehaviour();
        h.UI.rewardPanel = maxReward;
    });
}

}  // namespace mb::game
