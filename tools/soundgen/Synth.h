#pragma once
// The few building blocks the game's sounds are made of: a mono track, envelopes, a handful of
// oscillators, seeded noise and one-pole filters. Everything is plain double arithmetic with our own
// random generator, so the same source always writes the same files.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mb::soundgen {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// A mono buffer of a fixed length. A circular track is a music loop: whatever rings past the end comes
// back in at the start, so the loop point is as smooth as any other instant of the music.
class Track {
  public:
    Track(double seconds, bool circular);
    std::size_t size() const { return samples_.size(); }
    bool circular() const { return circular_; }
    // Adds `v` at sample `index`; past the end it wraps (circular) or is dropped (one-shot).
    void add(std::size_t index, double v);
    // Adds `src` scaled by `gain`, starting at sample 0.
    void mix(const Track& src, double gain);
    std::vector<double>& samples() { return samples_; }
    const std::vector<double>& samples() const { return samples_; }

  private:
    std::vector<double> samples_;
    bool circular_;
};

inline std::size_t toSamples(double seconds) {
    return static_cast<std::size_t>(seconds * kSampleRate + 0.5);
}

// Equal temperament, A4 = MIDI note 69 = 440 Hz.
double midiHz(double note);

// Attack (linear), decay towards the sustain level while the gate is held, then a release that ends at
// exactly zero with zero slope, so no note ever ends in a click.
struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.0;
    double release = 0.05;
    double at(double t, double gate) const;
    double length(double gate) const { return gate + release; }
};

// Sum of harmonics `weights[k]` * sin(2 pi (k+1) phase); phase in cycles.
double additive(double phase, const std::vector<double>& weights);

// Deterministic white noise in [-1, 1) (xorshift32).
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    double next();
    // A uniform value in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() * 0.5 + 0.5); }

  private:
    std::uint32_t state_;
};

// One-pole low-pass; high-pass is the input minus the low-passed input.
class OnePole {
  public:
    explicit OnePole(double cutoffHz);
    double lowpass(double x) { return z_ += a_ * (x - z_); }
    double highpass(double x) { return x - lowpass(x); }

  private:
    double a_;
    double z_ = 0.0;
};

// Exponential decay with time constant `tau`, faded to exactly zero over the last 20 % of `length`.
double decayTo(double t, double tau, double length);

// Plays `wave(phaseCycles, t)` at `hz` from `start` for `gate` seconds (plus the release) into `track`.
template <class Wave>
void note(Track& track, double start, double gate, double hz, double amp, const Envelope& env, Wave wave) {
    const std::size_t first = toSamples(start);
    const std::size_t count = toSamples(env.length(gate));
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        track.add(first + i, amp * env.at(t, gate) * wave(hz * t, t));
    }
}

// Plays `hit(t)` from `start` for `length` seconds: drums and other sounds shaped by hand.
template <class Hit>
void hit(Track& track, double start, double length, Hit fn) {
    const std::size_t first = toSamples(start);
    const std::size_t count = toSamples(length);
    for (std::size_t i = 0; i < count; ++i) track.add(first + i, fn(static_cast<double>(i) / kSampleRate));
}

// Circular echo: the dry signal plus `taps` repeats, each `delay` later and `feedback` times quieter.
void echo(Track& track, double delay, double feedback, int taps);

// Drums shared by both music loops.
void kick(Track& track, double start, double amp);
void snare(Track& track, double start, double amp, Noise& noise);
void hat(Track& track, double start, double amp, double tau, Noise& noise);

// Last touches before the track is written: a loop loses its DC offset (it stays seamless: a constant
// shift), a one-shot is high-passed at 20 Hz and faded over its last milliseconds so it ends in silence;
// then the peak is scaled to `peak` (of full scale).
void finish(Track& track, double peak);

}  // namespace mb::soundgen
