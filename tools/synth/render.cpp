/*
 * Renders a score by summing its instruments into three song-length buses and then running the
 * effects over complete buffers. The sidechain envelope comes first, because each instrument's
 * gain and later the echo and reverb returns read it. Every sound then passes through its
 * instrument's mixing table into the dry bus and the two sends. The echoes are made before the
 * reverb, since part of them feeds it. The glitch edits, the high-pass and the master stage follow
 * in that order on the summed mix.
 */
#include "tools/synth/render.h"

#include "tools/synth/dsp.h"
#include "tools/synth/voices.h"

#include <algorithm>

namespace Kovra::Synth {
namespace {

// The sidechain dip over the whole song: 1 where a driving hit lands, easing
// back to 0. It starts a moment before each hit so the dip is full when it lands.
std::vector<float> duckEnvelope(const Score& score, std::size_t frames)
{
    std::vector<float> envelope(frames, 0.0f);
    const auto& s = score.sidechain;
    const double fs = score.sampleRate;
    const long long attack = static_cast<long long>(s.attack * fs);
    const long long hold = static_cast<long long>(s.hold * fs);
    // At least one sample, because the release curve below divides by this length.
    const long long release = std::max<long long>(1, static_cast<long long>(s.release * fs));
    for (const auto& ins : score.instruments) {
        // Read as a fixed on/off switch for the whole song, with no row, unlike the mixing values
        // that follow automation.
        if (ins.value(Mix::sidechain) < 0.5)
            continue;
        for (const auto& note : ins.notes) {
            const long long hit = score.sampleOfRow(note.row);
            const double depth = std::clamp(note.velocity, 0.0, 1.0);
            // The range is clipped to the song at both ends. With an attack of 480 samples and a
            // hit at 48000, the shape is 0 at 47520, 0.5 at 47760 and 1 at 48000; after the hold,
            // half a cosine brings it back down.
            for (long long n = std::max(0LL, hit - attack);
                 n < std::min<long long>(hit + hold + release, static_cast<long long>(frames)); ++n) {
                double shape;
                if (n < hit)
                    shape = attack > 0 ? static_cast<double>(n - (hit - attack)) / static_cast<double>(attack) : 1.0;
                else if (n < hit + hold)
                    shape = 1.0;
                else
                    shape = 0.5 + 0.5 * std::cos(kPi * static_cast<double>(n - hit - hold) / static_cast<double>(release));
                auto& e = envelope[static_cast<std::size_t>(n)];
                // Taking the maximum keeps overlapping hits from adding up, so the envelope stays
                // between 0 and 1 and a dip cannot turn the gain negative through it.
                e = std::max(e, static_cast<float>(shape * depth));
            }
        }
    }
    return envelope;
}

// An instrument's mixing parameters at every row boundary; samples in between
// interpolate, so automation moves smoothly without a lookup per sample.
struct MixTable {
    std::vector<double> gain, panLeft, panRight, reverb, delay, duck;

    MixTable(const Instrument& ins, int length)
    {
        // One entry more than there are rows, so that the last row also has an end value to
        // interpolate towards.
        for (int r = 0; r <= length; ++r) {
            double row = r;
            // Converted before interpolation, so the samples in between move in a straight line in
            // gain, not in decibels: from 0 dB to -20 dB the midpoint is 0.55, where a line in
            // decibels would give about 0.32.
            gain.push_back(dbToGain(ins.at(Mix::level, row)));
            auto pan = panGains(ins.at(Mix::pan, row));
            panLeft.push_back(pan.left);
            panRight.push_back(pan.right);
            reverb.push_back(ins.at(Mix::reverb, row));
            delay.push_back(ins.at(Mix::delay, row));
            duck.push_back(ins.at(Mix::duck, row));
        }
    }
};

// Running sums that the sounds are added to; the sends stay apart from the dry signal because they
// are inputs for the effects.
struct Buses {
    Stereo dry, reverbSend, delaySend;
    explicit Buses(std::size_t n) : dry(n), reverbSend(n), delaySend(n) {}
};

void mixInto(Buses& buses, const StereoBuffer& sound, long long start, const MixTable& table,
             const std::vector<float>& duck, const Score& score)
{
    const double perRow = score.samplesPerRow();
    const long long frames = static_cast<long long>(buses.dry.size());
    // The table has length + 1 entries, so this is the index of the last row and r + 1 still lies
    // inside the table.
    const int lastRow = static_cast<int>(table.gain.size()) - 2;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const long long n = start + static_cast<long long>(i);
        // Samples before the song's start are skipped one by one, while the first one past its end
        // stops the loop, so tails are cut there.
        if (n < 0)
            continue;
        if (n >= frames)
            break;
        const double row = static_cast<double>(n) / perRow;
        const int r = std::min(static_cast<int>(row), lastRow);
        const double f = row - r;
        auto lerp = [&](const std::vector<double>& v) { return v[r] + (v[r + 1] - v[r]) * f; };
        const auto at = static_cast<std::size_t>(n);
        // With a duck depth of 0.8 the gain falls to a fifth where the envelope is 1. The sends
        // below take the signal after level, dip and pan, so turning an instrument down also turns
        // down its echo and reverb.
        const double g = lerp(table.gain) * (1.0 - lerp(table.duck) * duck[at]);
        const double left = sound.left[i] * g * lerp(table.panLeft);
        const double right = sound.right[i] * g * lerp(table.panRight);
        buses.dry.left[at] += static_cast<float>(left);
        buses.dry.right[at] += static_cast<float>(right);
        if (const double send = lerp(table.reverb); send > 0.0) {
            buses.reverbSend.left[at] += static_cast<float>(left * send);
            buses.reverbSend.right[at] += static_cast<float>(right * send);
        }
        if (const double send = lerp(table.delay); send > 0.0) {
            buses.delaySend.left[at] += static_cast<float>(left * send);
            buses.delaySend.right[at] += static_cast<float>(right * send);
        }
    }
}

bool silent(const Stereo& bus)
{
    // An exact comparison is meant: a bus that nothing was added to still holds its initial zeros,
    // while any faint signal must go through the effect.
    auto zero = [](float s) { return s == 0.0f; };
    return std::all_of(bus.left.begin(), bus.left.end(), zero) && std::all_of(bus.right.begin(), bus.right.end(), zero);
}

} // namespace

