#pragma once
// The consent library's stored result, as the networks read it: each ad request is personalised only
// when consent was obtained and the player chose to consent. The consent library writes these keys.

#include <string_view>

namespace mb::adsim {

inline constexpr std::string_view kConsentStatusKey = "consent.status";              // 0 unknown, 1 required, 2 not required, 3 obtained
inline constexpr std::string_view kConsentPersonalisedKey = "consent.personalised";  // 1 = the player consented
inline constexpr std::string_view kPrivacyOptionsKey = "consent.privacyOptions";    // 0 unknown, 1 required, 2 not required
inline constexpr int kStatusObtained = 3;

bool personalisedAdsAllowed();

}  // namespace mb::adsim
