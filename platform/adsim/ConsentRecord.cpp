/*
 * Looks up the stored consent again at each call, so no copy goes stale.
 */
#include "platform/adsim/ConsentRecord.h"

#include "engine/prefs/Prefs.h"

namespace mb::adsim {

bool personalisedAdsAllowed() {
    return Prefs::getInt(kConsentStatusKey) == kStatusObtained && Prefs::getInt(kConsentPersonalisedKey) == 1;
}

}  // namespace mb::adsim
