/*
 * Measures loudness and peak, and brings a finished mix to its target level under a ceiling. The
 * loudness meter filters both channels, sums their power in 100 ms pieces, joins those into
 * overlapping blocks and averages the blocks that pass two gates. The limiter works out a gain
 * curve for the whole buffer before it touches a sample, and drives both channels with that one
 * curve, so the stereo image does not shift. The master step runs the two in a loop on copies to
 * find the gain, then limits the real mix once.
 */
#include "tools/synth/master.h"

#include "tools/synth/dsp.h"

#include <deque>

namespace Kovra::Synth {
namespace {

// A second-order filter whose coefficients are already divided by a0. It remembers the last two
// inputs and outputs, so each channel needs a fresh one and samples must go in by order of time.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values move first; the other way round, x2 would receive the new input.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two stages of the K-weighting curve (a high shelf for the head, a
// high-pass for the low end), derived for any sample rate.
Biquad shelfStage(double fs)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // The tangent makes up for the frequency warping of the bilinear transform, so the curve lands
    // at f0 for any sample rate. The resulting shelf passes low frequencies at gain 1 and raises
    // the top by vh, about 1.58.
    const double k = std::tan(kPi * f0 / fs);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPassStage(double fs)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

} // namespace

double integratedLoudness(const Stereo& mix, double sampleRate)
{
    // Four of these 100 ms pieces make one block: at 48000 Hz a piece is 4800 samples, and ten
    // pieces give seven blocks. Samples after the last whole piece are not measured.
    const std::size_t quarter = static_cast<std::size_t>(std::lround(0.1 * sampleRate));
    std::vector<double> quarters(mix.size() / quarter, 0.0);
    for (const auto* channel : {&mix.left, &mix.right}) {
        Biquad shelf = shelfStage(sampleRate), high = highPassStage(sampleRate);
        for (std::size_t n = 0; n < quarters.size() * quarter; ++n) {
            double y = high.process(shelf.process((*channel)[n]));
            quarters[n / quarter] += y * y;
        }
    }
    std::vector<double> blocks; // mean square of each 400 ms block, every 100 ms
    for (std::size_t j = 0; j + 4 <= quarters.size(); ++j)
        blocks.push_back((quarters[j] + quarters[j + 1] + quarters[j + 2] + quarters[j + 3]) /
                         (4.0 * static_cast<double>(quarter)));
    auto loudnessOf = [](double meanSquare) { return -0.691 + 10.0 * std::log10(std::max(meanSquare, 1e-20)); };
    // Averages power, not decibels, over the blocks louder than the gate. It gives 0 when none
    // passes, which the callers turn into -70.
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double z : blocks)
            if (loudnessOf(z) > gate) {
                sum += z;
                ++count;
            }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return -70.0;
    double relative = gatedMean(loudnessOf(absolute) - 10.0);
    return relative > 0.0 ? loudnessOf(relative) : -70.0;
}

double peakDb(const Stereo& mix)
{
    float peak = 0.0f;
    for (const auto* channel : {&mix.left, &mix.right})
        for (float s : *channel)
            peak = std::max(peak, std::abs(s));
    return gainToDb(peak);
}

void limit(Stereo& mix, double gainDb, double ceilingDb, double release, double sampleRate)
{
    const std::size_t n = mix.size();
    const double gain = dbToGain(gainDb);
    const double ceiling = dbToGain(ceilingDb);
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(0.003 * sampleRate));

    // The gain each sample needs on its own.
    std::vector<double> needed(n);
    for (std::size_t i = 0; i < n; ++i) {
        double peak = gain * std::max(std::abs(mix.left[i]), std::abs(mix.right[i]));
        needed[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    // Hold the smallest need over the look-ahead window, let go smoothly, then
    // average over the same window: the result reaches each need by its sample.
    std::vector<double> held(n);
    std::deque<std::size_t> minima;
    // Walking backwards, the deque keeps indices whose needs grow from front to back, so the front
    // is the smallest need among samples i to i + window - 1. It cannot run empty, because i was
    // just pushed, and the work stays linear in the song's length.
    for (std::size_t i = n; i-- > 0;) {
        while (!minima.empty() && needed[minima.back()] >= needed[i])
            minima.pop_back();
        minima.push_back(i);
        while (minima.front() >= i + window)
            minima.pop_front();
        held[i] = needed[minima.front()];
    }
    const double letGo = 1.0 - std::exp(-1.0 / (release * sampleRate));
    double smooth = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The gain drops at once to a lower need but climbs back by a fraction of the remaining
        // distance, so it never exceeds the held value.
        smooth = std::min(held[i], smooth + (1.0 - smooth) * letGo);
        held[i] = smooth;
    }
    double sum = 0.0;
    // With a window of 144, a need of 0.5 at sample 1000 is held from sample 857 on. The 144
    // values averaged at sample 1000 are then all at most 0.5, and so is their mean.
    for (std::size_t i = 0; i < n; ++i) {
        sum += held[i];
        if (i >= window)
            sum -= held[i - window];
        double g = gain * sum / static_cast<double>(std::min(i + 1, window));
        if (i < window) // the first samples average over fewer values; never exceed their own need
            g = gain * std::min(sum / static_cast<double>(i + 1), held[i]);
        mix.left[i] = static_cast<float>(mix.left[i] * g);
        mix.right[i] = static_cast<float>(mix.right[i] * g);
    }
}

MasterResult master(Stereo& mix, const MasterSettings& settings, double sampleRate)
{
    MasterResult result;
    result.gainDb = settings.gain;
    if (settings.loudness) {
        // The limiter takes a little off the loud parts, so approach the target in a few passes.
        result.gainDb = *settings.loudness - integratedLoudness(mix, sampleRate);
        // With a target of -14 and a mix at -20 the first gain is +6 dB; if the limited trial
        // reads -14.3, the next pass tries +6.3. Each pass limits a fresh copy, since limiting
        // works in place and would otherwise pile up.
        for (int pass = 0; pass < 6; ++pass) {
            Stereo trial = mix;
            limit(trial, result.gainDb, settings.ceiling, settings.release, sampleRate);
            double error = *settings.loudness - integratedLoudness(trial, sampleRate);
            if (std::abs(error) < 0.005)
                break;
            result.gainDb += error;
        }
        // A silent mix reads -70 whatever the gain, so the error repeats and the gain keeps
        // growing until this clamp stops it at 40 dB for a target such as -14.
        result.gainDb = std::clamp(result.gainDb, -60.0, 40.0);
    }
    limit(mix, result.gainDb, settings.ceiling, settings.release, sampleRate);
    result.loudness = integratedLoudness(mix, sampleRate);
    result.peakDb = peakDb(mix);
    return result;
}

} // namespace Kovra::Synth
