#pragma once
// The AdMob network's user-messaging consent library, simulated: the consent status, an information
// update (with a request and a debug geography), whether a form is available, and loading and showing
// the consent form, all answering later through callbacks that come by the main-thread queue. The
// player's choice is kept in the preferences store (adsim/ConsentRecord.h), where the ad networks read it.
//
// The update decides the status from the geography: in the EEA consent is required until the player
// has answered the form; elsewhere it is not required. It decides too whether the app must offer
// privacy options (an entry that shows the form again, so the player can change the answer): in the
// EEA it must. Both are kept with the answer, so they hold in later runs before any update. Updates
// and form loads fail at the network's failure rate, and need the device online as a real library does.

#include "engine/core/MainThreadQueue.h"
#include "platform/adsim/Courier.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mb::admob {

enum class ConsentStatus { Unknown = 0, Required = 1, NotRequired = 2, Obtained = 3 };
enum class PrivacyOptionsRequirementStatus { Unknown = 0, Required = 1, NotRequired = 2 };
enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    DebugGeography debugGeography = DebugGeography::Disabled;
};

struct FormError {
    int code = 0;
    std::string message;
};

struct ConsentBehaviour {
    adsim::NetworkBehaviour network;
    bool inEEA = true;                // where the device is when no debug geography is set
    double formLoadFailureRate = 0.0;
};

class ConsentForm;

class ConsentInformation {
  public:
    ConsentInformation(MainThreadQueue& mainThread, ConsentBehaviour behaviour);
    ~ConsentInformation();

    // Current at the moment of reading: the stored status until an update or a form changes it.
    ConsentStatus consentStatus() const;
    void update(const ConsentRequestParameters& request, std::function<void(std::optional<FormError>)> done);
    bool isConsentFormAvailable() const;
    void loadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done);
    PrivacyOptionsRequirementStatus privacyOptionsRequirementStatus() const;
    // Loads the form and shows it again where privacy options are required; `dismissed` comes once,
    // with an error when the form could not be shown (not required, offline, a load failure, another
    // form or full-screen ad up). The new answer replaces the stored one; closing the form keeps it.
    void showPrivacyOptionsForm(std::function<void(std::optional<FormError>)> dismissed);
    // Forgets the stored status and choice (privacy testing).
    void reset();
    int pendingEvents() const;

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

class ConsentForm : public std::enable_shared_from_this<ConsentForm> {
  public:
    // Shows the form over everything; `dismissed` comes once the player answered or closed it.
    void show(std::function<void(std::optional<FormError>)> dismissed);

  private:
    friend class ConsentInformation;
    std::shared_ptr<ConsentInformation::Core> core_;
    bool shown_ = false;
};

}  // namespace mb::admob
