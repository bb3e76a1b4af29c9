// Drums and effects that are written as hits: each a one-shot with its own
// envelope, starting from silence and ending in silence.
#include "tools/synth/dsp.h"
#include "tools/synth/voices.h"

namespace Kovra::Synth {
namespace {

// Parameters are looked up by name once per hit; hits are few.
struct HitContext {
    // Held by reference, so the context must not outlive the instrument; renderHit builds one per
    // hit and drops it on return.
    const Instrument& ins;
    // Parameters are read at this one row, the hit's first, so a value that changes over the song
    // stays fixed for the length of a hit.
    double row;
    double sampleRate;

    // The lookup result is dereferenced unchecked, so a voice may ask only for names that its own
    // instrument type has.
    double operator()(std::string_view name) const { return ins.at(*paramIndex(ins.type, name), row); }
};

// Fades the last few milliseconds out, so a buffer never ends on a step.
void fadeTail(StereoBuffer& out, double sampleRate, double seconds = 0.005)
{
    // A buffer shorter than the fade is faded over its whole length. An empty one gives n = 0,
    // which skips the loop and its division.
    std::size_t n = std::min(out.size(), static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t i = 0; i < n; ++i) {
        // Counts back from the end: with n = 240 the last sample gets gain 0, the one before it
        // 1/240 and the earliest 239/240.
        double g = static_cast<double>(i) / static_cast<double>(n);
        std::size_t at = out.size() - 1 - i;
        out.left[at] = static_cast<float>(out.left[at] * g);
        out.right[at] = static_cast<float>(out.right[at] * g);
    }
}

// Returns 0 at t = 0, so a voice multiplied by it starts from exact silence instead of a step.
double attackRamp(double t, double seconds) { return t < seconds ? t / seconds : 1.0; }

StereoBuffer kick(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    const double tune = p("tune"), punch = p("punch"), pitchDecay = p("pitchdecay");
    const double decay = p("decay"), click = p("click"), drive = 1.0 + 4.0 * p("drive");
    // With a third of the decay as time constant, e^-3 or about 5 % of the body is left at t =
    // decay. The buffer runs on to 1.6 times that, where about 0.8 % is left.
    const double bodyTau = decay / 3.0;
    const double total = decay * 1.6;
    StereoBuffer out;
    out.resize(static_cast<std::size_t>(total * fs));
    OnePoleHigh clickFilter;
    clickFilter.set(1800.0, fs);
    double phase = 0.0;
    // Makes up for the level tanh takes away, so a full-scale sine still peaks at 1. With drive =
    // 1, tanh gives 0.76 and norm is 1.31.
    const double norm = 1.0 / std::tanh(drive);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        // Pitch drops from punch to tune: with 200 and 50, it is 200 Hz at the start and about 105
        // Hz after one pitchDecay.
        double freq = tune + (punch - tune) * std::exp(-t / pitchDecay);
        double amp = attackRamp(t, 0.0006) * std::exp(-t / bodyTau);
        if (t > total - 0.06) // the last part of the tail bends to zero
            amp *= (total - t) / 0.06;
        // The envelope sits inside the tanh, so the saturation eases off as the hit decays: a loud
        // start is squared off while the tail returns to a plain sine.
        double body = std::tanh(drive * std::sin(kTwoPi * phase) * amp) * norm;
        // The frequency changes with each sample, so phase is summed step by step; sin(freq * t)
        // would bend the pitch wrongly. It counts cycles and is wrapped to 0..1.
        phase += freq / fs;
        phase -= std::floor(phase);
        // The click is high-passed noise that dies within a few milliseconds, so it marks the
        // attack and leaves the low body alone.
        double snap = clickFilter.process(rng.bipolar()) * std::exp(-t / 0.0018) * attackRamp(t, 0.0003);
        double v = velocity * (body + click * 0.6 * snap);
        out.left[i] = out.right[i] = static_cast<float>(v);
    }
    fadeTail(out, fs);
    return out;
}

StereoBuffer snare(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    const double tone = p("tone"), decay = p("decay"), snappy = p("snappy"), bright = p("bright");
    StereoBuffer out;
    // At 2.5 decays the noise, the slower part, is down to e^-6.25, about 0.2 %, so little is left
    // for the final fade to cut.
    out.resize(static_cast<std::size_t>(decay * 2.5 * fs));
    Svf bandL, bandR;
    bandL.set(bright, 0.25, fs);
    bandR.set(bright, 0.25, fs);
    OnePoleHigh highL, highR;
    highL.set(900.0, fs);
    highR.set(900.0, fs);
    double phase1 = 0.0, phase2 = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        // Both body tones start 1.6 times too high and settle within a few times 12 ms; a tone of
        // 180 Hz begins at 288 Hz.
        double bend = 1.0 + 0.6 * std::exp(-t / 0.012);
        double body = std::sin(kTwoPi * phase1) * std::exp(-t / (decay * 0.28)) +
                      0.5 * std::sin(kTwoPi * phase2) * std::exp(-t / (decay * 0.18));
        phase1 += tone * bend / fs;
        phase2 += tone * 1.62 * bend / fs;
        double shared = rng.bipolar();
        // The shared part keeps the noise centred and the private part gives it width. The order
        // of the random draws matters: moving one changes the sound of every seed.
        double nl = 0.7 * shared + 0.3 * rng.bipolar();
        double nr = 0.7 * shared + 0.3 * rng.bipolar();
        double noiseEnv = std::exp(-t / (decay * 0.4));
        // The unfiltered 0.35 keeps some noise from outside the band, and the high-pass then
        // clears the lows where the body sits. Filters hold state, so each channel has its own.
        double left = highL.process(bandL.process(nl).band + 0.35 * nl) * noiseEnv;
        double right = highR.process(bandR.process(nr).band + 0.35 * nr) * noiseEnv;
        double a = attackRamp(t, 0.0008) * velocity;
        // snappy crossfades the hit: 0 leaves only the body at 0.9, 1 leaves only the noise at
        // 1.4.
        double b = (1.0 - snappy) * 0.9 * body;
        out.left[i] = static_cast<float>(a * (b + snappy * 1.4 * left));
        out.right[i] = static_cast<float>(a * (b + snappy * 1.4 * right));
    }
    fadeTail(out, fs);
    return out;
}

