/*
 * Draws simulated ads, the consent form and an information panel on one canvas that outlives scene
 * loads. Banners are kept by slot name and can be hidden and shown again, while a full-screen ad
 * or a form is built on opening and destroyed on closing. onFrame drives what depends on time: the
 * countdown, the reward, the close control and automatic closing. The full-screen ad and the form
 * share one start time and block the scene beneath them. Their close paths clear the overlay's
 * state before calling back, so a callback may open the next thing.
 */
#include "platform/adsim/AdOverlay.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mb::adsim {

namespace {

// Starts with one advert and must never become empty, because buildAdvertCard takes a remainder by
// its size. setHouseAdverts keeps this by ignoring an empty list.
std::vector<HouseAdvert>& adverts() {
    static std::vector<HouseAdvert> a{{"METRO BRAWL", "Fight for the city", {0.12f, 0.14f, 0.22f, 1.0f}, {1.0f, 0.78f, 0.18f, 1.0f}}};
    return a;
}

OverlayTiming& timing() {
    static OverlayTiming t;
    return t;
}

constexpr glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.82f};
constexpr glm::vec4 kWhite{1.0f};
constexpr glm::vec4 kGrey{0.75f, 0.78f, 0.85f, 1.0f};
constexpr glm::vec4 kBadge{1.0f, 0.84f, 0.0f, 1.0f};
constexpr float kBannerHeight = 90.0f;

// Anchors run from {0, 0} at the top left to {1, 1} at the bottom right, and a positive vertical
// offset moves down. An element tied to the bottom edge therefore needs a negative offset.
SceneObject* node(const std::string& name, Transform& parent, glm::vec2 anchor, glm::vec2 position, glm::vec2 size,
                  glm::vec2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->add<UiRect>()->setAnchored(anchor, position, size, pivot);
    return o;
}

Image* image(const std::string& name, Transform& parent, glm::vec4 colour, glm::vec2 anchor, glm::vec2 position,
             glm::vec2 size, glm::vec2 pivot = {0.5f, 0.5f}) {
    auto* i = node(name, parent, anchor, position, size, pivot)->add<Image>();
    i->color = colour;
    return i;
}

// The node keeps the default centre pivot, so position is the middle of the text box. Callers that
// want to measure from a corner change the pivot afterwards.
Text* label(const std::string& name, Transform& parent, const std::string& text, glm::vec2 anchor, glm::vec2 position,
            glm::vec2 size, float fontSize, glm::vec4 colour = kWhite, TextAlign align = TextAlign::MiddleCenter) {
    auto* t = node(name, parent, anchor, position, size)->add<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = colour;
    t->alignment = align;
    return t;
}

Button* button(const std::string& name, Transform& parent, const std::string& caption, glm::vec2 anchor,
               glm::vec2 position, glm::vec2 size, glm::vec4 colour, float fontSize = 26.0f) {
    SceneObject* o = node(name, parent, anchor, position, size);
    o->add<Image>()->color = colour;
    auto* b = o->add<Button>();
    label(name + "Text", o->transform(), caption, {0.5f, 0.5f}, {0, 0}, size, fontSize)->bold = true;
    return b;
}

// Gives for example "TEST AD · AdMob · personalised"; the same words go on the card and into the
// log.
std::string badge(const AdLabel& l) {
    return fmt::format("{} AD · {} · {}", l.test ? "TEST" : "LIVE", l.network, l.personalised ? "personalised" : "non-personalised");
}

}  // namespace

void setHouseAdverts(std::vector<HouseAdvert> a) {
    if (!a.empty()) adverts() = std::move(a);
}
// onFrame reads the timing afresh each frame, so a change also affects an ad or form already up.
// An information panel keeps the end time it was given when it opened.
void setOverlayTiming(OverlayTiming t) {
    timing() = t;
}
const OverlayTiming& overlayTiming() {
    return timing();
}

MB_METHODS(AdOverlay, Component) {
    table.add("closeFullScreen", &AdOverlay::closeFullScreen);
}

AdOverlay* AdOverlay::find() {
    return Engine::current().findFirst<AdOverlay>();
}

