// The caller-set clock: rows and spectra at positions the caller chooses,
// exactly repeatable, with no sound device.
#include "engine/core/exceptions.h"
#include "tests/support/capture_stdout.h"
#include "tests/timeline/sound_files.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Kovra::Music;
using Kovra::test::makeMp3;
using Kovra::test::ScratchDir;

namespace {

// Checks the one process-wide Music object by giving it a clock or a tune, moving its position and
// then comparing row, length and spectrum with values worked out by hand. The object outlives each
// test, so a test has to call startCallerClock or loadOffline before it relies on anything. Tunes
// are synthesised into a scratch folder, mostly with tones placed exactly on a spectrum bin. One
// bin is 44100 / 1024 = 43.066 Hz wide, so bin 64 is centred on 2756.25 Hz.
constexpr double kBinHz = 44100.0 / 1024.0;

// Six decimals keep the tone on the centre of its bin: binHz(100) gives "4306.640625". A tone
// between two bins would spread further and read lower, breaking the magnitude checks.
std::string binHz(int bin)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", bin * kBinHz);
    return text;
}

// 512 spectrum values followed by a guard band that must stay untouched.
struct Spectrum {
    // Whole and small enough for a float to hold exactly, so the guard can be compared with ==.
    static constexpr float kGuard = -12345.0f;
    std::array<float, 600> values;

    // Fills the 512 bins as well as the guard, so a bin that getFFT leaves unwritten shows up as
    // -12345 rather than as a plausible zero.
    Spectrum() { values.fill(kGuard); }
    // getFFT receives a bare pointer with no length. The 88 floats after the spectrum are what
    // reveals a write past bin 511.
    void read() { Music::instance().getFFT(values.data()); }
    // Searches the spectrum only, not the guard. On a tie the lowest bin wins, so an all-zero
    // spectrum gives 0.
    int peak() const { return int(std::max_element(values.begin(), values.begin() + 512) - values.begin()); }
    bool guardIntact() const
    {
        return std::all_of(values.begin() + 512, values.end(), [](float v) { return v == kGuard; });
    }
};

TEST(CallerClock, RowsAreSecondsTimesRowsPerSecond)
{
    Music& music = Music::instance();
    music.startCallerClock(261.0);
    // 261 / 60 * 8 = 34.8 rows a second, the factor behind the expected rows in this file.
    EXPECT_EQ(music.rowsPerSecond(), 261.0 / 60.0 * 8.0);
    EXPECT_EQ(music.row(), 0.0);
    music.setPosition(1.0);
    EXPECT_DOUBLE_EQ(music.row(), 34.8);
    music.setPosition(10.0);
    EXPECT_DOUBLE_EQ(music.row(), 348.0);
    // A position before the start reads as row 0, not as a negative row.
    music.setPosition(-2.0);
    EXPECT_EQ(music.row(), 0.0);
}

TEST(CallerClock, SilenceHasAZeroSpectrum)
{
    Music::instance().startCallerClock(261.0);
    Music::instance().setPosition(4.0);
    Spectrum spectrum;
    spectrum.read();
    EXPECT_TRUE(std::all_of(spectrum.values.begin(), spectrum.values.begin() + 512, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(spectrum.guardIntact());
}

TEST(OfflineMusic, LengthIsExactToTheFrameAndThePositionStopsThere)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "two", "2 sine 440");
    Music& music = Music::instance();
    music.loadOffline(mp3.c_str(), 261.0);
    // Two seconds are 88200 frames, not a whole number of 1152-sample MP3 frames, so encoder
    // padding left in the sound would break this exact comparison.
    EXPECT_EQ(music.lengthSeconds(), 2.0);
    music.setPosition(100.0);
    EXPECT_DOUBLE_EQ(music.row(), 2.0 * 34.8);
}

