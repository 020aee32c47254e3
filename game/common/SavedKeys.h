#pragma once
// Every key the game keeps in the preferences store, letter for letter. All values are integers; a
// key never written reads as 0 unless its reader passes another default (noted beside it).

#include <string_view>

namespace mb::game::keys {

inline constexpr std::string_view Level = "Level";                    // level to play next, 0..10
inline constexpr std::string_view TotalLevels = "TotalLevels";        // highest unlocked level, 0..10
inline constexpr std::string_view Mode = "Mode";                      // 0 = easy, anything else = normal
inline constexpr std::string_view Night = "night";                    // 1 = night sky, anything else = day
inline constexpr std::string_view SelectedPlayer = "SelectedPlayer";  // character index, 0..3
inline constexpr std::string_view Player1 = "Player1";                // 1 = character 1 owned
inline constexpr std::string_view Player2 = "Player2";
inline constexpr std::string_view Player3 = "Player3";
inline constexpr std::string_view TotalCash = "TotalCash";
inline constexpr std::string_view TotalCoins = "TotalCoins";
inline constexpr std::string_view Policy = "Policy";    // 1 once the splash has run
inline constexpr std::string_view Consent = "Consent";  // 1 = local consent accepted
// The two switches are stored inverted: 0 (or absent) means on, anything else off.
inline constexpr std::string_view IsSoundOn = "IsSoundOn";
inline constexpr std::string_view IsMusicOn = "IsMusicOn";
inline constexpr std::string_view TotalLevelsUnlock = "TotalLevelsUnlock";  // absent reads as 1
inline constexpr std::string_view TotalStars = "TotalStars";
// The play settings (PlaySettings.h): percentages, absent reads as 100, and two switches, 1 = on.
inline constexpr std::string_view CameraSensitivity = "CameraSensitivity";
inline constexpr std::string_view InvertLook = "InvertLook";
inline constexpr std::string_view ControlSize = "ControlSize";
inline constexpr std::string_view ControlOpacity = "ControlOpacity";
inline constexpr std::string_view Fullscreen = "Fullscreen";

// How many levels the gameplay scene's tables hold, and how many characters there are.
inline constexpr int kLevelCount = 11;
inline constexpr int kCharacterCount = 4;

// "Level" and "SelectedPlayer" index tables. The game never stores a value outside their range, so
// one can only come from an outside edit of the store: it is clamped, with a logged warning, rather
// than read past the end of a table. The stored value itself is left alone.
int ReadLevel();
int ReadSelectedPlayer();

// Stores `key` + `amount`, read with `defaultValue`. Saturates at the int range: an edited store
// holding a value near the limit must not overflow into a negative balance.
void AddInt(std::string_view key, int amount, int defaultValue = 0);

}  // namespace mb::game::keys
