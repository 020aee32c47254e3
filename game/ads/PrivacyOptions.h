#pragma once
// The settings panel's privacy-options entry: shows the consent form again so that the player can
// change the answer given at the first start. The entry is there only where the consent library says
// the app must offer privacy options (in the EEA, once the library has been reached); elsewhere, and
// before the library has ever answered, there is no form to show and a button would do nothing.
// What the player chooses is stored by the library, and every ad request after it carries it. A
// store from before the library kept that requirement (consent obtained, so the consent gate no
// longer asks the library) learns it when the panel first opens online.

#include "engine/core/Component.h"
#include "engine/ui/UI.h"
#include "platform/admob/Consent.h"

#include <memory>
#include <string>

namespace mb::game {

class PrivacyOptions : public Component {
    MB_COMPONENT(PrivacyOptions)
  public:
    Ref<SceneObject> entry;    // the row with the button: shown only where privacy options are required
    Ref<Text> statusTxt;       // "PERSONALISED ADS" or "NON-PERSONALISED ADS", the answer stored now
    admob::ConsentBehaviour consentBehaviour;
    admob::DebugGeography debugGeography = admob::DebugGeography::Disabled;

    void PrivacyOptionsClick();  // the entry's button
    void refresh();

  protected:
    void onWake() override;
    void onActivate() override;  // each time the panel opens

  private:
    std::unique_ptr<admob::ConsentInformation> consent_;
    bool formUp_ = false;
    bool asked_ = false;
};

}  // namespace mb::game
