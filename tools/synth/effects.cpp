/*
 * Delay, reverb, stutter, tape stop and high-pass for stereo buffers. pingPongDelay() and reverb()
 * leave their send untouched and return only the wet signal, at the same length; both run on
 * DelayLine, and the reverb smears its input through Allpass stages first. applyStutter(),
 * applyTapeStop() and highPass() rewrite the mix in place, the first two from a copy of the
 * samples they replay. Filter and delay state lives in local objects, so nothing carries over from
 * one call to the next.
 */
#include "tools/synth/effects.h"

#include "tools/synth/dsp.h"

#include <array>

namespace Kovra::Synth {
namespace {

// A circular delay line read at a fractional distance behind the write head.
class DelayLine {
public:
    // The size is rounded up to a power of two so that a mask can wrap the index: a longest of 100
    // asks for 104 and gets 128 slots, mask 127. The four spare slots leave room for
    // interpolation.
    explicit DelayLine(std::size_t longest)
    {
        std::size_t n = 1;
        while (n < longest + 4)
            n <<= 1;
        buffer.assign(n, 0.0);
        mask = n - 1;
    }

    // Distance counts back from the next slot to be written, so 1 is the newest sample. With head
    // at 10, a distance of 2.25 lands on 7.75, three quarters of the way from slot 7 to slot 8.
    // Keep it at 1 or more: below that, the second slot is the oldest sample, not a newer one.
    double read(double distance) const
    {
        double position = static_cast<double>(head) - distance;
        double whole = std::floor(position);
        double frac = position - whole;
        // The position is negative until the line has filled. The signed mask still wraps it, -3
        // to 125 with a mask of 127, and finds the zeros the buffer began with.
        auto i = static_cast<std::size_t>(static_cast<long long>(whole) & static_cast<long long>(mask));
        return buffer[i] + (buffer[(i + 1) & mask] - buffer[i]) * frac;
    }

    void write(double value)
    {
        buffer[head & mask] = value;
        ++head;
    }

private:
    std::vector<double> buffer;
    std::size_t mask = 0;
    std::size_t head = 0;
};

// Schroeder allpass: passes all frequencies at equal strength but spreads a click into a train of
// echoes. The gain must stay below 1 in size or the loop grows. Reading before writing makes the
// delay exactly the given number of samples.
class Allpass {
public:
    Allpass(std::size_t samples, double feedback) : line(samples), length(static_cast<double>(samples)), gain(feedback) {}