StereoBuffer clap(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    const double tone = p("tone"), decay = p("decay"), spread = p("spread");
    StereoBuffer out;
    out.resize(static_cast<std::size_t>((decay * 2.2 + spread * 3.0) * fs));
    Svf bandL, bandR;
    bandL.set(tone, 0.45, fs);
    bandR.set(tone, 0.45, fs);
    OnePoleHigh highL, highR;
    highL.set(500.0, fs);
    highR.set(500.0, fs);
    // Three short bursts start at 0, 1 and 2 spreads, and the long tail follows at 3. With a
    // spread of 10 ms that is 0, 10, 20 and 30 ms.
    const double lastHand = spread * 3.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        double env = 0.0;
        // The loudest burst wins instead of the sum, so overlapping hands can't push the envelope
        // above 1. Their peaks rise from 0.8 through 0.9 to 1.0.
        for (int hand = 0; hand < 3; ++hand) {
            double th = t - spread * hand;
            if (th >= 0.0)
                env = std::max(env, attackRamp(th, 0.0004) * std::exp(-th / 0.0035) * (0.8 + 0.1 * hand));
        }
        double tail = t - lastHand;
        if (tail >= 0.0)
            env = std::max(env, attackRamp(tail, 0.0004) * std::exp(-tail / (decay / 3.0)));
        double shared = rng.bipolar();
        // Less shared noise than in the snare, so the clap sounds wider.
        double nl = 0.55 * shared + 0.45 * rng.bipolar();
        double nr = 0.55 * shared + 0.45 * rng.bipolar();
        double left = highL.process(bandL.process(nl).band * 1.6 + 0.15 * nl);
        double right = highR.process(bandR.process(nr).band * 1.6 + 0.15 * nr);
        out.left[i] = static_cast<float>(left * env * velocity);
        out.right[i] = static_cast<float>(right * env * velocity);
    }
    fadeTail(out, fs);
    return out;
}

StereoBuffer hat(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    const double decay = p("decay"), tone = p("tone"), metal = p("metal");
    // Six squares at inharmonic ratios: the metallic shimmer of an analogue hat.
    static constexpr double kRatios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
    const double base = 410.0;
    // Random start phases make the blend of the squares differ from seed to seed.
    double phases[6];
    for (double& ph : phases)
        ph = rng.uniform();
    StereoBuffer out;
    out.resize(static_cast<std::size_t>((decay + 0.006) * fs));
    Svf band, high;
    band.set(tone * 1.35, 0.35, fs);
    high.set(tone * 0.8, 0.29, fs);
    // e^-6.9 is about 0.001, so the hat is 60 dB down at t = decay. The 6 ms added to the buffer
    // hold the 4 ms closing fade, which thus touches only that faint rest.
    const double tau = decay / 6.9;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        double metallic = 0.0;
        for (int k = 0; k < 6; ++k) {
            double dt = base * kRatios[k] / fs;
            metallic += pulseAt(phases[k], dt, 0.5);
            phases[k] += dt;
            phases[k] -= std::floor(phases[k]);
        }
        // Dividing by six keeps the sum of the squares at the level of one, so metal can crossfade
        // between it and the noise.
        double source = metal * metallic / 6.0 + (1.0 - metal) * rng.bipolar();
        double shaped = band.process(source).band * 0.8 + source * 0.4;
        double v = high.process(shaped).high;
        v *= attackRamp(t, 0.0003) * std::exp(-t / tau) * velocity * 1.6;
        out.left[i] = out.right[i] = static_cast<float>(v);
    }
    fadeTail(out, fs, 0.004);
    return out;
}

