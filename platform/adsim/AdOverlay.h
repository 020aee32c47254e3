#pragma once
// What a player sees of the simulated networks, drawn from the engine's UI model on a canvas above
// every scene: banner strips, full-screen ads (a close control that appears after a few seconds; a
// rewarded ad counts down to its reward first) and the consent form. The adverts themselves are the
// game's own house adverts, handed in with setHouseAdverts.
//
// While a full-screen ad or the form is up, the buttons under it cannot be reached, the game's input
// reads as released and playing music is lowered. With an automatic close set (headless runs) every
// full-screen ad closes by itself after that many seconds, a rewarded ad once its countdown has ended,
// and the consent form is answered with a refusal. All timing is in real time, so an ad over a paused
// game still closes. Main thread only.

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/ui/UI.h"

#include <glm/glm.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mb::adsim {

struct HouseAdvert {
    std::string title;    // "NIGHT MODE"
    std::string tagline;  // "The city after dark"
    glm::vec4 colour{0.2f, 0.2f, 0.3f, 1.0f};
    glm::vec4 accent{1.0f, 0.8f, 0.2f, 1.0f};
};
void setHouseAdverts(std::vector<HouseAdvert> adverts);

struct OverlayTiming {
    float closeButtonSeconds = 3.0f;  // a full-screen ad's close control appears after this
    float rewardedSeconds = 5.0f;     // a rewarded ad's countdown to its reward
    float autoCloseSeconds = -1.0f;   // negative: only the player closes ads
};
void setOverlayTiming(OverlayTiming timing);
const OverlayTiming& overlayTiming();

enum class BannerEdge { Top, Bottom };

// What one ad shows besides the house advert: the network, the unit, test or live, personalised or not.
struct AdLabel {
    std::string network;
    std::string unitId;
    bool test = true;
    bool personalised = false;
};

class AdOverlay : public Component {
    MB_COMPONENT(AdOverlay)
  public:
    // The overlay of the running engine, made (and kept across loads) on first use.
    static AdOverlay& get();
    static AdOverlay* find();

    void showBanner(const std::string& slot, BannerEdge edge, const AdLabel& label);
    void hideBanner(const std::string& slot);
    void removeBanner(const std::string& slot);
    bool bannerVisible(const std::string& slot) const;

    enum class Kind { Interstitial, Rewarded, AppOpen };
    struct FullScreenCallbacks {
        std::function<void()> rewardEarned;  // rewarded ads, when the countdown ends
        std::function<void()> closed;
    };
    // False when a full-screen ad or the form is already up (nothing changes then).
    bool showFullScreen(Kind kind, const AdLabel& label, FullScreenCallbacks callbacks);
    bool fullScreenUp() const { return fullScreen_ != nullptr || form_ != nullptr; }
    // What the player's close control does (tests and automatic closing call it too).
    void closeFullScreen();

    // A small panel at the window's right edge that does not stop the game (a network's debugging
    // screen): rows of a name and a value, read again every frame, under a title. It closes with its
    // control, or by itself after `seconds` of real time (sooner when ads close by themselves).
    using InfoRows = std::vector<std::pair<std::string, std::string>>;
    void showInfoPanel(const std::string& title, std::function<InfoRows()> rows, float seconds = 15.0f);
    void closeInfoPanel();
    bool infoPanelUp() const { return info_ != nullptr; }

    enum class FormAnswer { Consent, Refuse, Dismiss };
    bool showConsentForm(std::function<void(FormAnswer)> answered);
    void answerConsentForm(FormAnswer answer);

  protected:
    void onWake() override;
    void onFrame() override;
    void onDestroy() override;

  private:
    SceneObject* buildAdvertCard(Transform& parent, glm::vec2 size, const AdLabel& label, float titleSize);
    void blockScene(bool block);
    void refreshInfoPanel();

    Ref<SceneObject> canvas_;
    std::map<std::string, Ref<SceneObject>> banners_;
    SceneObject* fullScreen_ = nullptr;
    SceneObject* form_ = nullptr;
    Kind kind_ = Kind::Interstitial;
    FullScreenCallbacks callbacks_;
    std::function<void(FormAnswer)> formAnswered_;
    double shownAt_ = 0.0;
    bool rewarded_ = false;
    bool blocked_ = false;
    std::vector<std::pair<Ref<AudioSource>, float>> lowered_;
    SceneObject* info_ = nullptr;
    std::function<InfoRows()> infoRows_;
    Ref<Text> infoNames_, infoValues_;
    double infoUntil_ = 0.0;
    size_t nextAdvert_ = 0;
};

}  // namespace mb::adsim
