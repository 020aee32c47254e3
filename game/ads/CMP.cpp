/*
 * Chooses a route to the splash scene from the connection and the stored consent status. The
 * library's route is a chain of callbacks, from the update to loading the form to showing it, and
 * they read the current status from consent_ instead of passing it along. Where the chain settles
 * nothing, ShowLocalConsent runs a moment later and Accept finishes the job. onWake must run
 * first, since it makes consent_.
 */
#include "game/ads/CMP.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "game/ads/AdTypes.h"
#include "game/common/SavedKeys.h"

namespace mb::game {

// The delayed calls below name ShowLocalConsent by string, so their spelling must match this
// entry.
MB_METHODS(CMP, Component) {
    table.add("ShowLocalConsent", &CMP::ShowLocalConsent);
    table.add("Accept", &CMP::Accept);
    table.add("OpenURL", &CMP::OpenURL);
}

using admob::ConsentStatus;

bool CMP::IsInternetAvailable() const {
    return isOnline();
}

void CMP::onWake() {
    consent_ = std::make_unique<admob::ConsentInformation>(Engine::current().mainThread(), consentBehaviour);
}

void CMP::LoadSplash() {
    Scenes::loadAsync(SplashScreen);
}

void CMP::onStart() {
    if (!IsInternetAvailable()) {
        callLater("ShowLocalConsent", 0.1f);
        return;
    }
    request_ = admob::ConsentRequestParameters{false, debugGeography};
    const ConsentStatus status = consent_->consentStatus();
    if (status == ConsentStatus::Obtained) return LoadSplash();
    if (status == ConsentStatus::NotRequired) {
        callLater("ShowLocalConsent", 0.1f);
        return;
    }
    // The answer may come after this component is gone; self then tests false and the callback
    // does nothing.
    Ref<CMP> self = this;
    consent_->update(request_, [self](std::optional<admob::FormError> error) {
        if (self) self->OnConsentInfoUpdated(error);
    });
}

void CMP::OnConsentInfoUpdated(const std::optional<admob::FormError>& error) {
    // An update error goes straight on to the splash scene, whereas a form that fails to load
    // brings up the panel.
    if (error || consent_->consentStatus() == ConsentStatus::Obtained) return LoadSplash();
    if (consent_->isConsentFormAvailable())
        LoadConsentForm();
    else
        callLater("ShowLocalConsent", 0.1f);
}

void CMP::LoadConsentForm() {
    Ref<CMP> self = this;
    consent_->loadForm([self](std::shared_ptr<admob::ConsentForm> form, std::optional<admob::FormError> error) {
        if (self) self->OnLoadConsentForm(std::move(form), error);
    });
}

void CMP::OnLoadConsentForm(std::shared_ptr<admob::ConsentForm> form, const std::optional<admob::FormError>& error) {
    if (error) {
        callLater("ShowLocalConsent", 0.1f);
        return;
    }
    // Held in a member so that the form outlives this callback while it is on screen.
    _consentForm = std::move(form);
    const ConsentStatus status = consent_->consentStatus();
    if (status == ConsentStatus::Obtained) return LoadSplash();
    if (status == ConsentStatus::Required) {
        Ref<CMP> self = this;
        _consentForm->show([self](std::optional<admob::FormError> dismissError) {
            if (self) self->OnShowForm(dismissError);
        });
    } else {
        callLater("ShowLocalConsent", 0.1f);
    }
}

void CMP::OnShowForm(const std::optional<admob::FormError>& error) {
    if (error || consent_->consentStatus() == ConsentStatus::Obtained) return LoadSplash();
    // Still required: the panel comes up, and the form is loaded again so that it can come back over it.
    callLater("ShowLocalConsent", 0.1f);
    LoadConsentForm();
}

void CMP::ShowLocalConsent() {
    // With 1 stored, the panel stays hidden and Accept moves on at once; with nothing stored, the
    // default 0 brings the panel up.
    if (Prefs::getInt(keys::Consent, 0) != 0) {
        Accept();
        return;
    }
    if (localConsent) localConsent->setActive(true);
}

void CMP::Accept() {
    Prefs::setInt(keys::Consent, 1);
    if (localConsent) localConsent->setActive(false);
    LoadSplash();
}

void CMP::OpenURL(const std::string& str) {
    Device::openAddress(str);
}

}  // namespace mb::game
