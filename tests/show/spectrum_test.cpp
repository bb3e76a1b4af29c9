// The spectrum step against real music: a short MP3 made by the test, played
// through the caller-set clock so every frame's spectrum is repeatable.
#include "app/frame_at.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

using namespace Kovra::test;

namespace {

// Width of the one-row spectrum texture. As a power of two it halves evenly down to 1, which the
// mip test relies on.
constexpr int kBins = 1024;

// Three seconds of tones and a little noise, as a 16-bit stereo WAV.
void writeWave(const std::filesystem::path& path)
{
    const int rate = 44100, frames = rate * 3;
    std::vector<int16_t> samples;
    // A fixed seed and unsigned arithmetic that wraps by definition give the same noise on every
    // run.
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        // The amplitudes add up to at most 0.3 + 0.2 + 0.1 + 0.025 = 0.625, so a sample stays
        // within about 20480 and fits 16 bits.
        const double value = 0.3 * std::sin(2 * M_PI * 110.0 * t) + 0.2 * std::sin(2 * M_PI * 440.0 * t) +
                             0.1 * std::sin(2 * M_PI * 1760.0 * t) + 0.05 * (noise / 4294967296.0 - 0.5);
        const auto sample = static_cast<int16_t>(value * 32767.0);
        // Pushed twice, once for the left channel and once for the right, which WAV stores
        // interleaved.
        samples.push_back(sample);
        samples.push_back(sample);
    }
    std::ofstream out(path, std::ios::binary);
    // Writes the first bytes of v as they lie in memory. WAV fields are little-endian, so this
    // needs a little-endian machine; a 2-byte field then gets the low half.
    auto word = [&](uint32_t v, int bytes) { out.write(reinterpret_cast<const char*>(&v), bytes); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 132300 frames of 4 bytes are 529200, plus
    // 36 bytes of headers makes 529236.
    word(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4);
    word(1, 2);
    word(2, 2);
    word(rate, 4);
    word(rate * 4, 4);
    word(4, 2);
    word(16, 2);
    out.write("data", 4);
    word(dataBytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

} // namespace

class ShowSpectrumTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data = std::make_unique<DataFolder>();
        directory = std::make_unique<WorkingDir>(data->root());
        // The relative names work only after the move into the data folder, which also keeps the
        // sound files out of the repository.
        writeWave("tones.wav");
        ASSERT_EQ(std::system("lame --quiet -b 192 tones.wav tones.mp3"), 0) << "lame is needed to make the test's MP3";
        Kovra::Music::instance().loadOffline("tones.mp3", 261.0);
    }
    static void TearDownTestSuite()
    {
        directory.reset();
        data.reset();
    }
    // The tests change fft-smoother in the shared device, so each one starts again from the demo
    // values.
    void SetUp() override { setDemoTracks(); }

    static std::vector<float> uploaded(const Drovik::Tumblecrew& show)
    {
        return readRedTexture(show.spectrumImage().id(), kBins);
    }

    static std::unique_ptr<DataFolder> data;
    static std::unique_ptr<WorkingDir> directory;
};

std::unique_ptr<DataFolder> ShowSpectrumTest::data;
std::unique_ptr<WorkingDir> ShowSpectrumTest::directory;

TEST_F(ShowSpectrumTest, RightHalfStaysZeroWhileTheLeftFollowsTheMusic)
{
    Drovik::Tumblecrew show;
    // A weight of 1 takes the fresh spectrum alone, so what is read back belongs to this moment
    // and not to earlier frames.
    setTrack("fft-smoother", 1.0f);
    for (const double seconds : {0.5, 1.0, 1.7, 2.4}) {
        Kovra::drawFrameAt(show, seconds, 1.0 / 60.0);
        const std::vector<float> levels = uploaded(show);
        const auto middle = levels.begin() + kBins / 2;
        EXPECT_TRUE(std::all_of(middle, levels.end(), [](float v) { return v == 0.0f; })) << seconds;
        EXPECT_GT(*std::max_element(levels.begin(), middle), 0.0f) << seconds << ": the music left no trace";
        // Stored as 8 normalised bits: every level reads back within 0..1.
        EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }));
    }
}

