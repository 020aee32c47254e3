/*
 * Supplies what sets the loading screens apart: the splash holds its sequence back until the
 * policy has been accepted, and lastloading shows an interstitial as its load begins. The page
 * buttons look up their address in the settings by key.
 */
#include "game/frontend/LoadingScreens.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "game/ads/AdsHandler.h"
#include "game/common/SavedKeys.h"
#include "game/common/Settings.h"

namespace mb::game {

void openConfiguredPage(const char* key) {
    const std::string address = Settings::getString("pages", key);
    if (address.empty()) {
        log::warn("no page \"{}\" in the settings file's \"pages\": nothing to open", key);
        return;
    }
    Device::openAddress(address);
}

MB_METHODS(SplashController, LoadingScreen) {
    table.add("PolicyPanel_Off", &SplashController::PolicyPanel_Off);
    table.add("PrivacyPolicy", &SplashController::PrivacyPolicy);
    table.add("Termsandcondiction", &SplashController::Termsandcondiction);
}

void SplashController::onStart() {
    // On a first run nothing more happens here: the policy panel waits for its accept button.
    if (Prefs::getInt(keys::Policy, 0) != 0) startSequence();
}

void SplashController::PolicyPanel_Off() {
    // Any non-zero value lets onStart go straight to the sequence on the next run.
    Prefs::setInt(keys::Policy, 1);
    startSequence();
}

void SplashController::PrivacyPolicy() {
    openConfiguredPage("privacyPolicy");
}

void SplashController::Termsandcondiction() {
    openConfiguredPage("terms");
}

MB_METHODS(midloading, LoadingScreen) {}

MB_METHODS(lastloading, LoadingScreen) {}

// Called once the asynchronous load has been requested, so the ad does not hold back the start of
// loading.
void lastloading::loadStarted() {
    AdsHandler::ShowInterstitial(Placeholders::LastLoading);
}

}  // namespace mb::game