StereoBuffer riser(const HitContext& p, const Note& note, double velocity, const Score& score, Rng& rng)
{
    const double fs = p.sampleRate;
    const double from = p("from"), to = p("to"), reso = p("reso"), base = p("note"), sweep = p("sweep");
    const double tonal = p("tonal"), noise = p("noise"), curve = p("curve");
    // Note length is in rows: 64 rows at 8 rows per second make an 8 s riser, plus the short
    // release.
    const double length = note.length / score.rowsPerSecond();
    const double release = 0.04;
    StereoBuffer out;
    out.resize(static_cast<std::size_t>((length + release) * fs));
    Svf filterL, filterR, toneL, toneR;
    static constexpr double kDetune[3] = {-0.12, 0.0, 0.13};
    double phases[3];
    for (double& ph : phases)
        ph = rng.uniform();
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        // Progress through the note, held at 1 during the release so that pitch and cutoff stay at
        // their end values.
        double x = std::min(t / length, 1.0);
        // Coefficients are refreshed every 16 samples to save work. The first pass, i = 0, sets
        // them before a sample goes through.
        if (i % 16 == 0) {
            // The sweep is even in octaves but bent to start slowly. From 200 to 12800 Hz, halfway
            // through it stands near 1080 Hz, not at the middle value of 1600.
            double cutoff = from * std::pow(to / from, std::pow(x, 1.3));
            filterL.set(cutoff, reso, fs);
            filterR.set(cutoff * 1.07, reso, fs);
            toneL.set(cutoff * 1.5, 0.2, fs);
            toneR.set(cutoff * 1.5, 0.2, fs);
        }
        double amp = std::pow(x, curve) * attackRamp(t, 0.01);
        if (t > length)
            amp *= std::exp(-(t - length) / (release / 6.9));
        double saw[2] = {0.0, 0.0};
        for (int k = 0; k < 3; ++k) {
            // The square of x saves most of the climb for the end: with a sweep of 12 semitones,
            // only 3 are covered at the halfway point.
            double dt = midiToHz(base + sweep * x * x + kDetune[k]) / fs;
            double v = sawAt(phases[k], dt);
            phases[k] += dt;
            phases[k] -= std::floor(phases[k]);
            // The left channel hears less of the highest saw and the right less of the lowest,
            // which spreads the chord while the middle saw stays centred.
            saw[0] += v * (k == 2 ? 0.4 : 1.0);
            saw[1] += v * (k == 0 ? 0.4 : 1.0);
        }
        double left = noise * filterL.process(rng.bipolar()).low + tonal * 0.45 * toneL.process(saw[0]).low;
        double right = noise * filterR.process(rng.bipolar()).low + tonal * 0.45 * toneR.process(saw[1]).low;
        out.left[i] = static_cast<float>(left * amp * velocity);
        out.right[i] = static_cast<float>(right * amp * velocity);
    }
    fadeTail(out, fs);
    return out;
}

StereoBuffer impact(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    const double tune = p("tune"), boom = p("boom"), noise = p("noise"), decay = p("decay"), bright = p("bright");
    StereoBuffer out;
    out.resize(static_cast<std::size_t>(decay * 1.15 * fs));
    Svf lowL, lowR;
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        if (i % 16 == 0) {
            // The noise starts bright and darkens towards 150 Hz. The right filter sits 7 % lower,
            // so the sides differ in colour too.
            double cutoff = 150.0 + bright * std::exp(-t / (decay * 0.22));
            lowL.set(cutoff, 0.2, fs);
            lowR.set(cutoff * 0.93, 0.2, fs);
        }
        // The boom falls from 2.8 times tune: 112 Hz down to 40 Hz for a tune of 40.
        double freq = tune * (1.0 + 1.8 * std::exp(-t / 0.07));
        // Unlike in the kick, the envelope comes after the tanh, so the boom keeps its saturated
        // colour while it fades.
        double b = std::tanh(1.6 * std::sin(kTwoPi * phase)) * std::exp(-t / (decay / 6.9)) * attackRamp(t, 0.001);
        phase += freq / fs;
        phase -= std::floor(phase);
        double noiseEnv = std::exp(-t / (decay / 5.5)) * attackRamp(t, 0.002);
        double left = lowL.process(rng.bipolar()).low * noiseEnv;
        double right = lowR.process(rng.bipolar()).low * noiseEnv;
        out.left[i] = static_cast<float>(velocity * (boom * 0.9 * b + noise * left));
        out.right[i] = static_cast<float>(velocity * (boom * 0.9 * b + noise * right));
    }
    fadeTail(out, fs, 0.02);
    return out;
}

