// The two music loops. Both are a whole number of bars long and are mixed on circular tracks, so the
// release of the last bar's notes is already sounding under the first bar: the loop has no seam.
// Noisy drum hits are kept clear of the loop point so it also reads as smooth sample by sample.

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/soundgen/Clips.h"

namespace mb::soundgen {

namespace {

struct Chord {
    int root;                  // bass note (MIDI)
    std::array<int, 3> tones;  // triad voiced around middle C
};

// Chord tones an octave up plus the root two octaves up: the notes an arpeggio walks over.
std::array<int, 4> arpeggioNotes(const Chord& chord) {
    return {chord.tones[0] + 12, chord.tones[1] + 12, chord.tones[2] + 12, chord.root + 36};
}

std::vector<double> sawWeights(int harmonics, double rolloff) {
    std::vector<double> w;
    for (int k = 1; k <= harmonics; ++k) w.push_back(1.0 / std::pow(static_cast<double>(k), rolloff));
    return w;
}

}  // namespace

// 120 bpm in C major, I-vi-IV-V with two bars per chord: a soft pad, a round bass, a plucked arpeggio
// with an echo and a light pulse of kick and shaker.
void menuMusic(Track& track) {
    constexpr double beat = 0.5;
    constexpr double bar = 4 * beat;
    constexpr int bars = 8;
    const std::array<Chord, 4> chords = {
        {{36, {60, 64, 67}}, {33, {57, 60, 64}}, {29, {57, 60, 65}}, {31, {55, 59, 62}}}};
    const std::vector<double> padTone = {1.0, 0.35, 0.15, 0.08};
    const std::vector<double> bassTone = {1.0, 0.5, 0.25, 0.12};
    const std::vector<double> pluckTone = {1.0, 0.45, 0.2, 0.1, 0.05};
    const Envelope padEnv{0.6, 1.5, 0.7, 1.2};
    const Envelope bassEnv{0.01, 0.4, 0.6, 0.15};
    const Envelope pluckEnv{0.004, 0.16, 0.0, 0.12};
    constexpr std::array<int, 8> arpOrder = {0, 1, 2, 3, 2, 1, 0, 1};

    Track pad(bars * bar, true);
    Track bass(bars * bar, true);
    Track arp(bars * bar, true);
    Track drums(bars * bar, true);
    Noise noise(0x5eed0001u);
    const auto wave = [](const std::vector<double>& tone) {
        return [&tone](double phase, double) { return additive(phase, tone); };
    };

    for (int b = 0; b < bars; ++b) {
        const Chord& chord = chords[static_cast<std::size_t>(b / 2) % chords.size()];
        const double t0 = b * bar;
        if (b % 2 == 0) {
            for (int tone : chord.tones)
                for (double detune : {-0.04, 0.04})
                    note(pad, t0, 2 * bar - 0.1, midiHz(tone + detune), 0.1, padEnv, wave(padTone));
        }
        note(bass, t0, 0.9, midiHz(chord.root), 0.35, bassEnv, wave(bassTone));
        note(bass, t0 + 2 * beat, 0.9, midiHz(chord.root), 0.35, bassEnv, wave(bassTone));
        note(bass, t0 + 3.5 * beat, 0.2, midiHz(chord.root + 12), 0.25, bassEnv, wave(bassTone));
        const auto tones = arpeggioNotes(chord);
        for (int i = 0; i < 8; ++i) {
            const int n = tones[static_cast<std::size_t>(arpOrder[static_cast<std::size_t>(i)])];
            note(arp, t0 + i * beat / 2, 0.18, midiHz(n), 0.14, pluckEnv, wave(pluckTone));
        }
        kick(drums, t0, 0.3);
        kick(drums, t0 + 2 * beat, 0.25);
        for (int i = 0; i < 4; ++i) hat(drums, t0 + i * beat + beat / 2, 0.05, 0.03, noise);
    }
    echo(arp, 0.75 * beat, 0.35, 3);

    track.mix(pad, 1.0);
    track.mix(bass, 1.0);
    track.mix(arp, 1.0);
    track.mix(drums, 1.0);
}

// 150 bpm in A minor, i-VI-III-VII-V one bar each, twice: four-on-the-floor kick, backbeat snare,
// eighth and sixteenth hats, a pumping octave bass, a saw pad and, in the second half, a square lead
// arpeggio. The last bar ends on the dominant, which resolves into the first.
void ingameMusic(Track& track) {
    constexpr double beat = 0.4;
    constexpr double bar = 4 * beat;
    constexpr int bars = 10;
    const std::array<Chord, 5> chords = {
        {{33, {57, 60, 64}}, {29, {53, 57, 60}}, {36, {55, 60, 64}}, {31, {55, 59, 62}}, {28, {56, 59, 64}}}};
    const std::vector<double> bassTone = sawWeights(10, 1.2);
    const std::vector<double> padTone = sawWeights(8, 1.0);
    const std::vector<double> leadTone = {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14};
    const Envelope bassEnv{0.003, 0.12, 0.3, 0.04};
    const Envelope padEnv{0.02, 0.3, 0.5, 0.15};
    const Envelope leadEnv{0.002, 0.06, 0.0, 0.03};
    constexpr std::array<int, 8> bassOctaves = {0, 0, 12, 0, 0, 12, 0, 12};
    constexpr std::array<int, 8> leadOrder = {0, 1, 2, 3, 2, 1, 2, 3};

    Track music(bars * bar, true);
    Track drums(bars * bar, true);
    Noise noise(0x5eed0002u);
    const auto wave = [](const std::vector<double>& tone) {
        return [&tone](double phase, double) { return additive(phase, tone); };
    };

    for (int b = 0; b < bars; ++b) {
        const Chord& chord = chords[static_cast<std::size_t>(b) % chords.size()];
        const double t0 = b * bar;
        for (int tone : chord.tones) note(music, t0, bar - 0.05, midiHz(tone), 0.06, padEnv, wave(padTone));
        for (int i = 0; i < 8; ++i) {
            const int n = chord.root + bassOctaves[static_cast<std::size_t>(i)];
            note(music, t0 + i * beat / 2, 0.18, midiHz(n), 0.3, bassEnv, wave(bassTone));
        }
        if (b >= bars / 2) {
            const auto tones = arpeggioNotes(chord);
            for (int i = 0; i < 16; ++i) {
                const int n = tones[static_cast<std::size_t>(leadOrder[static_cast<std::size_t>(i % 8)])];
                note(music, t0 + i * beat / 4, 0.07, midiHz(n), 0.08, leadEnv, wave(leadTone));
            }
        }
        for (int i = 0; i < 4; ++i) {
            kick(drums, t0 + i * beat, 0.55);
            if (i % 2 == 1) snare(drums, t0 + i * beat, 0.3, noise);
            hat(drums, t0 + i * beat + beat / 2, 0.12, 0.045, noise);
            for (int s = 0; s < 4; ++s) hat(drums, t0 + i * beat + s * beat / 4, 0.05, 0.012, noise);
        }
    }
    // A short snare fill into the loop point; it dies away before the last sixteenth.
    for (double t : {-0.8, -0.7, -0.5}) snare(drums, bars * bar + t, 0.18, noise);

    track.mix(music, 1.0);
    track.mix(drums, 1.0);
}

}  // namespace mb::soundgen