AdOverlay& AdOverlay::get() {
    // Created on first need and kept across scene loads, so banners survive a change of scene.
    // Callers use canvas_ straight after get(), which relies on onWake having run by the time add
    // returns.
    if (AdOverlay* o = find()) return *o;
    SceneObject* root = SceneObject::create("AdOverlay");
    SceneObject::keepAcrossLoads(root);
    return *root->add<AdOverlay>();
}

void AdOverlay::onWake() {
    SceneObject* c = SceneObject::create("AdCanvas", &sceneObject()->transform());
    c->add<Canvas>()->sortingOrder = 1000;  // above every scene's canvases
    canvas_ = c;
}

void AdOverlay::onDestroy() {
    // Without this an overlay destroyed with an ad up would leave input blocked and the music low.
    blockScene(false);
}

SceneObject* AdOverlay::buildAdvertCard(Transform& parent, glm::vec2 size, const AdLabel& l, float titleSize) {
    // The counter runs on across banners and full-screen ads, so the adverts take turns: with
    // three of them, a count of 7 picks index 1.
    const HouseAdvert& ad = adverts()[nextAdvert_++ % adverts().size()];
    Image* card = image("AdCard", parent, ad.colour, {0.5f, 0.5f}, {0, 0}, size);
    Transform& t = *card->transform();
    // Proportions follow the card, so one layout serves both uses. A banner card 84 high gets a
    // stripe about 10 wide, and the full-screen card of 520 gets one of 62.4.
    image("AdStripe", t, ad.accent, {0.0f, 0.5f}, {0, 0}, {size.y * 0.12f, size.y}, {0.0f, 0.5f});
    label("AdTitle", t, ad.title, {0.5f, 0.5f}, {0, -size.y * 0.16f}, {size.x - 60, titleSize * 1.3f}, titleSize, ad.accent)->bold = true;
    label("AdTagline", t, ad.tagline, {0.5f, 0.5f}, {0, size.y * 0.16f}, {size.x - 60, titleSize * 0.8f}, titleSize * 0.5f);
    // The pivot moves to the top right corner after creation, so the offset {-8, 6} is the gap
    // between the badge and the card's corner.
    label("AdBadge", t, badge(l), {1.0f, 0.0f}, {-8, 6}, {size.x * 0.6f, 22}, 15.0f, kBadge, TextAlign::UpperRight)
        ->sceneObject()->component<UiRect>()->pivot = {1.0f, 0.0f};
    return card->sceneObject();
}

void AdOverlay::showBanner(const std::string& slot, BannerEdge edge, const AdLabel& l) {
    auto it = banners_.find(slot);
    // One line per banner put up: what a player (or a test reading the log) sees appear.
    if (it != banners_.end() && it->second) {
        if (!it->second->isActiveInTree()) log::info("ad overlay: banner shown ({})", badge(l));
        // A strip that exists is switched on again with the edge and card it was built with; the
        // edge and label passed now are not applied. Showing a visible banner again changes
        // nothing and writes no log line.
        it->second->setActive(true);
        return;
    }
    log::info("ad overlay: banner shown ({})", badge(l));
    const bool top = edge == BannerEdge::Top;
    // Anchor and pivot use the same edge, so the strip lies flush against the top or bottom
    // without an offset.
    SceneObject* strip = node("AdBanner", canvas_->transform(), {0.5f, top ? 0.0f : 1.0f}, {0, 0},
                              {kReferenceResolution.x, kBannerHeight}, {0.5f, top ? 0.0f : 1.0f});
    strip->add<Image>()->color = {0.02f, 0.02f, 0.03f, 1.0f};  // takes the pointer, as a real banner does
    buildAdvertCard(strip->transform(), {728.0f, kBannerHeight - 6}, l, 34.0f);
    // Also replaces an entry whose object was null, which the test above treats as no banner.
    banners_[slot] = strip;
}

void AdOverlay::hideBanner(const std::string& slot) {
    // The strip stays in the map, inactive, ready for showBanner; removeBanner is what destroys
    // it.
    if (auto it = banners_.find(slot); it != banners_.end() && it->second) it->second->setActive(false);
}

void AdOverlay::removeBanner(const std::string& slot) {
    if (auto it = banners_.find(slot); it != banners_.end()) {
        if (it->second) Object::destroy(it->second.get());
        banners_.erase(it);
    }
}

bool AdOverlay::bannerVisible(const std::string& slot) const {
    auto it = banners_.find(slot);
    return it != banners_.end() && it->second && it->second->isActiveInTree();
}

