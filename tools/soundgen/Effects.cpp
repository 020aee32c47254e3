// The one-shot effects. Each one starts and ends in silence and fits inside its clip's length;
// the seeds are fixed so every build writes the same samples.

#include <array>
#include <cmath>
#include <vector>

#include "tools/soundgen/Clips.h"

namespace mb::soundgen {

namespace {

// A small mechanical click: a noise tick, a metallic ping and a low knock.
void click(Track& track, double start, double pingHz, double amp, Noise& noise) {
    OnePole hp(3000.0);
    hit(track, start, 0.12, [&](double t) {
        const double tick = hp.highpass(noise.next()) * decayTo(t, 0.004, 0.03);
        const double ping = 0.5 * std::sin(kTwoPi * pingHz * t) * decayTo(t, 0.015, 0.12);
        const double knock = 0.6 * std::sin(kTwoPi * 240.0 * t) * decayTo(t, 0.02, 0.1);
        return amp * (tick + ping + knock);
    });
}

// A bell: a fundamental with two inharmonic partials that die away faster.
void bell(Track& track, double start, double gate, int midi, double amp) {
    const Envelope env{0.002, 0.18, 0.0, 0.1};
    note(track, start, gate, midiHz(midi), amp, env, [](double phase, double t) {
        return std::sin(kTwoPi * phase) + 0.4 * std::sin(kTwoPi * 2.76 * phase) * std::exp(-t / 0.08) +
               0.2 * std::sin(kTwoPi * 5.4 * phase) * std::exp(-t / 0.04);
    });
}

// A brassy tone whose vibrato deepens while it is held.
void brass(Track& track, double start, double gate, double release, int midi, double vibratoCents,
           double amp) {
    const std::vector<double> tone = {1.0, 0.6, 0.4, 0.25, 0.15, 0.1};
    const Envelope env{0.03, 0.2, 0.75, release};
    const double hz = midiHz(midi);
    double phase = 0.0;
    hit(track, start, env.length(gate), [&](double t) {
        const double depth = vibratoCents * std::min(1.0, t / gate);
        phase += hz * std::pow(2.0, depth * std::sin(kTwoPi * 5.0 * t) / 1200.0) / kSampleRate;
        return amp * env.at(t, gate) * additive(phase, tone);
    });
}

}  // namespace

void buttonClick(Track& track) {
    Noise noise(0x5eed0101u);
    OnePole hp(4000.0);
    hit(track, 0.0, 0.08, [&](double t) {
        // A quick downward blip with a tick on top: short enough to never blur two taps.
        const double phase = 1100.0 * t + 700.0 * 0.01 * (1.0 - std::exp(-t / 0.01));
        const double blip = std::sin(kTwoPi * phase) * decayTo(t, 0.012, 0.08);
        const double tick = 0.3 * hp.highpass(noise.next()) * decayTo(t, 0.002, 0.01);
        return blip + tick;
    });
}

void pistolShot(Track& track) {
    Noise noise(0x5eed0102u);
    OnePole crackHp(2500.0);
    OnePole bodyLp(2000.0);
    OnePole tailLp(700.0);
    hit(track, 0.0, 0.5, [&](double t) {
        const double n = noise.next();
        const double crack = crackHp.highpass(n) * decayTo(t, 0.01, 0.08);
        const double body = 2.0 * bodyLp.lowpass(n) * decayTo(t, 0.05, 0.3);
        const double phase = 55.0 * t + 130.0 * 0.02 * (1.0 - std::exp(-t / 0.02));
        const double thump = 0.8 * std::sin(kTwoPi * phase) * decayTo(t, 0.06, 0.35);
        const double tail = 2.5 * tailLp.lowpass(n) * decayTo(t, 0.15, 0.5);
        return crack + body + thump + tail;
    });
}

void reload(Track& track) {
    Noise noise(0x5eed0103u);
    // Magazine out (a double click), a scrape, magazine in, then the slide back and forward.
    click(track, 0.05, 2600.0, 0.6, noise);
    click(track, 0.08, 3100.0, 0.4, noise);
    OnePole scrape(1500.0);
    hit(track, 0.12, 0.2,
        [&](double t) { return 0.5 * scrape.lowpass(noise.next()) * std::sin(kPi * t / 0.2); });
    click(track, 0.42, 1900.0, 1.0, noise);
    click(track, 0.64, 2300.0, 0.8, noise);
    click(track, 0.76, 2800.0, 0.9, noise);
}

void carHorn(Track& track) {
    // Two buzzy tones a major third apart, like a twin-tone horn.
    const std::vector<double> tone = {1.0, 0.7, 0.5, 0.35, 0.25, 0.18, 0.12, 0.08};
    const Envelope env{0.02, 0.1, 0.85, 0.08};
    const auto wave = [&tone](double phase, double) { return additive(phase, tone); };
    note(track, 0.0, 0.7, 415.0, 0.5, env, wave);
    note(track, 0.0, 0.7, 522.0, 0.45, env, wave);
}

void doorOpen(Track& track) {
    Noise noise(0x5eed0105u);
    click(track, 0.02, 1700.0, 0.7, noise);
    // The hinge creaks: stick-slip pulses whose rate rises as the door swings.
    constexpr double creakStart = 0.12;
    constexpr double creakLength = 0.66;
    double t = creakStart;
    while (t < creakStart + creakLength - 0.03) {
        const double u = (t - creakStart) / creakLength;
        const double amp = 0.5 * std::sin(kPi * u);
        hit(track, t, 0.03, [amp](double s) {
            return amp * (std::sin(kTwoPi * 650.0 * s) * decayTo(s, 0.005, 0.03) +
                          0.5 * std::sin(kTwoPi * 1300.0 * s) * decayTo(s, 0.003, 0.02));
        });
        const double rate = 22.0 + 50.0 * u;
        t += noise.uniform(0.85, 1.15) / rate;
    }
    OnePole air(400.0);
    hit(track, 0.1, 0.75,
        [&](double s) { return 0.4 * air.lowpass(noise.next()) * std::sin(kPi * s / 0.75); });
}

void doorClose(Track& track) {
    Noise noise(0x5eed0106u);
    OnePole whooshLp(600.0);
    hit(track, 0.0, 0.14, [&](double t) {
        const double rise = std::pow(std::min(1.0, t / 0.12), 2.0);
        const double cut = t > 0.12 ? (0.14 - t) / 0.02 : 1.0;
        return 1.2 * whooshLp.lowpass(noise.next()) * rise * cut;
    });
    OnePole thudLp(300.0);
    hit(track, 0.12, 0.45, [&](double t) {
        const double low = std::sin(kTwoPi * 62.0 * t) * decayTo(t, 0.09, 0.45);
        const double wood = 0.4 * std::sin(kTwoPi * 110.0 * t) * decayTo(t, 0.05, 0.3);
        const double knock = 3.0 * thudLp.lowpass(noise.next()) * decayTo(t, 0.05, 0.3);
        return low + wood + knock;
    });
    click(track, 0.145, 1800.0, 0.6, noise);
    click(track, 0.2, 2400.0, 0.25, noise);
}

void checkpoint(Track& track) {
    // A rising fifth on a bell: E6 then B6.
    bell(track, 0.0, 0.45, 88, 0.5);
    bell(track, 0.09, 0.45, 95, 0.5);
}

void gameOver(Track& track) {
    // A falling chromatic line, the last note held and wavering, over a low E.
    constexpr std::array<int, 3> steps = {67, 66, 65};
    for (std::size_t i = 0; i < steps.size(); ++i)
        brass(track, 0.35 * static_cast<double>(i), 0.28, 0.06, steps[i], 0.0, 0.3);
    brass(track, 1.05, 0.8, 0.3, 64, 35.0, 0.3);
    note(track, 1.05, 0.8, midiHz(40), 0.25, Envelope{0.05, 0.5, 0.6, 0.3},
         [](double phase, double) { return std::sin(kTwoPi * phase); });
}

void levelComplete(Track& track) {
    // A quick C major run up to a held, bright chord with a few sparkles on top.
    constexpr std::array<int, 4> run = {72, 76, 79, 84};
    for (std::size_t i = 0; i < run.size(); ++i) bell(track, 0.1 * static_cast<double>(i), 0.2, run[i], 0.35);
    const std::vector<double> tone = {1.0, 0.5, 0.33, 0.25, 0.2, 0.15};
    for (int n : {60, 64, 67, 72})
        note(track, 0.45, 0.95, midiHz(n), 0.15, Envelope{0.03, 0.5, 0.6, 0.5},
             [&tone](double phase, double) { return additive(phase, tone); });
    Noise noise(0x5eed0108u);
    constexpr std::array<int, 4> sparkle = {84, 88, 91, 96};
    for (int i = 0; i < 6; ++i) {
        const double at = noise.uniform(0.5, 1.3);
        const auto pick = static_cast<std::size_t>(noise.uniform(0.0, 4.0)) % sparkle.size();
        bell(track, at, 0.12, sparkle[pick], 0.08);
    }
}

}  // namespace mb::soundgen
