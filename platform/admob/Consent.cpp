/*
 * Simulates a consent library: it works out whether consent is needed, loads and shows the form,
 * and records the answer. The status, the personalised choice and the privacy-options requirement
 * live in Prefs and outlast the run, while a shared Core holds the courier and what this run's
 * update found. loadForm works only after an update has succeeded and placed the device in the
 * EEA; showPrivacyOptionsForm goes by the stored requirement and needs no update in this run.
 * Outcomes are decided when a call is made and reported later through the courier.
 */
#include "platform/admob/Consent.h"

#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "platform/adsim/AdOverlay.h"
#include "platform/adsim/ConsentRecord.h"

namespace mb::admob {

// Shared between ConsentInformation and its forms, so a form can still deliver its answer after
// the ConsentInformation is gone.
struct ConsentInformation::Core {
    Core(MainThreadQueue& q, ConsentBehaviour b) : courier(q, b.network), behaviour(b) {}
    adsim::Courier courier;
    ConsentBehaviour behaviour;
    bool updated = false;
    bool formAvailable = false;

    // The enum's numbers are the saved format, so they must not be renumbered. A saved value
    // outside 0 to 3 reads as Unknown.
    static ConsentStatus stored() {
        const int s = Prefs::getInt(adsim::kConsentStatusKey);
        return s >= 0 && s <= 3 ? static_cast<ConsentStatus>(s) : ConsentStatus::Unknown;
    }
    // Writes both keys together, so a status is not left beside a choice from an earlier state.
    static void store(ConsentStatus s, bool personalised) {
        Prefs::setInt(adsim::kConsentStatusKey, static_cast<int>(s));
        Prefs::setInt(adsim::kConsentPersonalisedKey, personalised ? 1 : 0);
    }
    // Only NetworkError counts as a failure here; other load outcomes pass. The extra chance is
    // drawn only when the network did not fail.
    bool fails(double extraRate) {
        return courier.decideLoad(true) == adsim::LoadOutcome::NetworkError || courier.chance(extraRate);
    }
};

namespace {
bool online() {
    return Device::reachability() != Reachability::Offline;
}
}  // namespace

ConsentInformation::ConsentInformation(MainThreadQueue& q, ConsentBehaviour b) : core_(std::make_shared<Core>(q, b)) {}
ConsentInformation::~ConsentInformation() = default;

ConsentStatus ConsentInformation::consentStatus() const {
    return Core::stored();
}

void ConsentInformation::update(const ConsentRequestParameters& request, std::function<void(std::optional<FormError>)> done) {
    std::optional<FormError> error;
    if (!online())
        error = FormError{2, "the consent information could not be updated: no network"};
    else if (core_->fails(0.0))
        error = FormError{2, "the consent information could not be updated: network error"};
    bool inEEA = core_->behaviour.inEEA;
    // A debug geography overrides the configured one in either direction; Disabled leaves it
    // alone.
    if (request.debugGeography == DebugGeography::EEA) inEEA = true;
    if (request.debugGeography == DebugGeography::NotEEA) inEEA = false;
    // A weak reference, so a waiting update does not keep Core alive. If Core is gone by then
    // nothing is stored, but done is still called.
    std::weak_ptr<Core> weak = core_;
    core_->courier.deliver([weak, error, inEEA, done = std::move(done)] {
        auto core = weak.lock();
        if (core && !error) {
            core->updated = true;
            core->formAvailable = inEEA;
            // Read on delivery rather than at the call, so an answer given in between is
            // respected.
            const ConsentStatus now = Core::stored();
            Prefs::setInt(adsim::kPrivacyOptionsKey, static_cast<int>(inEEA ? PrivacyOptionsRequirementStatus::Required
                                                                            : PrivacyOptionsRequirementStatus::NotRequired));
            // Outside the EEA the status changes but the choice is kept. A player stored as
            // Obtained with choice 1 becomes NotRequired with 1; a later update inside the EEA
            // then finds no Obtained and stores Required with 0, so the form has to be answered
            // again.
            if (!inEEA)
                Core::store(ConsentStatus::NotRequired, Prefs::getInt(adsim::kConsentPersonalisedKey) == 1);
            else if (now != ConsentStatus::Obtained)
                Core::store(ConsentStatus::Required, false);
        }
        if (done) done(error);
    });
}

bool ConsentInformation::isConsentFormAvailable() const {
    return core_->updated && core_->formAvailable;
}

// done receives either a form or an error, not both. The missing update is tested first, so it
// gives code 3 even when the device is offline.
void ConsentInformation::loadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done) {
    std::optional<FormError> error;
    if (!core_->updated || !core_->formAvailable)
        error = FormError{3, "no consent form is available: update the consent information first"};
    else if (!online() || core_->fails(core_->behaviour.formLoadFailureRate))
        error = FormError{1, "the consent form could not be loaded"};
    std::shared_ptr<ConsentForm> form;
    if (!error) {
        form = std::shared_ptr<ConsentForm>(new ConsentForm());
        form->core_ = core_;
    }
    core_->courier.deliver([form, error, done = std::move(done)] {
        if (done) done(error ? nullptr : form, error);
    });
}