bool AdOverlay::showFullScreen(Kind kind, const AdLabel& l, FullScreenCallbacks callbacks) {
    // The callbacks are dropped when this returns false, so a caller must not wait for a closed
    // event then.
    if (fullScreenUp()) return false;
    log::info("ad overlay: {} shown ({})",
              kind == Kind::Interstitial ? "interstitial" : kind == Kind::Rewarded ? "rewarded ad" : "app-open ad", badge(l));
    kind_ = kind;
    callbacks_ = std::move(callbacks);
    // Cleared along with the new start time before onFrame runs below; otherwise a second rewarded
    // ad would count as already earned and could be closed at once.
    rewarded_ = false;
    shownAt_ = Time::realTime();
    SceneObject* root = node("AdFullScreen", canvas_->transform(), {0, 0}, {0, 0}, kReferenceResolution, {0, 0});
    root->add<Image>()->color = kDim;  // the whole window: nothing under it can be pressed
    buildAdvertCard(root->transform(), {1000.0f, 520.0f}, l, 84.0f);
    label("AdUnit", root->transform(), l.unitId, {0.5f, 1.0f}, {0, -60}, {1000, 26}, 18.0f, kGrey);
    if (kind == Kind::Rewarded)
        label("AdCountdown", root->transform(), "", {0.0f, 0.0f}, {30, 30}, {420, 44}, 28.0f, kBadge, TextAlign::MiddleLeft)
            ->sceneObject()->component<UiRect>()->pivot = {0, 0};
    Button* close = button("AdCloseBtn", root->transform(), "X", {1.0f, 0.0f}, {-50, 50}, {64, 64}, {0.15f, 0.15f, 0.18f, 1.0f}, 32.0f);
    close->onClick.addListener([this] { closeFullScreen(); });
    // Starts hidden; onFrame turns it on when the ad may be closed.
    close->sceneObject()->setActive(false);
    // Must be set before onFrame is called, which returns early while it is null.
    fullScreen_ = root;
    blockScene(true);
    onFrame();  // the countdown's first text at once
    return true;
}

void AdOverlay::closeFullScreen() {
    if (!fullScreen_) return;
    Object::destroy(fullScreen_);
    fullScreen_ = nullptr;
    // The scene stays blocked if a consent form is still open.
    blockScene(form_ != nullptr);
    // Taken out and cleared before the call. If closed() opens another ad, that ad's callbacks are
    // then not wiped, and a repeated close finds fullScreen_ null and does not report twice.
    auto closed = std::move(callbacks_.closed);
    callbacks_ = {};
    if (closed) closed();
}

bool AdOverlay::showConsentForm(std::function<void(FormAnswer)> answered) {
    if (fullScreenUp()) return false;
    formAnswered_ = std::move(answered);
    // The same clock that a full-screen ad uses; onFrame measures the form's automatic closing
    // from here.
    shownAt_ = Time::realTime();
    SceneObject* root = node("ConsentForm", canvas_->transform(), {0, 0}, {0, 0}, kReferenceResolution, {0, 0});
    root->add<Image>()->color = kDim;
    Image* card = image("ConsentFormCard", root->transform(), {0.96f, 0.96f, 0.97f, 1.0f}, {0.5f, 0.5f}, {0, 0}, {820, 500});
    Transform& t = *card->transform();
    const glm::vec4 ink{0.1f, 0.1f, 0.14f, 1.0f};
    label("ConsentFormTitle", t, "Metro Brawl asks for your consent to use your personal data to:", {0.5f, 0.0f}, {0, 70},
          {760, 60}, 26.0f, ink)->bold = true;
    label("ConsentFormText", t,
          "show personalised ads and measure their performance. Without your consent the ads you see are not "
          "personalised. You can change your choice at any time in SETTINGS, under PRIVACY OPTIONS.",
          {0.5f, 0.0f}, {0, 170}, {740, 110}, 21.0f, {0.25f, 0.25f, 0.3f, 1.0f});
    label("ConsentFormVendors", t, "Partners: the AdMob network, the AppLovin MAX network", {0.5f, 0.0f}, {0, 250}, {740, 30},
          18.0f, {0.4f, 0.4f, 0.45f, 1.0f});
    button("ConsentFormConsentBtn", t, "CONSENT", {0.5f, 1.0f}, {-190, -80}, {330, 72}, {0.10f, 0.40f, 0.85f, 1.0f})
        ->onClick.addListener([this] { answerConsentForm(FormAnswer::Consent); });
    // Same size, colour and distance from the centre as the consent button, so neither answer
    // stands out.
    Button* refuse = button("ConsentFormRefuseBtn", t, "DO NOT CONSENT", {0.5f, 1.0f}, {190, -80}, {330, 72},
                            {0.10f, 0.40f, 0.85f, 1.0f});
    refuse->onClick.addListener([this] { answerConsentForm(FormAnswer::Refuse); });
    Button* dismiss = button("ConsentFormCloseBtn", t, "x", {1.0f, 0.0f}, {-34, 34}, {44, 44}, {0.8f, 0.8f, 0.84f, 1.0f}, 24.0f);
    dismiss->onClick.addListener([this] { answerConsentForm(FormAnswer::Dismiss); });
    // A controller's focus comes to the form; it starts on the choice that shares nothing.
    auto* panel = root->add<UiPanel>();
    panel->mainButton = refuse;
    panel->backButton = dismiss;
    form_ = root;
    blockScene(true);
    return true;
}

