/*
 * Expands the entries of Clips.def into a compile-time array of clip specs and hands out a
 * read-only view.
 */
#include "tools/soundgen/Clips.h"

#include <array>

namespace mb::soundgen {

namespace {
constexpr std::array kClips = {
#define MB_CLIP(name, seconds, loop, peak, synth) ClipSpec{#name, seconds, loop, peak, &synth},
#include "tools/soundgen/Clips.def"
#undef MB_CLIP
};
}  // namespace

std::span<const ClipSpec> clips() {
    return kClips;
}

}  // namespace mb::soundgen
