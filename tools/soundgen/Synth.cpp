/*
 * Computes the samples themselves: generators yield one value per instant, and Track::add sums
 * them into a buffer that starts silent, so overlapping sounds mix by plain addition. Envelope,
 * decayTo and additive depend only on their arguments, while Noise and OnePole carry state from
 * one sample to the next and must be run in time order. finish comes last, because its scale
 * factor is taken from the loudest sample of the complete mix.
 */
#include "tools/soundgen/Synth.h"

#include <algorithm>
#include <cmath>

namespace mb::soundgen {

Track::Track(double seconds, bool circular) : samples_(toSamples(seconds), 0.0), circular_(circular) {}

void Track::add(std::size_t index, double v) {
    if (index >= samples_.size()) {
        // The empty check also protects the modulo below from a zero divisor. On a circular track
        // of 1000 samples, index 1010 lands on 10.
        if (!circular_ || samples_.empty()) return;
        index %= samples_.size();
    }
    samples_[index] += v;
}

void Track::mix(const Track& src, double gain) {
    const std::size_t n = std::min(size(), src.size());
    for (std::size_t i = 0; i < n; ++i) samples_[i] += gain * src.samples_[i];
}

double midiHz(double note) {
    // Fractional notes are valid, which is how detuning works: 69.12 is 12 cents above A4.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

double Envelope::at(double t, double gate) const {
    const auto held = [this](double u) {
        // With a zero attack this test fails for every u from 0 up, so the division is never
        // reached.
        if (u < attack) return u / attack;
        if (decay <= 0.0) return sustain;
        return sustain + (1.0 - sustain) * std::exp(-(u - attack) / decay);
    };
    if (t < 0.0) return 0.0;
    if (t < gate) return held(t);
    const double r = release > 0.0 ? (t - gate) / release : 1.0;
    if (r >= 1.0) return 0.0;
    // The release starts from the level reached at the gate, even if that is still in the attack,
    // so the level does not jump. Halfway through, a quarter of it is left.
    return held(gate) * (1.0 - r) * (1.0 - r);
}

double additive(double phase, const std::vector<double>& weights) {
    double sum = 0.0;
    for (std::size_t k = 0; k < weights.size(); ++k)
        sum += weights[k] * std::sin(kTwoPi * static_cast<double>(k + 1) * phase);
    return sum;
}

double Noise::next() {
    // Zero would map to itself for ever, which is why the constructor replaces a zero seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

// The fraction of the remaining distance the filter state covers per sample: about 0.63 for a 7000
// Hz cutoff.
OnePole::OnePole(double cutoffHz) : a_(1.0 - std::exp(-kTwoPi * cutoffHz / kSampleRate)) {}

double decayTo(double t, double tau, double length) {
    if (t < 0.0 || t >= length) return 0.0;
    // Half a millisecond of attack keeps even a noise burst from starting on a step.
    const double attack = std::min(1.0, t / 0.0005);
    const double fadeStart = 0.8 * length;
    // For a length of 0.4 the fade begins at 0.32, and at 0.36 it has fallen to 0.25.
    const double fade = t > fadeStart ? std::pow((length - t) / (length - fadeStart), 2.0) : 1.0;
    return attack * std::exp(-t / tau) * fade;
}

void echo(Track& track, double delay, double feedback, int taps) {
    // Repeats are read from a copy, so added echoes are not echoed again. Feedback 0.35 gives
    // gains of 0.35, 0.1225 and about 0.043.
    const std::vector<double> dry = track.samples();
    const std::size_t step = toSamples(delay);
    double gain = 1.0;
    for (int k = 1; k <= taps; ++k) {
        gain *= feedback;
        const std::size_t offset = step * static_cast<std::size_t>(k);
        for (std::size_t i = 0; i < dry.size(); ++i) track.add(i + offset, gain * dry[i]);
    }
}

void kick(Track& track, double start, double amp) {
    hit(track, start, 0.4, [amp](double t) {
        // Pitch falls from 145 Hz to 45 Hz; the phase is the integral of that sweep.
        const double phase = 45.0 * t + 100.0 * 0.03 * (1.0 - std::exp(-t / 0.03));
        return amp * std::sin(kTwoPi * phase) * decayTo(t, 0.22, 0.4);
    });
}

void snare(Track& track, double start, double amp, Noise& noise) {
    OnePole low(1200.0);
    OnePole high(7000.0);
    hit(track, start, 0.25, [&](double t) {
        // The two filters in series leave the band between roughly 1200 and 7000 Hz.
        const double rattle = high.lowpass(low.highpass(noise.next())) * decayTo(t, 0.07, 0.25);
        const double body = 0.5 * std::sin(kTwoPi * 185.0 * t) * decayTo(t, 0.05, 0.2);
        return amp * (1.6 * rattle + body);
    });
}

void hat(Track& track, double start, double amp, double tau, Noise& noise) {
    OnePole first(7000.0);
    OnePole second(7000.0);
    hit(track, start, 5.0 * tau, [&](double t) {
        return amp * second.highpass(first.highpass(noise.next())) * decayTo(t, tau, 5.0 * tau);
    });
}

void finish(Track& track, double peak) {
    auto& s = track.samples();
    if (s.empty()) return;
    // A filter starting from rest would treat the two sides of the loop point differently;
    // subtracting one constant keeps them matched.
    if (track.circular()) {
        double mean = 0.0;
        for (double v : s) mean += v;
        mean /= static_cast<double>(s.size());
        for (double& v : s) v -= mean;
    } else {
        OnePole dcBlock(20.0);
        for (double& v : s) v = dcBlock.highpass(v);
        const std::size_t fadeIn = std::min(s.size(), toSamples(0.001));
        for (std::size_t i = 0; i < fadeIn; ++i) s[i] *= static_cast<double>(i) / static_cast<double>(fadeIn);
        const std::size_t fadeOut = std::min(s.size(), toSamples(0.005));
        // Counts back from the end, so the last sample is multiplied by zero.
        for (std::size_t i = 0; i < fadeOut; ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(fadeOut);
            s[s.size() - 1 - i] *= x * x;
        }
    }
    double top = 0.0;
    for (double v : s) top = std::max(top, std::abs(v));
    // A silent track stays silent instead of being divided by zero.
    if (top > 0.0)
        for (double& v : s) v *= peak / top;
}

}  // namespace mb::soundgen
