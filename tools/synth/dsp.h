// Small sound-making building blocks: noise, band-limited oscillators, filters
// and envelopes. Everything is plain double arithmetic with no hidden state, so a
// render is the same on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Kovra::Synth {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }
inline double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Mixes several numbers into one seed, so each note gets its own noise whatever
// order the notes are rendered in.
inline std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t z = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// splitmix64: tiny, fast, and the same sequence for the same seed everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double bipolar() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state;
};

// Polynomial correction of a step at the phase wrap; keeps saws and pulses
// from folding their harmonics back as audible aliasing.
inline double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Phase {
    double value = 0.0;
    void advance(double dt)
    {
        value += dt;
        value -= std::floor(value);
    }
};

inline double sawAt(double t, double dt) { return 2.0 * t - 1.0 - polyBlep(t, dt); }

inline double pulseAt(double t, double dt, double width)
{
    double v = t < width ? 1.0 : -1.0;
    double shifted = t + 1.0 - width;
    shifted -= std::floor(shifted);
    return v + polyBlep(t, dt) - polyBlep(shifted, dt);
}

inline double triangleAt(double t) { return 1.0 - 4.0 * std::abs(t - 0.5); }

// Topology-preserving state-variable filter: stays stable and quiet while its
// cutoff is swept every few samples.
class Svf {
public:
    struct Out {
        double low, band, high;
    };

    void set(double cutoffHz, double resonance, double sampleRate)
    {
        double fc = std::clamp(cutoffHz, 8.0, sampleRate * 0.47);
        double g = std::tan(kPi * fc / sampleRate);
        k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.985);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Out process(double v0)
    {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return {v2, v1, v0 - k * v1 - v2};
    }

private:
    double k = 2.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1 = 0.0, ic2 = 0.0;
};

class OnePoleLow {
public:
    void set(double cutoffHz, double sampleRate) { a = 1.0 - std::exp(-kTwoPi * cutoffHz / sampleRate); }
    double process(double x) { return z += a * (x - z); }

private:
    double a = 1.0, z = 0.0;
};

class OnePoleHigh {
public:
    void set(double cutoffHz, double sampleRate) { low.set(cutoffHz, sampleRate); }
    double process(double x) { return x - low.process(x); }

private:
    OnePoleLow low;
};

// Attack, decay, sustain, release. The attack ramps from wherever the level is,
// so a retrigger never jumps; decay and release are exponential and reach
// -60 dB in their stated times. The voice is over once `finished()`.
class Envelope {
public:
    Envelope(double attack, double decay, double sustain, double release, double sampleRate)
        : attackStep(1.0 / std::max(attack * sampleRate, 32.0)),
          decayCoef(coefficient(decay, sampleRate)),
          releaseCoef(coefficient(release, sampleRate)),
          sustainLevel(std::clamp(sustain, 0.0, 1.0)),
          fadeStep(1.0 / 64.0)
    {
    }

    void trigger() { stage = Stage::Attack; }
    void release()
    {
        if (stage != Stage::Idle && stage != Stage::Fade)
            stage = Stage::Release;
    }
    bool finished() const { return stage == Stage::Idle; }
    double level() const { return value; }

    double next()
    {
        switch (stage) {
        case Stage::Attack:
            value += attackStep;
            if (value >= 1.0) {
                value = 1.0;
                stage = Stage::Decay;
            }
            break;
        case Stage::Decay:
            value = sustainLevel + (value - sustainLevel) * decayCoef;
            if (sustainLevel <= 0.0 && value < 1e-4)
                stage = Stage::Fade;
            break;
        case Stage::Release:
            value *= releaseCoef;
            if (value < 1e-4)
                stage = Stage::Fade;
            break;
        case Stage::Fade: // the last -80 dB go in a short straight line, so nothing is cut off
            value -= fadeStep * 1e-4;
            if (value <= 0.0) {
                value = 0.0;
                stage = Stage::Idle;
            }
            break;
        case Stage::Idle:
            break;
        }
        return value;
    }

private:
    enum class Stage { Idle, Attack, Decay, Release, Fade };
    static double coefficient(double seconds, double sampleRate)
    {
        return std::exp(std::log(0.001) / std::max(seconds * sampleRate, 1.0));
    }

    double attackStep, decayCoef, releaseCoef, sustainLevel, fadeStep;
    double value = 0.0;
    Stage stage = Stage::Idle;
};

// Equal-power panning that leaves a centred signal at unity in both channels.
struct PanGains {
    double left, right;
};
inline PanGains panGains(double pan)
{
    double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi * 0.25;
    return {std::cos(angle) * std::numbers::sqrt2, std::sin(angle) * std::numbers::sqrt2};
}

} // namespace Kovra::Synth
