// The one melodic instrument type: detuned oscillators (saw, pulse, triangle,
// sine, noise or two-operator FM) through a state-variable filter with its own
// envelope. Pads, bass, plucks, arpeggios and leads are all this voice with
// different settings.
#include "tools/synth/dsp.h"
#include "tools/synth/voices.h"

#include <array>

namespace Kovra::Synth {
namespace {

// The constructor casts the parameter's number straight to this type, so the order is part of the
// score's meaning. The same goes for FilterMode.
enum class Wave { Saw, Square, Triangle, Sine, Noise, Fm };
enum class FilterMode { Low, Band, High };

constexpr std::size_t kControlPeriod = 16; // samples between filter and pitch updates
// Sizes the per-oscillator arrays. The clamp on oscCount and the kSpread table must keep to the
// same limit.
constexpr std::size_t kMaxVoices = 9;

// One voice, playing a single note or a mono run. Call noteOn, render while the note is held, then
// noteOff, and go on rendering until finished. A further noteOn may come at any point and keeps
// the phases and filter state.
class SynthVoice {
public:
    // Settings are read once, at the starting row. Only cutoff, reso and index are read again
    // while the voice plays.
    SynthVoice(const Instrument& instrument, const Score& song, std::uint64_t seed, double row)
        : ins(instrument), score(song), fs(score.sampleRate), rng(seed),
          amp(p("attack", row), p("decay", row), p("sustain", row), p("release", row), fs)
    {
        wave = static_cast<Wave>(static_cast<int>(p("wave", row)));
        filterMode = static_cast<FilterMode>(static_cast<int>(p("filter", row)));
        fourPole = p("slope", row) > 0.5;
        oscCount = static_cast<std::size_t>(std::clamp(std::lround(p("voices", row)), 1L, 9L));
        subLevel = p("sub", row);
        subOctaves = std::round(p("suboctave", row));
        noiseLevel = p("noise", row);
        pulseWidth = p("pw", row);
        pwmDepth = p("pwm", row);
        pwmRate = p("pwmrate", row);
        fenv = p("fenv", row);
        lowCut = p("lowcut", row);
        if (lowCut > 0.0)
            for (auto& hp : highPass)
                hp.set(lowCut, 0.29, fs); // Butterworth
        // Per-sample factor that reaches 0.001 after fdecay seconds: for 0.5 s at 48000 Hz, its
        // 24000th power is 0.001.
        fenvCoef = std::exp(std::log(0.001) / (p("fdecay", row) * fs));
        keytrack = p("keytrack", row);
        drive = p("drive", row);
        glide = p("glide", row);
        vibrato = p("vibrato", row);
        vibratoRate = p("vibrate", row);
        vibratoDelay = p("vibdelay", row);
        ratio = p("ratio", row);
        indexCoef = std::exp(std::log(0.001) / (p("idecay", row) * fs));
        transpose = p("transpose", row);
        cutoffParam = *paramIndex(ins.type, "cutoff");
        resoParam = *paramIndex(ins.type, "reso");
        indexParam = *paramIndex(ins.type, "index");

        // Uneven offsets keep the beating of a detuned stack from sounding periodic.
        static constexpr std::array<double, kMaxVoices> kSpread = {0.0,  -0.23, 0.21, -0.41, 0.44,
                                                                   -0.5, 0.5,  -0.1, 0.12};
        double detune = p("detune", row), stereo = p("spread", row);
        // Scales the offsets so that the outermost oscillator in use lands at the full width,
        // whatever their number. Three oscillators get 0, -1 and about 0.91.
        double widest = 0.0;
        for (std::size_t k = 0; k < oscCount; ++k)
            widest = std::max(widest, std::abs(kSpread[k]));
        // Detuned oscillators add up in power, not amplitude, so the square root keeps loudness
        // about even: four play at 0.5 each.
        double norm = 1.0 / std::sqrt(static_cast<double>(oscCount));
        for (std::size_t k = 0; k < oscCount; ++k) {
            double position = widest > 0.0 ? kSpread[k] / widest : 0.0; // -1 .. 1
            offsets[k] = 0.5 * detune * position;
            auto gains = panGains(stereo * position);
            panLeft[k] = gains.left * norm;
            panRight[k] = gains.right * norm;
            // A single oscillator starts at a fixed phase so every note attacks alike.
            phases[k].value = oscCount > 1 ? rng.uniform() : 0.0;
            modPhases[k].value = 0.0;
        }
    }