void AdOverlay::answerConsentForm(FormAnswer answer) {
    // Reached from the three buttons and from the timeout in onFrame. The first answer clears
    // form_, so a second one is ignored.
    if (!form_) return;
    Object::destroy(form_);
    form_ = nullptr;
    blockScene(fullScreen_ != nullptr);
    // Moved out before the call so that the callback may open a new form without losing that
    // form's own handler.
    auto answered = std::move(formAnswered_);
    formAnswered_ = {};
    if (answered) answered(answer);
}

void AdOverlay::showInfoPanel(const std::string& title, std::function<InfoRows()> rows, float seconds) {
    // Has to come before infoRows_ is set, because closing clears it.
    closeInfoPanel();
    infoRows_ = std::move(rows);
    // This first reading just fixes the panel's height; five rows give 90, so the panel is 64 + 90
    // + 76 = 230 high. Later readings change the text but not the size.
    const InfoRows now = infoRows_ ? infoRows_() : InfoRows{};
    // One line of 17-pixel text a row, between the title and the close control.
    const float rowsHeight = 18.0f * static_cast<float>(now.size());
    SceneObject* root = node("InfoPanel", canvas_->transform(), {1.0f, 0.5f}, {-24, 0}, {560, 64 + rowsHeight + 76}, {1.0f, 0.5f});
    root->add<Image>()->color = {0.05f, 0.06f, 0.09f, 0.94f};
    Transform& t = root->transform();
    label("InfoTitle", t, title, {0.5f, 0.0f}, {0, 30}, {520, 36}, 22.0f, kBadge)->bold = true;
    // The box is placed by its centre: 20 + 130 puts the left edge of a 260-wide box 20 from the
    // panel's side, and half the rows' height puts its top at 60. The values mirror this on the
    // right.
    infoNames_ = label("InfoNames", t, "", {0.0f, 0.0f}, {20 + 130, 60 + rowsHeight * 0.5f}, {260, rowsHeight}, 17.0f,
                       kGrey, TextAlign::UpperLeft);
    infoValues_ = label("InfoValues", t, "", {1.0f, 0.0f}, {-20 - 130, 60 + rowsHeight * 0.5f}, {260, rowsHeight},
                        17.0f, kWhite, TextAlign::UpperRight);
    button("InfoCloseBtn", t, "CLOSE", {0.5f, 1.0f}, {0, -38}, {180, 48}, {0.15f, 0.15f, 0.18f, 1.0f}, 22.0f)
        ->onClick.addListener([this] { closeInfoPanel(); });
    info_ = root;
    const float autoClose = timing().autoCloseSeconds;
    // Automatic closing can shorten the panel's time but not lengthen it: 30 seconds with a limit
    // of 5 gives 5. A negative limit means no automatic closing.
    infoUntil_ = Time::realTime() + (autoClose >= 0.0f ? std::min(seconds, autoClose) : seconds);
    refreshInfoPanel();
}