StereoBuffer glitch(const HitContext& p, double velocity, Rng& rng)
{
    const double fs = p.sampleRate;
    // A random pitch from a minor pentatonic around the base note, so the
    // blips sit in the key however they fall.
    static constexpr int kScale[5] = {0, 3, 5, 7, 10};
    static constexpr double kRatios[6] = {0.5, 1.0, 1.5, 2.0, 3.0, 3.5};
    const double spread = p("spread");
    int offset = static_cast<int>(std::floor((rng.uniform() - 0.5) * spread));
    // floor, not integer division, so that negative offsets go down an octave: -5 gives -1 where
    // -5 / 12 would give 0. Only the octave of the offset is used; the scale degree is drawn
    // separately.
    int octave = static_cast<int>(std::floor(offset / 12.0));
    int degree = kScale[static_cast<int>(rng.uniform() * 5.0) % 5];
    const double pitch = p("note") + octave * 12 + degree;
    const double ratio = kRatios[static_cast<int>(rng.uniform() * 6.0) % 6];
    const double index = p("fm") * (0.4 + rng.uniform());
    const double decay = p("decay") * (0.5 + rng.uniform());
    const double crush = p("crush");
    // How many samples each value is held. It is at least 1, so the modulo below can't divide by
    // zero; crush = 0 gives 1, which holds nothing.
    const int hold = 1 + static_cast<int>(crush * rng.uniform() * 10.0);
    // Steps per unit of level: crush = 0 gives 2^12 = 4096, crush = 1 gives 2^3 = 8.
    const double levels = std::pow(2.0, 3.0 + (1.0 - crush) * 9.0);
    const auto pan = panGains(rng.bipolar() * 0.75);

    StereoBuffer out;
    out.resize(static_cast<std::size_t>((decay + 0.01) * fs));
    const double f = midiToHz(pitch);
    double carrier = 0.0, modulator = 0.0, held = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / fs;
        double env = attackRamp(t, 0.0005) * std::exp(-t / (decay / 6.9));
        // The envelope scales the modulation as well as the level, so a blip starts rich and ends
        // close to a sine.
        double v = std::sin(kTwoPi * carrier + index * env * std::sin(kTwoPi * modulator));
        carrier += f / fs;
        modulator += f * ratio / fs;
        carrier -= std::floor(carrier);
        modulator -= std::floor(modulator);
        if (i % static_cast<std::size_t>(hold) == 0)
            held = std::round(v * levels) / levels;
        // The envelope is applied after the crushing, so even a coarse blip fades smoothly.
        double s = held * env * velocity * 0.8;
        out.left[i] = static_cast<float>(s * pan.left);
        out.right[i] = static_cast<float>(s * pan.right);
    }
    fadeTail(out, fs, 0.006);
    return out;
}

} // namespace

StereoBuffer renderHit(const Instrument& instrument, const Note& note, const Score& score, std::uint64_t seed)
{
    HitContext p{instrument, static_cast<double>(note.row), score.sampleRate};
    // A fresh generator per hit makes the result depend only on the arguments, whatever was
    // rendered before.
    Rng rng(seed);
    switch (instrument.type) {
    case InstrumentType::Kick: return kick(p, note.velocity, rng);
    case InstrumentType::Snare: return snare(p, note.velocity, rng);
    case InstrumentType::Clap: return clap(p, note.velocity, rng);
    case InstrumentType::Hat: return hat(p, note.velocity, rng);
    case InstrumentType::Riser: return riser(p, note, note.velocity, score, rng);
    case InstrumentType::Impact: return impact(p, note.velocity, rng);
    case InstrumentType::Glitch: return glitch(p, note.velocity, rng);
    case InstrumentType::Synth: break;
    }
    // A synth has no single hit, so it yields an empty buffer here; its notes go through
    // renderSynth.
    return {};
}

} // namespace Kovra::Synth
