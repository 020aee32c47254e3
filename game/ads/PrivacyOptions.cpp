/*
 * Keeps the settings entry and its status line in step with the stored consent answer. refresh
 * redraws both from what is stored, and runs when the panel opens, when the library's update
 * answers and when the form closes, so no result has to be passed along.
 */
#include "game/ads/PrivacyOptions.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/ads/AdTypes.h"
#include "platform/adsim/ConsentRecord.h"

namespace mb::game {

MB_METHODS(PrivacyOptions, Component) {
    table.add("PrivacyOptionsClick", &PrivacyOptions::PrivacyOptionsClick);
}

void PrivacyOptions::onWake() {
    consent_ = std::make_unique<admob::ConsentInformation>(Engine::current().mainThread(), consentBehaviour);
}

void PrivacyOptions::onActivate() {
    refresh();
    // The library is asked only while the requirement is Unknown, and at most once in this
    // component's life, as asked_ is not cleared again. Opening the panel offline leaves it unset,
    // so a later opening can still ask.
    if (!consent_ || asked_ || !isOnline() ||
        consent_->privacyOptionsRequirementStatus() != admob::PrivacyOptionsRequirementStatus::Unknown)
        return;
    asked_ = true;
    Ref<PrivacyOptions> self = this;
    consent_->update({false, debugGeography}, [self](std::optional<admob::FormError>) {
        if (self) self->refresh();
    });
}

void PrivacyOptions::refresh() {
    const bool offered =
        consent_ && consent_->privacyOptionsRequirementStatus() == admob::PrivacyOptionsRequirementStatus::Required;
    if (entry) entry->setActive(offered);
    if (statusTxt) statusTxt->text = adsim::personalisedAdsAllowed() ? "PERSONALISED ADS" : "NON-PERSONALISED ADS";
}

void PrivacyOptions::PrivacyOptionsClick() {
    if (!consent_ || formUp_) return;  // one form at a time: a second press waits for the answer
    formUp_ = true;
    Ref<PrivacyOptions> self = this;
    consent_->showPrivacyOptionsForm([self](std::optional<admob::FormError> error) {
        if (!self) return;
        // Cleared before the error test, so that a failed form can be tried again.
        self->formUp_ = false;
        if (error) {
            log::warn("privacy options: {}", error->message);
            Engine::current().system<UISystem>().notify("The privacy options could not be opened. Check the connection and try again.");
        }
        self->refresh();
    });
}

}  // namespace mb::game
