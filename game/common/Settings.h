#pragma once
// The game's settings file (assets/settings.json): one JSON object of sections, each an object of
// named values, e.g. {"pages": {"privacyPolicy": "https://..."}, "admob": {"adType": 0}}. Pages,
// unit identifiers, keys and service addresses live here, never in code.
//
// A read names its section and key and gives the default used when either is missing or holds a
// value of another type (that case is logged once per key, so a typo in the file is seen). Overrides
// (the command line's) win over the file and survive a reload. Main thread only.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::game {

inline constexpr const char* kSettingsFileName = "settings.json";

class Settings {
  public:
    Settings() = delete;

    // Reads `file`; "" on success, else the problem. A missing or bad file leaves the defaults.
    static std::string loadFile(const std::filesystem::path& file);
    // Replaces the file's values (tests); anything that is not an object reads as empty.
    static void use(nlohmann::json values);
    // Sets one value over whatever the file says.
    static void setOverride(std::string_view section, std::string_view key, nlohmann::json value);
    static void clearOverrides();

    static std::string getString(std::string_view section, std::string_view key, std::string_view fallback = {});
    static int getInt(std::string_view section, std::string_view key, int fallback = 0);
    static double getDouble(std::string_view section, std::string_view key, double fallback = 0.0);
    static bool getBool(std::string_view section, std::string_view key, bool fallback = false);
};

}  // namespace mb::game
