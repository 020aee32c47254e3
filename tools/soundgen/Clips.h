#pragma once
// The table of the game's clips, built from Clips.def, and the synthesiser of each clip.

#include <span>

#include "tools/soundgen/Synth.h"

namespace mb::soundgen {

// Each synthesiser fills a track that already has the clip's length (and is circular for loops).
#define MB_CLIP(name, seconds, loop, peak, synth) void synth(Track& track);
#include "tools/soundgen/Clips.def"
#undef MB_CLIP

struct ClipSpec {
    const char* name;
    double seconds;
    bool loop;
    double peak;  // of full scale, after normalising
    void (*synthesise)(Track&);
};

std::span<const ClipSpec> clips();

}  // namespace mb::soundgen