// Decoded ahead on the prefetch threads (the first second while the load
// waits, the rest after it), a tune loads the same sound as one decoded in
// place; a bad one still fails at the load, with the same warning.
TEST(OfflineMusic, APrefetchedTuneLoadsTheSameAndABadOneFailsAtTheLoad)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "ahead", "3 pluck 220 sine 331");
    const std::string bad = dir.file("bad.mp3");
    Kovra::test::writeBytes(bad, std::vector<uint8_t>(4000, 0x5a));
    Music& music = Music::instance();
    // The second entry ends its analysis on the last frame of the first second, and the third
    // takes in one frame from the part decoded later. A gap or repeat at that join would change
    // the spectrum.
    const std::array<double, 4> positions = {0.5, 1.0, 1.0 + 1.0 / 44100.0, 2.7};
    std::vector<std::array<float, 600>> inPlace;
    // Loaded before any prefetch call, to give the reference spectra.
    music.loadOffline(mp3.c_str(), 261.0);
    for (double seconds : positions) {
        music.setPosition(seconds);
        Spectrum spectrum;
        spectrum.read();
        inPlace.push_back(spectrum.values);
    }

    Music::prefetch(mp3.c_str());
    Music::prefetch(bad.c_str());
    music.loadOffline(mp3.c_str(), 261.0);
    EXPECT_EQ(music.lengthSeconds(), 3.0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        music.setPosition(positions[i]);
        Spectrum spectrum;
        spectrum.read();
        EXPECT_EQ(spectrum.values, inPlace[i]) << "at " << positions[i] << " s";
    }
    // Capturing starts after both prefetch calls, so the warning is counted only if the load
    // itself prints it.
    Kovra::test::StdoutCapture out;
    try {
        music.loadOffline(bad.c_str(), 261.0);
        FAIL() << "no exception";
    } catch (const Kovra::Kexception& failure) {
        EXPECT_STREQ(failure.what(), "Failed to open tune.");
    }
    const std::vector<std::string> lines = out.lines();
    // Has to stop the test here, as lines[0] does not exist when nothing was printed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING - Cannot decode \"" + bad + "\": ", 0), 0u) << lines[0];
}

// A soundtrack cut short (a copy that stopped half-way) still plays what it
// holds, then silence; it is said once, naming the file. A whole one says nothing.
TEST(OfflineMusic, ATuneCutShortIsNamedInOneWarning)
{
    ScratchDir dir;
    const std::string whole = makeMp3(dir, "whole", "4 sine 440");
    std::ifstream file(whole, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const std::string cut = dir.file("cut.mp3");
    // At a constant 320 kbit/s half the bytes hold about 2 of the 4 seconds, hence the 2.5 limit
    // below. The front of the file is kept, and with it the header that declares the full length.
    Kovra::test::writeBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    Music& music = Music::instance();
    {
        Kovra::test::StdoutCapture out;
        music.loadOffline(whole.c_str(), 261.0);
        EXPECT_EQ(out.text(), "");
    }
    Kovra::test::StdoutCapture out;
    music.loadOffline(cut.c_str(), 261.0);
    EXPECT_LT(music.lengthSeconds(), 2.5);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING - \"" + cut + "\" is cut short: it holds ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("of the 4.0 s its header declares"), std::string::npos) << lines[0];
}

// Other rates and mono are converted to 44100 Hz stereo, so the clock and the
// spectrum's bins keep their meaning.
TEST(OfflineMusic, OtherRatesAndMonoAreConverted)
{
    ScratchDir dir;
    // Left unconverted, 48000 Hz sound read as 44100 Hz would last about 3.27 s and peak near bin
    // 92 instead of 100.
    const std::string mp3 = makeMp3(dir, "mono48", "3 sine " + binHz(100), 48000, 1);
    Music& music = Music::instance();
    music.loadOffline(mp3.c_str(), 261.0);
    EXPECT_NEAR(music.lengthSeconds(), 3.0, 0.001);
    music.setPosition(1.5);
    Spectrum spectrum;
    spectrum.read();
    EXPECT_EQ(spectrum.peak(), 100);
    EXPECT_NEAR(spectrum.values[100], 1.0f, 0.05f);
}

struct ToneCase {
    const char* name;
    std::string synth; // sox synth arguments after the length: left, then right
    int bin;
    float magnitude;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ToneCase.
void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToneSpectrum : public testing::TestWithParam<ToneCase> {};

TEST_P(ToneSpectrum, PeaksOnTheBinWithTheToneAmplitude)
{
    const ToneCase& c = GetParam();
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "tone", "2 " + c.synth);
    Music& music = Music::instance();
    music.loadOffline(mp3.c_str(), 261.0);
    // The middle of the tone, so the analysed frames hold neither its beginning nor its end.
    music.setPosition(1.0);
    Spectrum spectrum;
    spectrum.read();
    EXPECT_EQ(spectrum.peak(), c.bin);
    EXPECT_NEAR(spectrum.values[c.bin], c.magnitude, 0.05f);
    // A Hann window spreads a centred tone over its bin and the two beside it only.
    for (int k = 0; k < 512; ++k) {
        // Leaves one bin more on each side than the window needs.
        if (std::abs(k - c.bin) > 2) {
            EXPECT_LT(spectrum.values[k], 0.01f) << "bin " << k;
        }
    }
    EXPECT_TRUE(spectrum.guardIntact());
}

// A gain of -6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5, hence the magnitude of the last
// case.
INSTANTIATE_TEST_SUITE_P(Cases, ToneSpectrum, testing::Values(
    ToneCase{"full scale on bin 64", "sine " + binHz(64), 64, 1.0f},
    ToneCase{"full scale on bin 300", "sine " + binHz(300), 300, 1.0f},
    ToneCase{"half scale on bin 10", "sine " + binHz(10) + " gain -6.0206", 10, 0.5f}
));

// One tone per channel: the channels are averaged, so each reads half.
TEST(OfflineMusic, ChannelsAreAveraged)
{
    ScratchDir dir;
    // Summed channels would read 1.0 on both bins, and a single channel would leave one of them
    // near zero.
    const std::string mp3 = makeMp3(dir, "split", "2 sine " + binHz(32) + " sine " + binHz(96));
    Music& music = Music::instance();
    music.loadOffline(mp3.c_str(), 261.0);
    music.setPosition(1.0);
    Spectrum spectrum;
    spectrum.read();
    EXPECT_NEAR(spectrum.values[32], 0.5f, 0.03f);
    EXPECT_NEAR(spectrum.values[96], 0.5f, 0.03f);
}

// The frames analysed end at the position: at the start there is nothing yet.
TEST(OfflineMusic, SpectrumAtTheStartIsSilent)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "tone", "2 sine " + binHz(64));
    Music& music = Music::instance();
    music.loadOffline(mp3.c_str(), 261.0);
    // No setPosition here: the load itself has to put the position at the start.
    Spectrum spectrum;
    spectrum.read();
    EXPECT_EQ(*std::max_element(spectrum.values.begin(), spectrum.values.begin() + 512), 0.0f);
}