// Every frame the texture gets its whole mip chain, down to 1 x 1, each value
// the mean of the two above it (8 bits each, so within two steps of rounding).
TEST_F(ShowSpectrumTest, TheSpectrumHasItsMipChainEveryFrame)
{
    Drovik::Tumblecrew show;
    setTrack("fft-smoother", 1.0f);
    for (const double seconds : {0.5, 1.7}) {
        Kovra::drawFrameAt(show, seconds, 1.0 / 60.0);
        std::vector<float> above = uploaded(show);
        // With a peak above 4/255 beside a zero, the mean is above 2/255. That is more than the
        // tolerance of 1.01/255, so a level left black would be noticed.
        ASSERT_GT(*std::max_element(above.begin(), above.end()), 4.0f / 255.0f) << "too quiet to tell a mean from 0";
        // Level 1 has 512 values, level 2 has 256, and level 10 has one; halving 1 then gives 0
        // and ends the loop.
        for (int level = 1, width = kBins / 2; width >= 1; ++level, width /= 2) {
            const std::vector<float> values = readRedTexture(show.spectrumImage().id(), width, level);
            for (int k = 0; k < width; ++k)
                ASSERT_NEAR(values[k], 0.5f * (above[2 * k] + above[2 * k + 1]), 1.01f / 255.0f)
                    << seconds << " s, level " << level << ", value " << k;
            // Each level is checked against the stored one above it, so rounding errors don't add
            // up down the chain.
            above = values;
        }
    }
}

TEST_F(ShowSpectrumTest, AZeroSmootherKeepsTheSpectrumBlack)
{
    Drovik::Tumblecrew show;
    // With weight 0 the fresh spectrum adds nothing and the previous one is kept whole, so a
    // history that starts at zero stays zero.
    setTrack("fft-smoother", 0.0f);
    for (const double seconds : {0.5, 1.0, 1.7}) {
        Kovra::drawFrameAt(show, seconds, 1.0 / 60.0);
        const std::vector<float> levels = uploaded(show);
        EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](float v) { return v == 0.0f; })) << seconds;
    }
}

TEST_F(ShowSpectrumTest, EachFrameBlendsTheFreshSpectrumIntoThePreviousOne)
{
    Drovik::Tumblecrew show;
    setTrack("fft-smoother", 0.25f);
    Kovra::drawFrameAt(show, 1.0, 1.0 / 60.0);
    // A copy, because the next frame overwrites the show's own array.
    const std::vector<float> previous(show.smoothedSpectrum(), show.smoothedSpectrum() + kBins);

    const double seconds = 1.25;
    std::vector<float> fresh(kBins, 0.0f);
    // The spectrum is taken at the very position the next frame is drawn at, so the show blends in
    // the same values.
    Kovra::Music::instance().setPosition(seconds);
    Kovra::Music::instance().getFFT(fresh.data());
    Kovra::drawFrameAt(show, seconds, 1.0 / 60.0);

    const float s = 0.25f;
    for (int k = 0; k < kBins; ++k) {
        // The first product is made in float and the sum in double, then rounded once; a different
        // order could miss the exact match. For example, fresh 0.8 over previous 0.4 gives 0.2 +
        // 0.3 = 0.5.
        const double expected = static_cast<double>(s * fresh[k]) + static_cast<double>(previous[k]) * (1.0 - s);
        ASSERT_EQ(show.smoothedSpectrum()[k], static_cast<float>(expected)) << "bin " << k;
    }
    // A silent fresh spectrum would reduce the test to a fading history, so some bin in the left
    // half must be above zero.
    EXPECT_GT(*std::max_element(fresh.begin(), fresh.begin() + 512), 0.0f);
}