    void noteOn(double pitch, double velocity)
    {
        target = pitch + transpose;
        // A glide needs a pitch to come from. On the first note the voice jumps to the target, or
        // it would slide in from the default of 60.
        if (!sounding || glide <= 0.0)
            current = target;
        sounding = true;
        targetVelocity = velocity;
        // A silent voice takes the new velocity at once. One still ringing eases towards it in
        // render, which avoids a click. This must be asked before trigger restarts the envelope.
        if (amp.finished())
            smoothVelocity = velocity;
        fenvLevel = 1.0;
        indexLevel = 1.0;
        sinceOn = 0.0;
        amp.trigger();
        // Forces a control update on the next sample, so the new pitch and the reset envelopes
        // apply from the note's first sample.
        controlCountdown = 0;
    }

    void noteOff() { amp.release(); }
    bool finished() const { return amp.finished(); }

    // Adds `count` samples into out from `at`; `firstSample` is where `at` lies in the song.
    void render(StereoBuffer& out, std::size_t at, std::size_t count, long long firstSample)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // The countdown carries over between calls, so cutting a note into chunks doesn't move
            // the updates.
            if (controlCountdown == 0) {
                control(static_cast<double>(firstSample + static_cast<long long>(i)));
                controlCountdown = kControlPeriod;
            }
            --controlCountdown;
            auto [left, right] = sample();
            double a = amp.next();
            // Closes 0.4 % of the gap per sample, a time constant of about 250 samples.
            smoothVelocity += (targetVelocity - smoothVelocity) * 0.004;
            double g = a * smoothVelocity;
            out.left[at + i] += static_cast<float>(left * g);
            out.right[at + i] += static_cast<float>(right * g);
        }
    }

private:
    double p(std::string_view name, double row) const { return ins.at(*paramIndex(ins.type, name), row); }

    void control(double songSample)
    {
        // A fractional row in the song, so automation moves on under a held note.
        const double row = songSample / score.samplesPerRow();
        const double blockSeconds = static_cast<double>(kControlPeriod) / fs;
        // A third of the glide as time constant covers 95 % of the interval by the end of the
        // glide time.
        if (glide > 0.0)
            current += (target - current) * (1.0 - std::exp(-blockSeconds / (glide / 3.0)));
        double vib = 0.0;
        if (vibrato > 0.0) {
            // Vibrato waits for its delay, then grows over 0.4 s: with a delay of 0.2 s it is at
            // half depth after 0.4 s.
            double fadeIn = std::clamp((sinceOn - vibratoDelay) / 0.4, 0.0, 1.0);
            vib = vibrato * fadeIn * std::sin(kTwoPi * vibratoRate * sinceOn);
        }
        double pitch = current + vib;
        for (std::size_t k = 0; k < oscCount; ++k)
            steps[k] = midiToHz(pitch + offsets[k]) / fs;
        subStep = midiToHz(pitch - 12.0 * subOctaves) / fs;
        // Runs on song time, not note time, so the width doesn't restart with each note and
        // overlapping notes move together.
        width = pulseWidth + pwmDepth * std::sin(kTwoPi * pwmRate * songSample / fs);
        // At 0 or 1 the pulse would stop switching and become a constant level.
        width = std::clamp(width, 0.03, 0.97);
        index = ins.at(indexParam, row) * indexLevel;

        // The exponent is in octaves and key tracking is neutral at pitch 60. With cutoff 500,
        // fenv 2, keytrack 0.5 and pitch 72, it opens at 500 * 2^2.5, about 2830 Hz, and settles
        // near 707.
        double cutoff = ins.at(cutoffParam, row) * std::exp2(fenv * fenvLevel + keytrack * (pitch - 60.0) / 12.0);
        double reso = ins.at(resoParam, row);
        for (int ch = 0; ch < 2; ++ch) {
            first[ch].set(cutoff, reso, fs);
            // The second stage gets less resonance, so two equal peaks don't multiply in four-pole
            // mode.
            second[ch].set(cutoff, reso * 0.4, fs);
        }
        // One step stands for 16 samples, hence the power. It is taken after use, so the first
        // block hears the envelopes at their full 1.0.
        double decayBlock = std::pow(fenvCoef, static_cast<double>(kControlPeriod));
        fenvLevel *= decayBlock;
        indexLevel *= std::pow(indexCoef, static_cast<double>(kControlPeriod));
        sinceOn += blockSeconds;
    }

