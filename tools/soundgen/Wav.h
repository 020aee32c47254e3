#pragma once
// Writes 16-bit PCM mono WAV files, byte by byte in little-endian order whatever the host.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mb::soundgen {

// Rounds to 16 bits, saturating (the tracks are normalised below full scale, so nothing saturates).
std::vector<std::int16_t> toPcm16(const std::vector<double>& samples);

// Returns false (and leaves errno to the caller's message) when the file cannot be written.
bool writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm, int sampleRate);

}  // namespace mb::soundgen
