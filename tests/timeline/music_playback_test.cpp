// The live clock through a real SDL output. Run with SDL_AUDIODRIVER=dummy on
// machines without a sound card: SDL then plays silently in real time.
#include "engine/exceptions.h"
#include "tests/support/capture_stdout.h"
#include "tests/timeline/sound_files.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

using Kovra::Music;
using Kovra::test::makeMp3;
using Kovra::test::ScratchDir;
using Clock = std::chrono::steady_clock;

namespace {

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Polls the row for a while: it must never decrease.
double watchRow(double seconds)
{
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    double previous = Music::instance().row();
    while (Clock::now() < until) {
        const double row = Music::instance().row();
        EXPECT_GE(row, previous);
        previous = row;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return previous;
}

TEST(LivePlayback, RowFollowsTheWallClockAndTheSpectrumTheSound)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "tone", "5 sine 2756.25"); // bin 64
    Music& music = Music::instance();
    music.load(mp3.c_str(), 261.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(music.row(), 0.0); // nothing plays before play()

    music.play();
    watchRow(0.3);
    const Clock::time_point t1 = Clock::now();
    const double r1 = music.row();
    watchRow(2.0);
    const Clock::time_point t2 = Clock::now();
    const double r2 = music.row();
    const double rate = (r2 - r1) / secondsBetween(t1, t2);
    EXPECT_NEAR(rate, 34.8, 34.8 * 0.03);
    // The first buffer is heard one buffer after it is handed over, no later.
    EXPECT_NEAR(r2 / 34.8, secondsBetween(t1, t2) + 0.3, 0.1);

    std::array<float, 512> spectrum{};
    music.getFFT(spectrum.data());
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 64);
    EXPECT_NEAR(spectrum[64], 1.0f, 0.05f);
}

TEST(LivePlayback, PositionStaysAtTheEndOnceTheStreamHasPlayedOut)
{
    ScratchDir dir;
    const std::string mp3 = makeMp3(dir, "short", "0.5 sine 440");
    Music& music = Music::instance();
    music.load(mp3.c_str(), 261.0);
    ASSERT_EQ(music.lengthSeconds(), 0.5);
    music.play();
    EXPECT_EQ(watchRow(1.0), 0.5 * music.rowsPerSecond());
    EXPECT_EQ(watchRow(0.2), 0.5 * music.rowsPerSecond());
}

// The output is opened first: a missing tune fails after it, with the tune's message.
TEST(LivePlayback, MissingTuneFailsAfterTheOutputOpened)
{
    ScratchDir dir;
    Music& music = Music::instance();
    Kovra::test::StdoutCapture out;
    try {
        music.load(dir.file("missing.mp3").c_str(), 261.0);
        FAIL() << "no exception";
    } catch (const Kovra::Kexception& failure) {
        EXPECT_STREQ(failure.what(), "Failed to open tune.");
    }
    EXPECT_EQ(out.text().find("Fial"), std::string::npos);
    music.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(music.row(), 0.0);
}

} // namespace