// The panel is built once when it opens; each frame only its two texts are read again, and written
// when they changed.
void AdOverlay::refreshInfoPanel() {
    if (!info_) return;
    std::string names, values;
    // Names and values are joined by line breaks in the same order, so line n of one text belongs
    // to line n of the other. The two texts use the same font size and box height, which keeps
    // them level.
    for (const auto& [name, value] : infoRows_ ? infoRows_() : InfoRows{}) {
        names += (names.empty() ? "" : "\n") + name;
        values += (values.empty() ? "" : "\n") + value;
    }
    if (infoNames_ && infoNames_->text != names) infoNames_->text = std::move(names);
    if (infoValues_ && infoValues_->text != values) infoValues_->text = std::move(values);
}

void AdOverlay::closeInfoPanel() {
    // Makes a repeated close harmless, and showInfoPanel relies on that when no panel is open.
    if (!info_) return;
    Object::destroy(info_);
    info_ = nullptr;
    infoRows_ = {};
}

void AdOverlay::onFrame() {
    // The panel has its own end time and runs whether or not an ad or a form is up.
    if (info_) {
        if (Time::realTime() >= infoUntil_)
            closeInfoPanel();
        else
            refreshInfoPanel();
    }
    const double shownFor = Time::realTime() - shownAt_;
    const OverlayTiming& t = timing();
    if (form_ && t.autoCloseSeconds >= 0.0f && shownFor >= t.autoCloseSeconds) {
        // A form that times out counts as a refusal, so consent is not given by waiting. The
        // return matters because the callback may have opened an ad, and shownFor still measures
        // the form's time.
        answerConsentForm(FormAnswer::Refuse);
        return;
    }
    if (!fullScreen_) return;
    bool closable = shownFor >= t.closeButtonSeconds;
    if (kind_ == Kind::Rewarded) {
        const double left = t.rewardedSeconds - shownFor;
        if (left <= 0.0 && !rewarded_) {
            // Set before the callback, so the reward is given once per showing even if the
            // callback leads back here.
            rewarded_ = true;
            if (callbacks_.rewardEarned) callbacks_.rewardEarned();
            if (!fullScreen_) return;  // the reward closed it
        }
        // For a rewarded ad the reward alone decides; closeButtonSeconds has no say.
        closable = rewarded_;
        // Rounded up, so with 5 seconds in all and 1.2 gone the text reads 4, and it does not
        // reach 0 before the reward is earned.
        if (auto* countdown = fullScreen_->transform().find("AdCountdown"))
            countdown->sceneObject()->component<Text>()->text =
                rewarded_ ? "Reward earned" : fmt::format("Reward in {} s", static_cast<int>(std::ceil(left)));
    }
    if (auto* close = fullScreen_->transform().find("AdCloseBtn")) {
        close->sceneObject()->setActive(closable);
        // Once it can be closed, a controller's focus comes to the close control.
        if (closable && !fullScreen_->component<UiPanel>()) {
            auto* panel = fullScreen_->add<UiPanel>();
            panel->mainButton = close->sceneObject()->component<Button>();
            panel->backButton = panel->mainButton;
        }
    }
    // A rewarded ad waits for its reward even when the limit is shorter: a limit of 2 with a
    // reward at 5 closes at 5. Other kinds close at the limit, whether or not the close control
    // has appeared.
    const bool autoClose = t.autoCloseSeconds >= 0.0f && shownFor >= t.autoCloseSeconds &&
                           (kind_ != Kind::Rewarded || rewarded_);
    if (autoClose) closeFullScreen();
}

void AdOverlay::blockScene(bool block) {
    // Acting on changes alone keeps a second block from lowering the music again and saving the
    // lowered volume as the one to restore.
    if (block == blocked_ || !Engine::exists()) return;
    blocked_ = block;
    Engine::current().system<InputState>().setBlocked(block);
    if (block) {
        for (AudioSource* s : Engine::current().findAll<AudioSource>())
            if (s->music && s->isPlaying()) {
                // The volume is saved before it is cut to a quarter: 0.8 plays at 0.2 and returns
                // to 0.8 on unblocking.
                lowered_.emplace_back(s, s->volume);
                s->setVolume(s->volume * 0.25f);
            }
    } else {
        for (auto& [source, volume] : lowered_)
            if (source) source->setVolume(volume);
        lowered_.clear();
    }
}

}  // namespace mb::adsim
