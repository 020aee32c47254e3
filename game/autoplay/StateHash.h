#pragma once
// A fingerprint of a level as a player sees it, for the determinism check: two runs that a player
// could not tell apart hash the same, and anything a player could see differ makes them differ.
//
// It covers the player's position (rounded to centimetres), the kill and coin counters, the HUD's
// coin count and countdown texts, the health bar's fill (to a ten-thousandth), which of the level's
// panels are up, where each of the level's enemies stands and the points it has left, and every key
// the game stores. Rounding keeps float noise below what shows on screen out of it; anything coarser
// would hide a real divergence.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mb::game {

// The facts hashed, one "name value" line each in a fixed order; readable when two runs differ.
std::string describeLevelState();

// Every key of the preferences store the game writes, in the order they are hashed.
std::span<const std::string_view> storedKeys();

// FNV-1a (64 bit) of describeLevelState().
uint64_t levelStateHash();

}  // namespace mb::game