// Before any update has stored a requirement this is Unknown, which showPrivacyOptionsForm refuses
// with code 6.
PrivacyOptionsRequirementStatus ConsentInformation::privacyOptionsRequirementStatus() const {
    const int s = Prefs::getInt(adsim::kPrivacyOptionsKey);
    return s == 1 || s == 2 ? static_cast<PrivacyOptionsRequirementStatus>(s) : PrivacyOptionsRequirementStatus::Unknown;
}

void ConsentInformation::showPrivacyOptionsForm(std::function<void(std::optional<FormError>)> dismissed) {
    std::optional<FormError> error;
    if (privacyOptionsRequirementStatus() != PrivacyOptionsRequirementStatus::Required)
        error = FormError{6, "privacy options are not required here"};
    else if (!online() || core_->fails(core_->behaviour.formLoadFailureRate))
        error = FormError{1, "the consent form could not be loaded"};
    if (error) {
        core_->courier.deliver([error, dismissed = std::move(dismissed)] {
            if (dismissed) dismissed(error);
        });
        return;
    }
    // The waiting callback owns this form until it is shown; the caller never receives it.
    auto form = std::shared_ptr<ConsentForm>(new ConsentForm());
    form->core_ = core_;
    // Loaded after the network's latency, then shown at once.
    core_->courier.deliver([form, dismissed = std::move(dismissed)] { form->show(dismissed); });
}

void ConsentInformation::reset() {
    Core::store(ConsentStatus::Unknown, false);
    Prefs::setInt(adsim::kPrivacyOptionsKey, 0);
    // This alone makes isConsentFormAvailable false, so formAvailable can keep its old value until
    // the next successful update.
    core_->updated = false;
}

int ConsentInformation::pendingEvents() const {
    return core_->courier.pending();
}

void ConsentForm::show(std::function<void(std::optional<FormError>)> dismissed) {
    auto core = core_;
    // Captures Core and the callback but not the form, so the form object may be released while
    // the overlay is still up.
    auto deliver = [core, dismissed](std::optional<FormError> e) {
        core->courier.deliver([dismissed, e] {
            if (dismissed) dismissed(e);
        }, 0);
    };
    if (shown_) return deliver(FormError{4, "this form was shown already: load it again"});
    adsim::AdOverlay& overlay = adsim::AdOverlay::get();
    const bool up = overlay.showConsentForm([deliver](adsim::AdOverlay::FormAnswer answer) {
        // Both answers count as Obtained and differ only in the personalised flag. Dismiss stores
        // nothing, so an earlier answer stands, and it is still reported without an error.
        if (answer != adsim::AdOverlay::FormAnswer::Dismiss)
            ConsentInformation::Core::store(ConsentStatus::Obtained, answer == adsim::AdOverlay::FormAnswer::Consent);
        deliver(std::nullopt);
    });
    if (!up) return deliver(FormError{5, "another form or full-screen ad is up"});
    // Set only once the overlay has accepted the form, so a form turned away with code 5 can be
    // shown again later without another load.
    shown_ = true;
}

}  // namespace mb::admob