    std::pair<double, double> sample()
    {
        double left = 0.0, right = 0.0;
        for (std::size_t k = 0; k < oscCount; ++k) {
            double t = phases[k].value, dt = steps[k];
            double v = 0.0;
            switch (wave) {
            case Wave::Saw: v = sawAt(t, dt); break;
            case Wave::Square: v = pulseAt(t, dt, width); break;
            case Wave::Triangle: v = triangleAt(t); break;
            case Wave::Sine: v = std::sin(kTwoPi * t); break;
            case Wave::Noise: v = rng.bipolar(); break;
            case Wave::Fm:
                v = std::sin(kTwoPi * t + index * std::sin(kTwoPi * modPhases[k].value));
                // The modulator has its own phase, running at ratio times the oscillator's
                // frequency.
                modPhases[k].advance(dt * ratio);
                break;
            }
            phases[k].advance(dt);
            left += v * panLeft[k];
            right += v * panRight[k];
        }
        // The sub is centred and left out of the oscillators' scaling, so its level doesn't depend
        // on their number.
        if (subLevel > 0.0) {
            double s = subLevel * std::sin(kTwoPi * subPhase.value);
            subPhase.advance(subStep);
            left += s;
            right += s;
        }
        if (noiseLevel > 0.0) {
            left += noiseLevel * rng.bipolar();
            right += noiseLevel * rng.bipolar();
        }
        // Drive comes after the filter, so resonance saturates too, but before the amp envelope in
        // render, so a fading note keeps its colour.
        return {shape(filter(0, left)), shape(filter(1, right))};
    }

    double filter(int ch, double x)
    {
        auto pick = [this](const Svf::Out& o) {
            switch (filterMode) {
            case FilterMode::Low: return o.low;
            case FilterMode::Band: return o.band;
            case FilterMode::High: return o.high;
            }
            return o.low;
        };
        double y = pick(first[ch].process(x));
        if (fourPole)
            y = pick(second[ch].process(y));
        // highPass is set up only when lowCut is above 0, so the same test must guard its use.
        return lowCut > 0.0 ? highPass[ch].process(y).high : y;
    }

    double shape(double x) const
    {
        // Zero drive needs its own way out: the formula below would give k = 1 and still bend the
        // wave.
        if (drive <= 0.0)
            return x;
        double k = 1.0 + 6.0 * drive;
        // Dividing by tanh(k) maps an input of 1 to 1 while quiet parts rise: with drive 0.5, k is
        // 4 and 0.1 becomes about 0.38.
        return std::tanh(k * x) / std::tanh(k);
    }

    // Members are built in this order, and amp's initialiser reads ins and fs, so those must stay
    // above it.
    const Instrument& ins;
    const Score& score;
    double fs;
    Rng rng;
    Envelope amp;

    Wave wave = Wave::Saw;
    FilterMode filterMode = FilterMode::Low;
    bool fourPole = false;
    std::size_t oscCount = 1;
    double subLevel = 0, subOctaves = 1, noiseLevel = 0, pulseWidth = 0.5, pwmDepth = 0, pwmRate = 0;
    double lowCut = 0, fenv = 0, fenvCoef = 0, keytrack = 0, drive = 0, glide = 0;
    double vibrato = 0, vibratoRate = 0, vibratoDelay = 0, ratio = 1, indexCoef = 0, transpose = 0;
    std::size_t cutoffParam = 0, resoParam = 0, indexParam = 0;