TEST(OfflineMusic, SamePositionsGiveTheSameRowsAndSpectraEveryTime)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "chord", "3 pluck 220 sine 331");
    // 0.01 s is 441 frames, fewer than the 1024 analysed, so that spectrum reaches back before the
    // start. 1.234567 s falls between two frames, and 2.9999 s is about four frames from the end.
    const std::array<double, 5> positions = {0.01, 0.5, 1.234567, 2.0, 2.9999};
    std::vector<std::array<float, 600>> first;
    std::vector<double> firstRows;
    for (int run = 0; run < 2; ++run) {
        Music& music = Music::instance();
        // Reloaded on each run, so decoding has to repeat exactly as well as the analysis.
        music.loadOffline(mp3.c_str(), 261.0);
        for (size_t i = 0; i < positions.size(); ++i) {
            music.setPosition(positions[i]);
            Spectrum spectrum;
            spectrum.read();
            if (run == 0) {
                first.push_back(spectrum.values);
                firstRows.push_back(music.row());
            } else {
                EXPECT_EQ(spectrum.values, first[i]) << "position " << positions[i];
                EXPECT_EQ(music.row(), firstRows[i]);
            }
        }
    }
}

struct BadTuneCase {
    const char* name;
    std::string contents; // empty: no file at all
};

void PrintTo(const BadTuneCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadTune : public testing::TestWithParam<BadTuneCase> {};

TEST_P(BadTune, ThrowsFailedToOpenTune)
{
    ScratchDir dir;
    const std::string path = dir.file("tune.mp3");
    // With empty contents the path is never created, which makes the missing-file case.
    if (!GetParam().contents.empty())
        Kovra::test::writeBytes(path, std::vector<uint8_t>(GetParam().contents.begin(), GetParam().contents.end()));
    Music& music = Music::instance();
    Kovra::test::StdoutCapture out;
    try {
        music.loadOffline(path.c_str(), 120.0);
        FAIL() << "no exception";
    } catch (const Kovra::Kexception& failure) {
        EXPECT_STREQ(failure.what(), "Failed to open tune.");
    }
    EXPECT_EQ(music.rowsPerSecond(), 16.0); // set before the tune is opened
    // An earlier test may have left a tune loaded. After a failed load neither its row nor its
    // length may remain.
    EXPECT_EQ(music.row(), 0.0);
    EXPECT_EQ(music.lengthSeconds(), 0.0);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING - Cannot decode \"" + path + "\": ", 0), 0u) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTune, testing::Values(
    BadTuneCase{"missing file", ""},
    BadTuneCase{"text file", "this is not a soundtrack, just some text\n"},
    BadTuneCase{"random bytes", std::string(4000, '\x5a')}
));

} // namespace
