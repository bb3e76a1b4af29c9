// The arithmetic of kovra-avsync: the click track, finding clicks in a
// recording, placing a recorded frame in time, reading the clock in between.
#include "tools/avsync/click_track.h"
#include "tools/avsync/sync_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kovra::avsync;

namespace {

constexpr double kRowsPerSecond = 34.8;

TEST(ClickTrack, ClicksAtTheFramesNearestTheirRows)
{
    const ClickTrack track = makeClickTrack(kRowsPerSecond, 16, 2.0);
    // Rows 16, 32, 48 and 64 fit in two seconds (69.6 rows).
    ASSERT_EQ(track.clickFrames.size(), 4u);
    for (size_t i = 0; i < track.clickFrames.size(); ++i) {
        const double row = 16.0 * double(i + 1);
        EXPECT_EQ(track.clickFrames[i], std::llround(row / kRowsPerSecond * 44100)) << row;
        EXPECT_NEAR(rowOfFrame(track.clickFrames[i], kRowsPerSecond), row, 0.5 * kRowsPerSecond / 44100);
    }
    // Silence but for the clicks, which start exactly there, on both channels.
    const std::vector<float>& samples = track.sound->samples;
    EXPECT_EQ(samples.size(), size_t(2 * 88200));
    std::vector<float> left;
    for (size_t i = 0; i < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]);
        left.push_back(samples[i]);
    }
    EXPECT_EQ(findClicks(left, 0.2f, 2000), track.clickFrames);
}

TEST(FindClicks, EachClickOnceAtItsFirstLoudFrame)
{
    struct Case {
        const char* what;
        std::vector<float> samples;
        std::vector<int64_t> clicks;
    };
    const std::vector<Case> cases = {
        {"silence", std::vector<float>(100, 0.0f), {}},
        {"below the threshold", {0.0f, 0.1f, -0.15f, 0.0f}, {}},
        {"a click of several frames", {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}, {2}},
        {"downwards", {0.0f, -0.5f, 0.0f}, {1}},
        {"at the very start", {0.5f, 0.0f}, {0}},
        {"two apart", {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f}, {0, 5}},
        {"ringing too soon after", {0.5f, 0.0f, 0.0f, 0.3f, 0.0f}, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findClicks(c.samples, 0.2f, 4), c.clicks) << c.what;
}

TEST(RowAt, BetweenCloseReadingsOnlyInsideThem)
{
    const std::vector<ClockReading> readings = {{1000, 10.0}, {2000, 12.0}, {4000, 12.0}, {9000, 20.0}};
    const double gap = 2000.0;
    EXPECT_EQ(rowAt(readings, 1000.0, gap), 10.0);
    EXPECT_DOUBLE_EQ(*rowAt(readings, 1500.0, gap), 11.0);
    EXPECT_EQ(rowAt(readings, 3000.0, gap), 12.0);
    EXPECT_EQ(rowAt(readings, 4000.0, gap), 12.0);
    EXPECT_FALSE(rowAt(readings, 999.0, gap));
    EXPECT_FALSE(rowAt(readings, 5000.0, gap)) << "readings 5000 ns apart";
    EXPECT_FALSE(rowAt(readings, 9001.0, gap));
    EXPECT_FALSE(rowAt({}, 1000.0, gap));
}

// Reports every 5 ms of a recording played from `start` ns, the frame being
// played then, off by up to `wobble` frames, stepping by `step` frames at 1 s,
// every tenth one `stray` frames off.
std::vector<TimingReport> reports(double start, double wobble, double step, double stray = 0.0)
{
    std::vector<TimingReport> all;
    for (int i = 0; i < 400; ++i) {
        const double at = start + i * 5e6;
        const double played = (at - start) / 1e9 * 44100 + (i % 2 ? wobble : -wobble) + (i >= 200 ? step : 0.0)
            + (i % 10 == 3 ? stray : 0.0);
        all.push_back({at, played});
    }
    return all;
}

TEST(PlayedAt, FromTheReportsAroundTheFramePastStrayOnesAndSteps)
{
    const double start = 5e12; // steady clocks count from boot
    // Half a second in: 22050 frames, reports wobbling or straying or not.
    EXPECT_NEAR(*playedAt(reports(start, 0.0, 0.0), 22050, 44100), start + 0.5e9, 1e3);
    EXPECT_NEAR(*playedAt(reports(start, 20.0, 0.0), 22050, 44100), start + 0.5e9, 0.5e6);
    EXPECT_NEAR(*playedAt(reports(start, 0.0, 0.0, 300.0), 22050, 44100), start + 0.5e9, 1e3);
    // After the server's latency moved by 10 ms at one second, frames there
    // follow the new reports; frames before it the old ones.
    const std::vector<TimingReport> stepped = reports(start, 0.0, -441.0);
    EXPECT_NEAR(*playedAt(stepped, 1.1 * 44100 - 441, 44100), start + 1.1e9, 1e3);
    EXPECT_NEAR(*playedAt(stepped, 0.95 * 44100, 44100), start + 0.95e9, 1e3);
}

TEST(PlayedAt, NoneWithoutEnoughReports)
{
    EXPECT_FALSE(playedAt({}, 100.0, 44100));
    const std::vector<TimingReport> few = {{0.0, 0.0}, {5e6, 220.5}, {10e6, 441.0}};
    EXPECT_FALSE(playedAt(few, 220.0, 44100));
    // Far from every report.
    EXPECT_FALSE(playedAt(reports(0.0, 0.0, 0.0), 10 * 44100, 44100));
}

TEST(Summary, MeanWithSignAndTheLargestOffsetEitherWay)
{
    // Offsets of +2, -6 and +1 ms at 34.8 rows a second.
    const auto offset = [](double row, double ms) { return ClickOffset{row, row + ms / 1000.0 * kRowsPerSecond}; };
    const std::vector<ClickOffset> clicks = {offset(16, 2.0), offset(32, -6.0), offset(48, 1.0)};
    EXPECT_NEAR(clicks[1].milliseconds(kRowsPerSecond), -6.0, 1e-9);
    EXPECT_EQ(summary(clicks, kRowsPerSecond, "pulseaudio"),
              "offset mean -1.0 ms, max -6.0 ms over 3 clicks (driver pulseaudio)");
    EXPECT_EQ(summary({}, kRowsPerSecond, "sdl-alsa"), "offset mean +0.0 ms, max +0.0 ms over 0 clicks (driver sdl-alsa)");
}

} // namespace
