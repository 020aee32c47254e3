#pragma once
// The ad placements and switches. Each value's name is also its key in the remote configuration and
// in the preferences store, so the names are spelt exactly as those keys.

#include <array>
#include <string_view>

namespace mb::game {

enum class Placeholders : int {
    HideAllAds = 0,
    UseBannerAd = 1,
    UseAdmobBanner = 2,
    UseAppOpen = 3,
    UseAdmobAppOpen = 4,
    UseAppOpenOnResume = 5,
    UseInterstitial = 6,
    UseAdmobInterstitial = 7,
    UseMainMenu = 8,
    UseLevelComplete = 9,
    UseLevelFail = 10,
    UseGamePause = 11,
    UseRewardedInterstitial = 12,
    UsePlayerSelection = 13,
    UseModeSelection = 14,
    UnlockLevel = 15,
    CompleteLoading = 16,
    LastLoading = 17,
};

inline constexpr int kPlaceholderCount = 18;

inline constexpr std::array<std::string_view, kPlaceholderCount> kPlaceholderNames{
    "HideAllAds",
    "UseBannerAd",
    "UseAdmobBanner",
    "UseAppOpen",
    "UseAdmobAppOpen",
    "UseAppOpenOnResume",
    "UseInterstitial",
    "UseAdmobInterstitial",
    "UseMainMenu",
    "UseLevelComplete",
    "UseLevelFail",
    "UseGamePause",
    "UseRewardedInterstitial",
    "UsePlayerSelection",
    "UseModeSelection",
    "UnlockLevel",
    "CompleteLoading",
    "LastLoading",
};

// The key of a placement; empty for a value outside the enumeration.
constexpr std::string_view toString(Placeholders p) {
    const int i = static_cast<int>(p);
    return i >= 0 && i < kPlaceholderCount ? kPlaceholderNames[static_cast<size_t>(i)] : std::string_view{};
}

}  // namespace mb::game
