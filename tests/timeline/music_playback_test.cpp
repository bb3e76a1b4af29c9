// The live clock through a real SDL output: playing, seeking and pausing. Run
// with SDL_AUDIODRIVER=dummy on machines without a sound card: SDL then plays
// silently in real time.
#include "engine/core/exceptions.h"
#include "tests/support/capture_stdout.h"
#include "tests/timeline/sound_files.h"
#include "timeline/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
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

// The live clock in seconds.
double heardSeconds()
{
    return Music::instance().row() / Music::instance().rowsPerSecond();
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Loads a ten-second tone on the live clock.
void loadTone(const ScratchDir& dir)
{
    const std::string mp3 = makeMp3(dir, "tone", "10 sine 440");
    Music::instance().load(mp3.c_str(), 261.0);
}

// After a move to `from`, the clock runs on from there, never decreasing and
// not ahead of the wall clock beyond its estimate's wobble (held at `from`
// until the first buffer from there is heard). The dummy driver falls behind on a busy machine, so the
// lower bound only asks that it runs. `start` is read before the call that
// sets the clock going: a test descheduled between the two would otherwise
// find the clock ahead of its own wall clock.
void expectRunsOnFrom(double from, Clock::time_point start)
{
    watchRow(0.6);
    const double now = heardSeconds(); // before the wall clock, for the same reason
    const double elapsed = secondsBetween(start, Clock::now());
    // The output thread's estimate of when a buffer is heard runs late by as
    // long as that thread waited to run, and the clock closes such a gap at up
    // to 1.5x: a few milliseconds ahead on a busy machine is the estimate, not
    // a jump (a missed seek or a stale segment would be a whole buffer or more).
    EXPECT_LE(now, from + elapsed + 0.01);
    EXPECT_GE(now, from + elapsed / 2);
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
    // The rate itself is the clock's (see heard_clock_test); here it is
    // bounded above by the wall clock and below only loosely, as the dummy
    // driver falls behind on a busy machine.
    const double rate = (r2 - r1) / secondsBetween(t1, t2);
    EXPECT_LE(rate, 34.8 * 1.03);
    EXPECT_GE(rate, 34.8 * 0.5);
    // The first buffer is heard once it is handed over, no later.
    EXPECT_LE(r2 / 34.8, secondsBetween(t1, t2) + 0.3 + 0.1);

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

// Forwards, backwards, to the start: the clock is at the new place at once,
// then runs on from there.
TEST(LiveTransport, SeekWhilePlayingMovesTheClockAtOnce)
{
    ScratchDir dir;
    loadTone(dir);
    Music& music = Music::instance();
    music.play();
    watchRow(0.3);
    for (const double target : {6.0, 2.0, 0.0}) {
        SCOPED_TRACE(target);
        const Clock::time_point moved = Clock::now();
        music.setPosition(target);
        EXPECT_DOUBLE_EQ(heardSeconds(), target);
        expectRunsOnFrom(target, moved);
    }
}

// Paused, the clock holds whatever the time; unpaused, it goes on from the
// held place, with no jump.
TEST(LiveTransport, PauseHoldsTheClockAndResumeGoesOnFromThere)
{
    ScratchDir dir;
    loadTone(dir);
    Music& music = Music::instance();
    music.play();
    watchRow(0.5);
    music.pause(true);
    const double held = heardSeconds();
    EXPECT_GT(held, 0.0);
    EXPECT_LE(held, 0.55);
    sleepSeconds(0.4);
    EXPECT_EQ(heardSeconds(), held);

    const Clock::time_point going = Clock::now();
    music.pause(false);
    const double resumed = heardSeconds();
    EXPECT_GE(resumed, held);
    EXPECT_LE(resumed, held + 0.001);
    expectRunsOnFrom(held, going);
}

// A seek while paused (or before playing) moves the held clock; playing
// then starts from there.
TEST(LiveTransport, SeekWhileHeldStaysHeldThere)
{
    ScratchDir dir;
    loadTone(dir);
    Music& music = Music::instance();
    music.setPosition(3.0);
    sleepSeconds(0.2);
    EXPECT_DOUBLE_EQ(heardSeconds(), 3.0);
    const Clock::time_point playing = Clock::now();
    music.play();
    expectRunsOnFrom(3.0, playing);

    music.pause(true);
    music.setPosition(1.5);
    sleepSeconds(0.2);
    EXPECT_DOUBLE_EQ(heardSeconds(), 1.5);
    const Clock::time_point going = Clock::now();
    music.pause(false);
    expectRunsOnFrom(1.5, going);
}

TEST(LiveTransport, SeekIsKeptWithinTheSound)
{
    ScratchDir dir;
    loadTone(dir);
    Music& music = Music::instance();
    music.play();
    const double length = music.lengthSeconds();
    struct Case {
        double asked;
        double expected;
    };
    for (const Case& c : {Case{-1.0, 0.0}, Case{std::numeric_limits<double>::quiet_NaN(), 0.0},
                          Case{length + 1.0, length}, Case{1e300, length}}) {
        SCOPED_TRACE(c.asked);
        music.setPosition(c.asked);
        EXPECT_DOUBLE_EQ(heardSeconds(), c.expected);
    }
    sleepSeconds(0.2);
    EXPECT_DOUBLE_EQ(heardSeconds(), length); // at the end it stays there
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
