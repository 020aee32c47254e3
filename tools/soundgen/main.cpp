// mb_soundgen: synthesises the game's sound clips into WAV files, plus a manifest.json listing each
// clip with its length, in the folder given on the command line. Run by the build (target mb_sounds).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/soundgen/Clips.h"
#include "tools/soundgen/Wav.h"

namespace {

namespace sg = mb::soundgen;

// The length is worked out from the sample count, not from the requested seconds, so it matches
// the file after rounding. Names are copied in unescaped and the buffer holds 255 characters, so
// they must be short and free of quotes and backslashes.
std::string manifestEntry(const sg::ClipSpec& clip, std::size_t samples) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "    {\"name\": \"%s\", \"file\": \"%s.wav\", \"seconds\": %.6f, \"samples\": %zu, "
                  "\"loop\": %s}",
                  clip.name, clip.name, static_cast<double>(samples) / sg::kSampleRate, samples,
                  clip.loop ? "true" : "false");
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage; 1 means a folder or file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argc > 0 ? argv[0] : "mb_soundgen");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // A folder that already exists is not an error, so repeated runs are fine.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "mb_soundgen: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }

    std::string manifest = "{\n  \"sampleRate\": " + std::to_string(sg::kSampleRate) + ",\n  \"clips\": [\n";
    bool first = true;
    for (const sg::ClipSpec& clip : sg::clips()) {
        // Each clip gets its own silent track, whose loop flag decides both how late notes wrap
        // and which branch finish takes.
        sg::Track track(clip.seconds, clip.loop);
        clip.synthesise(track);
        sg::finish(track, clip.peak);
        const std::filesystem::path file = folder / (std::string(clip.name) + ".wav");
        // The first failure ends the run before the manifest is opened, so a new manifest is
        // written only once every clip is saved.
        if (!sg::writeWav(file, sg::toPcm16(track.samples()), sg::kSampleRate)) {
            std::fprintf(stderr, "mb_soundgen: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
            return 1;
        }
        // The comma goes in front of each entry but the first, which leaves none after the last,
        // as JSON requires.
        manifest += (first ? "" : ",\n") + manifestEntry(clip, track.size());
        first = false;
    }
    manifest += "\n  ]\n}\n";

    const std::filesystem::path manifestFile = folder / "manifest.json";
    std::ofstream out(manifestFile, std::ios::trunc);
    out << manifest;
    out.close();
    if (!out) {
        std::fprintf(stderr, "mb_soundgen: cannot write %s: %s\n", manifestFile.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