int lastAudibleRow(const Stereo& mix, const Score& score, double thresholdDb)
{
    const float threshold = static_cast<float>(dbToGain(thresholdDb));
    // Searches from the end, so the first sample found in either channel is the last audible one.
    for (std::size_t n = mix.size(); n-- > 0;)
        if (std::abs(mix.left[n]) > threshold || std::abs(mix.right[n]) > threshold)
            return static_cast<int>(std::floor(score.rowOfSample(static_cast<long long>(n))));
    return -1;
}

Rendered render(const Score& score, const RenderOptions& options)
{
    const auto frames = static_cast<std::size_t>(score.totalSamples());
    // Built from the full score even when only some instruments are rendered, so a bass stem still
    // dips for a kick that is not heard.
    const std::vector<float> duck = duckEnvelope(score, frames);
    Buses buses(frames);

    for (std::size_t k = 0; k < score.instruments.size(); ++k) {
        const Instrument& ins = score.instruments[k];
        if (!options.only.empty() && std::find(options.only.begin(), options.only.end(), ins.name) == options.only.end())
            continue;
        const MixTable table(ins, score.length);
        // The seed uses the position in the full list, so an instrument gets the same one in a
        // stem as in the whole mix. Reordering the score's instruments changes it.
        const std::uint64_t seed = mixSeed(score.seed, k);
        if (ins.type == InstrumentType::Synth) {
            // The synth renderer handles all of an instrument's notes and passes finished buffers
            // back with their start sample; hits are rendered one note at a time below, each with
            // its own seed.
            renderSynth(ins, score, seed, [&](const StereoBuffer& sound, long long start) {
                mixInto(buses, sound, start, table, duck, score);
            });
            continue;
        }
        for (std::size_t j = 0; j < ins.notes.size(); ++j) {
            const Note& note = ins.notes[j];
            StereoBuffer sound = renderHit(ins, note, score, mixSeed(seed, j));
            mixInto(buses, sound, score.sampleOfRow(note.row), table, duck, score);
        }
    }

    // Echoes and reverb only where something is sent to them.
    const Stereo echoes = silent(buses.delaySend) ? Stereo(frames) : pingPongDelay(buses.delaySend, score.delay, score);
    // This must come before the silence test on the reverb send, or a song with echoes but no
    // direct reverb would lose their reverb. It takes the raw echoes, so the echo return level and
    // its dip do not affect this path.
    for (std::size_t n = 0; n < frames; ++n) {
        buses.reverbSend.left[n] += static_cast<float>(echoes.left[n] * score.delay.toReverb);
        buses.reverbSend.right[n] += static_cast<float>(echoes.right[n] * score.delay.toReverb);
    }
    const Stereo wet = silent(buses.reverbSend) ? Stereo(frames) : reverb(buses.reverbSend, score.reverb, score.sampleRate);

    Rendered result;
    result.mix = std::move(buses.dry);
    const double echoReturn = dbToGain(score.delay.returnLevel);
    const double wetReturn = dbToGain(score.reverb.returnLevel);
    for (std::size_t n = 0; n < frames; ++n) {
        // The returns dip by their own depths, on top of the dip already applied to what was sent.
        const double e = echoReturn * (1.0 - score.delay.duck * duck[n]);
        const double w = wetReturn * (1.0 - score.reverb.duck * duck[n]);
        result.mix.left[n] += static_cast<float>(echoes.left[n] * e + wet.left[n] * w);
        result.mix.right[n] += static_cast<float>(echoes.right[n] * e + wet.right[n] * w);
    }

    // The edits act on the mix with echo and reverb included, and each one works on the result of
    // those before it.
    for (const auto& stutter : score.stutters)
        applyStutter(result.mix, stutter, score);
    for (const auto& stop : score.tapeStops)
        applyTapeStop(result.mix, stop, score);
    // Done before the master stage, so that rumble does not count towards the peaks the limiter
    // reacts to.
    highPass(result.mix, score.master.highpass, score.sampleRate);
    MasterSettings settings = score.master;
    // A stem skips the loudness search and gets 0 dB of gain, so its level is the one it has in
    // the mix before mastering. The limiter still runs, with its ceiling at full scale.
    if (!options.only.empty()) {
        settings.loudness.reset();
        settings.gain = 0.0;
        settings.ceiling = 0.0;
    }
    result.master = master(result.mix, settings, score.sampleRate);
    // Measured after mastering, so the master's gain can shift which row counts as the last
    // audible one.
    result.lastAudibleRow = lastAudibleRow(result.mix, score);
    return result;
}

} // namespace Kovra::Synth
