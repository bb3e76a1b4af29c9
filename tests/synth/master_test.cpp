#include "tools/synth/master.h"
#include "tools/synth/render.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kovra::Synth;

namespace {

constexpr double kRate = 44100.0;

Stereo sine(double seconds, double hz, double db, double rightDb)
{
    Stereo s(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < s.size(); ++n) {
        double v = std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(n) / kRate);
        s.left[n] = static_cast<float>(v * std::pow(10.0, db / 20.0));
        s.right[n] = static_cast<float>(v * std::pow(10.0, rightDb / 20.0));
    }
    return s;
}

} // namespace

// The reference tone of the loudness standard's tests: 1 kHz at -23 dBFS in
// both channels reads -23 LUFS; in one channel only, 3 LU less.
TEST(Loudness, ReferenceTones)
{
    EXPECT_NEAR(integratedLoudness(sine(5.0, 1000.0, -23.0, -23.0), kRate), -23.0, 0.1);
    EXPECT_NEAR(integratedLoudness(sine(5.0, 1000.0, -23.0, -200.0), kRate), -26.0, 0.1);
}

TEST(Loudness, SilenceAndQuietPartsAreGatedOut)
{
    Stereo tone = sine(4.0, 1000.0, -20.0, -20.0);
    Stereo padded(tone.size() * 3); // silence, the tone, a whisper 40 dB down
    for (std::size_t n = 0; n < tone.size(); ++n) {
        padded.left[tone.size() + n] = tone.left[n];
        padded.right[tone.size() + n] = tone.right[n];
        padded.left[2 * tone.size() + n] = tone.left[n] * 0.01f;
        padded.right[2 * tone.size() + n] = tone.right[n] * 0.01f;
    }
    // Without the gates the average over all three parts would be 4.8 LU lower; only
    // the few blocks that straddle the edges of the tone still count a little.
    EXPECT_NEAR(integratedLoudness(padded, kRate), integratedLoudness(tone, kRate), 0.5);
    EXPECT_EQ(integratedLoudness(Stereo(44100), kRate), -70.0);
}

TEST(Limiter, HoldsPeaksAtTheCeilingAndLeavesQuietPartsAlone)
{
    Stereo mix = sine(3.0, 110.0, -12.0, -12.0);
    for (std::size_t n = 44100; n < 44100 + 200; ++n) // a sharp spike, far over the ceiling
        mix.left[n] = n % 2 ? 1.8f : -1.8f;
    const Stereo before = mix;
    limit(mix, 0.0, -3.0, 0.05, kRate);
    EXPECT_LE(peakDb(mix), -3.0 + 1e-4);
    // Long before the spike the gain is untouched; the reduction begins only just ahead of it.
    EXPECT_EQ(mix.left[20000], before.left[20000]);
    EXPECT_EQ(mix.left[44100 - 200], before.left[44100 - 200]);
    EXPECT_LT(std::abs(mix.left[44100 - 10]), std::abs(before.left[44100 - 10]));
    // and it lets go again: a second later the tone is back as it was.
    EXPECT_NEAR(mix.left[44100 + 60000], before.left[44100 + 60000], 1e-6);
}

TEST(Master, ReachesTheLoudnessTargetUnderTheCeiling)
{
    Stereo mix = sine(6.0, 60.0, -6.0, -6.0);
    const Stereo hats = sine(6.0, 7000.0, -30.0, -30.0);
    for (std::size_t n = 0; n < mix.size(); ++n) {
        bool hit = (n / 11025) % 2 == 0 && n % 11025 < 2000; // bursts that make the peaks
        mix.left[n] += hit ? hats.left[n] * 20.0f : hats.left[n];
        mix.right[n] += hit ? hats.right[n] * 20.0f : hats.right[n];
    }
    MasterSettings settings;
    settings.loudness = -14.0;
    settings.ceiling = -1.5;
    const MasterResult result = master(mix, settings, kRate);
    EXPECT_NEAR(result.loudness, -14.0, 0.05);
    EXPECT_NEAR(integratedLoudness(mix, kRate), result.loudness, 1e-9);
    EXPECT_LE(result.peakDb, -1.5 + 1e-4);
}