    std::array<double, kMaxVoices> offsets{}, panLeft{}, panRight{}, steps{};
    std::array<Phase, kMaxVoices> phases{}, modPhases{};
    Phase subPhase;
    double subStep = 0;
    Svf first[2], second[2], highPass[2];

    bool sounding = false;
    double target = 60, current = 60, targetVelocity = 1, smoothVelocity = 1;
    double fenvLevel = 1, indexLevel = 1, sinceOn = 0, width = 0.5, index = 0;
    std::size_t controlCountdown = 0;
};

// Renders into `out` until `end`, growing it as needed.
void renderUntil(SynthVoice& voice, StereoBuffer& out, std::size_t& at, std::size_t end, long long origin)
{
    if (out.size() < end)
        out.resize(end);
    // The count is unsigned, so end must not lie before at.
    voice.render(out, at, end - at, origin + static_cast<long long>(at));
    at = end;
}

// Lets the voice ring out after its release, up to `limit`.
void renderRelease(SynthVoice& voice, StereoBuffer& out, std::size_t& at, std::size_t limit, long long origin)
{
    // The voice is asked whether it has finished only between chunks, so up to a chunk of silence
    // may follow the sound.
    constexpr std::size_t kChunk = 1024;
    while (!voice.finished() && at < limit)
        renderUntil(voice, out, at, std::min(at + kChunk, limit), origin);
}

} // namespace

void renderSynth(const Instrument& instrument, const Score& score, std::uint64_t seed, const EmitSound& emit)
{
    const auto& notes = instrument.notes;
    const double gate = instrument.value(Mix::gate);
    const bool mono = instrument.value(*paramIndex(instrument.type, "mono")) > 0.5;
    const std::size_t longest = static_cast<std::size_t>(60.0 * score.sampleRate); // release ceiling
    auto gateEnd = [&](const Note& note) {
        // The gate shortens notes, but not below one row: 4 rows at 0.5 give 2, while 1 row stays
        // 1.
        double rows = std::max(1.0, note.length * gate);
        return score.sampleOfRow(note.row + rows);
    };

    std::size_t i = 0;
    while (i < notes.size()) {
        const long long origin = score.sampleOfRow(notes[i].row);
        // The seed is mixed with the index of the first note, so buffers differ in noise and
        // phases. Later notes of a mono run keep the settings read at this row.
        SynthVoice voice(instrument, score, mixSeed(seed, i), notes[i].row);
        StereoBuffer sound;
        std::size_t at = 0;
        for (;;) {
            const Note& note = notes[i];
            voice.noteOn(note.pitch, note.velocity);
            std::size_t release = static_cast<std::size_t>(gateEnd(note) - origin);
            bool hasNext = mono && i + 1 < notes.size();
            // Mono notes must be in row order, as an earlier next note would wrap this unsigned
            // offset. The last note, and each polyphonic one, may ring up to 60 s after its
            // release.
            std::size_t next = hasNext ? static_cast<std::size_t>(score.sampleOfRow(notes[i + 1].row) - origin)
                                       : longest + release;
            renderUntil(voice, sound, at, std::max(at, std::min(release, next)), origin);
            // Touching counts as legato: with a gate of 1, a 4-row note at row 0 and the next at
            // row 4 share one envelope hold. With a gate of 0.5 the first is released at row 2 and
            // rings until row 4.
            if (hasNext && next <= release) { // legato: the next note takes over while this one is held
                ++i;
                continue;
            }
            voice.noteOff();
            renderRelease(voice, sound, at, next, origin);
            // Still ringing means the release stopped exactly at next, so the same voice carries
            // on without a gap. If it fell silent earlier, the run ends and the next note gets a
            // new voice.
            if (hasNext && !voice.finished()) { // the next note starts while this one still rings
                ++i;
                continue;
            }
            sound.resize(at);
            // The buffer lives only for this pass, so a receiver that wants to keep it must copy
            // it.
            emit(sound, origin);
            ++i;
            break;
        }
    }
}

} // namespace Kovra::Synth
