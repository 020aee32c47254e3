#pragma once
// The consent gate of the first scene: settles the player's consent to advertising through the AdMob
// network's consent library (refresh the stored information, and show the library's form when consent
// is required), falling back to the game's own consent panel when the library cannot be used; then
// loads the splash scene. The game's panel is shown only until the player has accepted it once.

#include "engine/core/Component.h"
#include "platform/admob/Consent.h"

#include <memory>
#include <string>

namespace mb::game {

class CMP : public Component {
    MB_COMPONENT(CMP)
  public:
    Ref<SceneObject> localConsent;            // the consent panel; its accept control calls Accept
    std::string SplashScreen = "Splash";
    std::shared_ptr<admob::ConsentForm> _consentForm;

    // How the simulated consent library behaves, and where it plays the device to be.
    admob::ConsentBehaviour consentBehaviour;
    admob::DebugGeography debugGeography = admob::DebugGeography::Disabled;

    void ShowLocalConsent();
    void Accept();
    void OpenURL(const std::string& str);
    bool IsInternetAvailable() const;

    admob::ConsentInformation* consentInformation() const { return consent_.get(); }

  protected:
    void onWake() override;
    void onStart() override;

  private:
    void OnConsentInfoUpdated(const std::optional<admob::FormError>& error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<admob::ConsentForm> form, const std::optional<admob::FormError>& error);
    void OnShowForm(const std::optional<admob::FormError>& error);
    void LoadSplash();

    admob::ConsentRequestParameters request_;
    std::unique_ptr<admob::ConsentInformation> consent_;
};

}  // namespace mb::game
