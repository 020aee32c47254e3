#pragma once
// The remote flags: one on/off value per Placeholders entry. At start the values cached in the
// preferences store by an earlier run are loaded (over the inspector defaults); then the service is
// asked for fresh ones, which are applied and cached again when the fetch completes. Queries answer
// from memory at once. The first manager survives scene loads; a later one removes itself.

#include "engine/core/Component.h"
#include "game/ads/Placeholders.h"
#include "platform/remoteconfig/RemoteConfig.h"

#include <memory>
#include <vector>

namespace mb::game {

struct RemoteConfigVariable {
    Placeholders placeholderName = Placeholders::HideAllAds;
    bool boolValue = true;
};

class RemoteConfigManager : public Component {
    MB_COMPONENT(RemoteConfigManager)
  public:
    // Inspector values: the flags the manager knows, with the defaults of a first run.
    std::vector<RemoteConfigVariable> remoteConfigVariables;

    static Ref<RemoteConfigManager> Instance;

    // Sent with each fetch; both empty.
    remoteconfig::Attributes userAttributes;
    remoteconfig::Attributes appAttributes;

    // The first record's value for `placeholder`; false for a placement without a record.
    bool GetRemoteConfigBoolValue(Placeholders placeholder) const;
    // The same as the network handlers read it: every flag is off while there is no manager.
    static bool flagOn(Placeholders placeholder) { return Instance && Instance->GetRemoteConfigBoolValue(placeholder); }

    Routine Initialization();
    Routine InitializeRemoteConfigAsync();

    // The service client (made when the manager wakes, from the settings file).
    remoteconfig::Service* service() const { return service_.get(); }
    // The records as a fresh manager holds them: every placement, ads on, the master switch and the
    // resume-time app-open ad off.
    static std::vector<RemoteConfigVariable> defaultVariables();

  protected:
    void onWake() override;
    void onStart() override;
    void onDestroy() override;

  private:
    Routine startSequence();
    void ApplyRemoteConfig(const remoteconfig::FetchResponse& response);
    static int ConvertBoolToInteger(bool value) { return value ? 1 : 0; }
    static bool ConvertIntegerToBool(int value) { return value != 0; }

    bool duplicate_ = false;
    bool ready_ = false;  // the services core is up and someone is signed in
    std::unique_ptr<remoteconfig::Service> service_;
    int subscription_ = 0;
};

// The service settings from the settings file's "remoteConfig" section.
remoteconfig::ServiceSettings remoteConfigSettings();

}  // namespace mb::game
