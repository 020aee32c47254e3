/*
 * Converts samples to 16-bit integers and assembles the whole file in memory, a 44-byte header
 * followed by the data, before writing it in one call. put32 builds on put16, low half first, and
 * that alone fixes the byte order.
 */
#include "tools/soundgen/Wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace mb::soundgen {

namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

std::vector<std::int16_t> toPcm16(const std::vector<double>& samples) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (double v : samples) {
        // Clamping comes before the cast because converting an out-of-range double to an integer
        // is undefined. 1.0 becomes 32767 and -1.0 becomes -32767.
        const double scaled = std::clamp(std::round(v * 32767.0), -32768.0, 32767.0);
        pcm.push_back(static_cast<std::int16_t>(scaled));
    }
    return pcm;
}

bool writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm, int sampleRate) {
    constexpr std::uint32_t channels = 1;
    constexpr std::uint32_t bytesPerSample = 2;
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * bytesPerSample);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // Counts everything after this field: 100 samples make 200 data bytes, so 236.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);  // fmt chunk size
    put16(out, 1);   // PCM
    put16(out, channels);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * channels * bytesPerSample);
    put16(out, channels * bytesPerSample);
    put16(out, bytesPerSample * 8);
    out += "data";
    put32(out, dataBytes);
    for (std::int16_t s : pcm) put16(out, static_cast<std::uint16_t>(s));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closing flushes buffered bytes, so a late write error still shows in the stream state tested
    // next.
    file.close();
    return static_cast<bool>(file);
}

}  // namespace mb::soundgen