    double process(double x)
    {
        double delayed = line.read(length);
        double v = x + gain * delayed;
        line.write(v);
        return delayed - gain * v;
    }

private:
    DelayLine line;
    double length;
    double gain;
};

// Converts a length given at 44.1 kHz: 1499 at scale 1 and 48 kHz is 1631.6, so 1632 samples.
std::size_t scaled(double samplesAt44k, double scale, double sampleRate)
{
    return static_cast<std::size_t>(std::lround(samplesAt44k * scale * sampleRate / 44100.0));
}

// Short crossfade ramps keep the edits free of clicks.
double ramp(long long fromEdge, long long length)
{
    // Also covers a length of zero, which would divide by zero below.
    if (fromEdge >= length)
        return 1.0;
    double x = static_cast<double>(fromEdge) / static_cast<double>(length);
    return 0.5 - 0.5 * std::cos(kPi * x);
}

} // namespace

// Only the left line takes the input; the right one is fed by the left's output and feeds it back.
// With feedback 0.5 and the filters aside, a click of 1 returns as 1 on the left, 0.5 on the
// right, then 0.25 on the left. The filters sit inside the loop, so each repeat loses more treble
// and bass.
Stereo pingPongDelay(const Stereo& send, const DelaySettings& s, const Score& score)
{
    const double fs = score.sampleRate;
    const double distance = s.rows * score.samplesPerRow();
    DelayLine left(static_cast<std::size_t>(distance) + 2), right(static_cast<std::size_t>(distance) + 2);
    OnePoleLow lowL, lowR;
    OnePoleHigh highL, highR;
    lowL.set(s.highcut, fs);
    lowR.set(s.highcut, fs);
    highL.set(s.lowcut, fs);
    highR.set(s.lowcut, fs);
    Stereo out(send.size());
    for (std::size_t n = 0; n < send.size(); ++n) {
        // Both lines are read before either is written, so the two sides cross over with the same
        // delay.
        double dl = left.read(distance);
        double dr = right.read(distance);
        double in = 0.5 * (send.left[n] + send.right[n]);
        left.write(highL.process(lowL.process(in + s.feedback * dr)));
        right.write(highR.process(lowR.process(s.feedback * dl)));
        out.left[n] = static_cast<float>(dl);
        out.right[n] = static_cast<float>(dr);
    }
    return out;
}

Stereo reverb(const Stereo& send, const ReverbSettings& s, double fs)
{
    constexpr std::size_t kLines = 8;
    static constexpr std::array<double, kLines> kLengths = {1499, 1637, 1811, 1973, 2129, 2287, 2423, 2591};
    static constexpr std::array<double, kLines> kRates = {0.31, 0.43, 0.53, 0.61, 0.71, 0.79, 0.89, 0.97};
    constexpr double kModDepth = 6.0;

    std::vector<DelayLine> lines;
    std::array<double, kLines> lengths{}, gains{};
    std::array<OnePoleLow, kLines> damping;
    for (std::size_t i = 0; i < kLines; ++i) {
        lengths[i] = static_cast<double>(scaled(kLengths[i], s.size, fs));
        // The read distance swings up to 12 samples past the length, twice kModDepth. The depth
        // and 2 asked for here plus the 4 spare slots in DelayLine just cover that; a greater
        // depth needs more room.
        lines.emplace_back(static_cast<std::size_t>(lengths[i] + kModDepth) + 2);
        // Sets the loss per pass so that every line falls by 60 dB in s.decay seconds, whatever
        // its length. 2205 samples at 44.1 kHz with a 2 s decay gives 0.841, and 40 such passes
        // make 0.001.
        gains[i] = std::pow(10.0, -3.0 * lengths[i] / (s.decay * fs));
        // The cutoff runs from 18600 Hz at damp 0 through 5100 Hz at 0.5 down to 600 Hz at 1.
        damping[i].set(18000.0 * std::pow(1.0 - s.damp, 2.0) + 600.0, fs);
    }
    // The two sides use different lengths, so even a mono send comes out with different echoes
    // left and right.
    std::vector<Allpass> diffuseL, diffuseR;
    for (double length : {142.0, 379.0, 107.0, 277.0})
        diffuseL.emplace_back(scaled(length, s.size, fs), 0.62);
    for (double length : {151.0, 367.0, 113.0, 293.0})
        diffuseR.emplace_back(scaled(length, s.size, fs), 0.62);
    // At least one sample, the shortest distance DelayLine can read; these lines are written
    // before they are read, so 1 returns the current sample.
    const double predelay = std::max(1.0, s.predelay * fs);
    DelayLine preL(static_cast<std::size_t>(predelay) + 2), preR(static_cast<std::size_t>(predelay) + 2);
    OnePoleHigh inHighL, inHighR;
    OnePoleLow inLowL, inLowR;
    inHighL.set(220.0, fs);
    inHighR.set(220.0, fs);
    inLowL.set(9500.0, fs);
    inLowR.set(9500.0, fs);

    Stereo out(send.size());
    std::array<double, kLines> taps{};
    for (std::size_t n = 0; n < send.size(); ++n) {
        double inL = inLowL.process(inHighL.process(send.left[n]));
        double inR = inLowR.process(inHighR.process(send.right[n]));
        preL.write(inL);
        preR.write(inR);
        inL = preL.read(predelay);
        inR = preR.read(predelay);
        for (auto& ap : diffuseL)
            inL = ap.process(inL);
        for (auto& ap : diffuseR)
            inR = ap.process(inR);

        double t = static_cast<double>(n) / fs;
        double sum = 0.0;
        for (std::size_t i = 0; i < kLines; ++i) {
            // One plus the sine keeps the offset between 0 and 12, so a line is never read nearer
            // than its own length. Separate rates and starting phases keep the lines from drifting
            // together.
            double wobble = kModDepth * (1.0 + std::sin(kTwoPi * kRates[i] * t + static_cast<double>(i)));
            taps[i] = damping[i].process(lines[i].read(lengths[i] + wobble)) * gains[i];
            sum += taps[i];
        }
        // Householder feedback: every line feeds every other, energy preserved.
        const double spread = 2.0 / kLines * sum;
        // A second loop, because each write needs the sum of all eight taps. Even lines take the
        // left input, odd ones the right.
        for (std::size_t i = 0; i < kLines; ++i)
            lines[i].write(taps[i] - spread + ((i & 1) ? inR : inL));
        // The signs in each output add up to zero, so whatever all the lines have in common
        // cancels and the two sides stay distinct.
        double left = taps[0] - taps[2] + taps[4] - taps[6] + 0.5 * (taps[1] - taps[5]);
        double right = taps[1] - taps[3] + taps[5] - taps[7] + 0.5 * (taps[2] - taps[6]);
        out.left[n] = static_cast<float>(left * 0.35);
        out.right[n] = static_cast<float>(right * 0.35);
    }
    return out;
}

void applyStutter(Stereo& mix, const Stutter& stutter, const Score& score)
{
    const long long begin = score.sampleOfRow(stutter.row);
    const long long end = std::min<long long>(score.sampleOfRow(stutter.row + stutter.length),
                                              static_cast<long long>(mix.size()));
    const long long period = score.sampleOfRow(stutter.row + stutter.period) - begin;
    const long long edge = static_cast<long long>(0.002 * score.sampleRate);
    // With no more than one period before the end there is nothing to repeat, and the mix stays as
    // it is.
    if (end <= begin + period)
        return;
    const Stereo source = [&] { // the slice that repeats, copied before it is written over
        Stereo slice(static_cast<std::size_t>(period));
        for (long long i = 0; i < period; ++i) {
            slice.left[static_cast<std::size_t>(i)] = mix.left[static_cast<std::size_t>(begin + i)];
            slice.right[static_cast<std::size_t>(i)] = mix.right[static_cast<std::size_t>(begin + i)];
        }
        return slice;
    }();
    // Starts one edge early so the first slice can fade out before its repeat, and runs one edge
    // past the end to fade the song back in. With begin 1000, period 400, end 1800 and edge 88 it
    // covers 1312 to 1887; sample 1450 is repeat 1, offset 50.
    for (long long n = begin + period - edge; n < end + edge && n < static_cast<long long>(mix.size()); ++n) {
        auto at = static_cast<std::size_t>(n);
        if (n >= end) { // back to the song: fade it in
            double g = ramp(n - end, edge);
            mix.left[at] = static_cast<float>(mix.left[at] * g);
            mix.right[at] = static_cast<float>(mix.right[at] * g);
            continue;
        }
        long long offset = (n - begin) % period;
        long long repeat = (n - begin) / period;
        // Each slice fades in and out at its edges; the first keeps its start, being the song itself.
        double g = ramp(period - 1 - offset, edge) * (end - n < edge ? ramp(end - 1 - n, edge) : 1.0);
        if (repeat > 0)
            g *= ramp(offset, edge);
        auto from = static_cast<std::size_t>(offset);
        mix.left[at] = static_cast<float>(source.left[from] * g);
        mix.right[at] = static_cast<float>(source.right[from] * g);
    }
}

void applyTapeStop(Stereo& mix, const TapeStop& stop, const Score& score)
{
    const long long begin = score.sampleOfRow(stop.row);
    const long long end = std::min<long long>(score.sampleOfRow(stop.row + stop.length),
                                              static_cast<long long>(mix.size()));
    const long long edge = static_cast<long long>(0.003 * score.sampleRate);
    if (end <= begin)
        return;
    const long long length = end - begin;
    // Playback lags behind the write position, so reading from the mix itself would pick up
    // samples already replaced.
    const Stereo source = [&] {
        Stereo slice(static_cast<std::size_t>(length));
        for (long long i = 0; i < length; ++i) {
            slice.left[static_cast<std::size_t>(i)] = mix.left[static_cast<std::size_t>(begin + i)];
            slice.right[static_cast<std::size_t>(i)] = mix.right[static_cast<std::size_t>(begin + i)];
        }
        return slice;
    }();
    double position = 0.0;
    for (long long i = 0; i < length; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(length);
        // Speed falls from 1 towards 0 along a square curve, so the whole stop plays only about
        // the first third of the slice.
        double speed = (1.0 - x) * (1.0 - x);
        auto whole = static_cast<std::size_t>(position);
        double frac = position - static_cast<double>(whole);
        // Matters for slices of a sample or two, where the next sample would lie past the end.
        auto next = std::min(whole + 1, source.size() - 1);
        // Full level up to 0.7 of the way, a quarter at 0.85, and close to zero at the last
        // sample.
        double fade = x > 0.7 ? std::pow((1.0 - x) / 0.3, 2.0) : 1.0; // the stopped end sinks to silence
        auto at = static_cast<std::size_t>(begin + i);
        mix.left[at] = static_cast<float>((source.left[whole] + (source.left[next] - source.left[whole]) * frac) * fade);
        mix.right[at] =
            static_cast<float>((source.right[whole] + (source.right[next] - source.right[whole]) * frac) * fade);
        position += speed;
    }
    // The song resumes at its own place in time, not where the slowed playback stopped, so it is
    // faded in over the jump.
    for (long long n = end; n < end + edge && n < static_cast<long long>(mix.size()); ++n) {
        double g = ramp(n - end, edge);
        mix.left[static_cast<std::size_t>(n)] = static_cast<float>(mix.left[static_cast<std::size_t>(n)] * g);
        mix.right[static_cast<std::size_t>(n)] = static_cast<float>(mix.right[static_cast<std::size_t>(n)] * g);
    }
}

// Second-order Butterworth high-pass, its coefficients divided by a0 in advance. The three b terms
// add up to zero, so a constant offset is removed entirely. The cutoff must lie below half the
// sample rate.
void highPass(Stereo& mix, double cutoffHz, double sampleRate)
{
    double w0 = kTwoPi * cutoffHz / sampleRate;
    double alpha = std::sin(w0) / std::numbers::sqrt2; // Q = 1/sqrt(2)
    double cosw = std::cos(w0);
    double a0 = 1.0 + alpha;
    double b0 = (1.0 + cosw) / 2.0 / a0, b1 = -(1.0 + cosw) / a0, b2 = b0;
    double a1 = -2.0 * cosw / a0, a2 = (1.0 - alpha) / a0;
    for (auto* channel : {&mix.left, &mix.right}) {
        // Each channel starts from silence with its own history. It is kept in double, so rounding
        // the output to float doesn't feed back into the filter.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& s : *channel) {
            double x = s;
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s = static_cast<float>(y);
        }
    }
}

} // namespace Kovra::Synth
