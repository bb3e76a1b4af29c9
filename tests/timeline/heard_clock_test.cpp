// The heard position between device buffers: smooth under wobbling and
// changing estimates, held by a pause, moved by a seek.
#include "timeline/heard_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using Kovra::HeardClock;

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds
constexpr double kFramesPerMs = 44.1;

// A clock at 44100 Hz over a stream of the given length.
struct LongClock : HeardClock {
    explicit LongClock(int64_t frames)
        : HeardClock(44100)
    {
        setLength(frames);
    }
};

TEST(HeardClock, ZeroUntilTheFirstBuffer)
{
    LongClock clock(100000);
    EXPECT_EQ(clock.heardFrames(5 * kMs), 0.0);
}

// The first buffer of a segment is waited for, then the clock runs from it.
TEST(HeardClock, RunsAtTheSampleRateOnceTheFirstFrameIsHeard)
{
    LongClock clock(100000);
    clock.jump(10240.0);
    clock.publish(10240, 1024, 1000 * kMs, 980 * kMs);
    EXPECT_EQ(clock.heardFrames(990 * kMs), 10240.0);
    EXPECT_EQ(clock.heardFrames(1000 * kMs), 10240.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1010 * kMs), 10240.0 + 441.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1020 * kMs), 10240.0 + 882.0);
}

// A late buffer holds the clock at the last frame handed over.
TEST(HeardClock, NeverPassesTheLastFrameHandedOver)
{
    LongClock clock(100000);
    clock.jump(2048.0);
    clock.publish(2048, 1024, 0, 0);
    EXPECT_EQ(clock.heardFrames(500 * kMs), 2048.0 + 1024.0);
}

TEST(HeardClock, StopsAtTheLength)
{
    LongClock clock(2500);
    clock.jump(2048.0);
    clock.publish(2048, 452, 0, 0);
    EXPECT_EQ(clock.heardFrames(20 * kMs), 2500.0);
    clock.publish(2500, 0, 30 * kMs, 30 * kMs); // past the end the device gets silence
    EXPECT_EQ(clock.heardFrames(60 * kMs), 2500.0);
}

// Plays a stream into the clock from time 0: buffer k of 1024 frames handed
// over at k * 23.2 ms (up to jitter ms early or late, at random), its first
// frame heard latencyMs(t) after it is handed over. Reads the clock every
// millisecond and hands check the time, the answer and the newest estimate.
void play(HeardClock& clock, double seconds, double jitter, const std::function<double(double)>& latencyMs,
          const std::function<void(double ms, double answer, double estimate)>& check)
{
    std::srand(7);
    const double periodMs = 1024 / kFramesPerMs;
    int64_t buffer = 0;
    double handOverMs = 0.0;
    double anchorFrame = 0.0;
    double anchorMs = 0.0;
    for (int ms = 0; ms < int(seconds * 1000); ++ms) {
        while (handOverMs <= ms) {
            const double heardMs = handOverMs + latencyMs(handOverMs);
            clock.publish(buffer * 1024, 1024, int64_t(heardMs * kMs), int64_t(handOverMs * kMs));
            anchorFrame = double(buffer * 1024);
            anchorMs = heardMs;
            ++buffer;
            handOverMs = double(buffer) * periodMs + jitter * (2.0 * std::rand() / RAND_MAX - 1.0);
        }
        check(ms, clock.heardFrames(ms * kMs), anchorFrame + (ms - anchorMs) * kFramesPerMs);
    }
}

// Checks between readings a millisecond apart: never back, and never faster
// or slower than the ramp allows (no jump at a buffer).
struct Smoothness {
    double previous = 0.0;
    void operator()(double answer)
    {
        const double step = answer - previous;
        EXPECT_GE(step, 0.0);
        if (previous > 0.0) {
            EXPECT_GE(step, (1.0 - HeardClock::kMaxSlew) * kFramesPerMs - 1e-6);
            EXPECT_LE(step, (1.0 + HeardClock::kMaxSlew) * kFramesPerMs + 1e-6);
        }
        previous = answer;
    }
};

// Buffers that come early or late say slightly different things; the clock
// runs smoothly through them, near what they say on average.
TEST(HeardClock, RunsSmoothlyThroughEstimatesThatWobble)
{
    for (const double jitter : {0.0, 2.0, 8.0}) {
        SCOPED_TRACE(jitter);
        LongClock clock(10000000);
        Smoothness smooth;
        double worst = 0.0;
        play(clock, 3.0, jitter, [](double) { return 30.0; }, [&](double ms, double answer, double) {
            if (ms > 100.0)
                smooth(answer);
            if (ms > 500.0)
                worst = std::max(worst, std::abs(answer - (ms - 30.0) * kFramesPerMs) / kFramesPerMs);
        });
        EXPECT_LT(worst, jitter / 2 + 0.05) << "ms from the sound";
    }
}

// The output's latency changes while playing (another stream, a Bluetooth
// sink): the clock goes over to the new estimate within a second or two,
// smoothly, never back.
TEST(HeardClock, FollowsALatencyThatChanges)
{
    struct Case {
        double before;
        double after;
    };
    for (const Case& c : {Case{20.0, 150.0}, Case{150.0, 20.0}, Case{20.0, 25.0}}) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
        LongClock clock(10000000);
        Smoothness smooth;
        double worstAfter = 0.0;
        play(clock, 4.0, 0.0, [&](double ms) { return ms < 1000.0 ? c.before : c.after; },
             [&](double ms, double answer, double estimate) {
                 if (ms > 500.0)
                     smooth(answer);
                 if (ms > 2500.0)
                     worstAfter = std::max(worstAfter, std::abs(answer - estimate) / kFramesPerMs);
             });
        EXPECT_LT(worstAfter, 0.5) << "ms from the estimate 1.5 s after the change";
    }
}

// Held, the clock stays put whatever the time; the next buffer (which starts
// where it was held) lets it run again once that buffer is heard.
TEST(HeardClock, HoldsUntilTheNextBufferIsHeard)
{
    LongClock clock(100000);
    clock.jump(4410.0);
    clock.publish(4410, 1024, 0, 0);
    EXPECT_DOUBLE_EQ(clock.hold(10 * kMs), 4410.0 + 441.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(900 * kMs), 4410.0 + 441.0);
    clock.publish(4851, 1024, 1000 * kMs, 980 * kMs);
    EXPECT_DOUBLE_EQ(clock.heardFrames(990 * kMs), 4851.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1010 * kMs), 4851.0 + 441.0);
}

// A seek goes anywhere, backwards too, at once; the clock then waits there
// until the first buffer from there is heard.
TEST(HeardClock, JumpsToASeekBackwardsOrForwards)
{
    for (const double target : {0.0, 1000.0, 60000.0}) {
        SCOPED_TRACE(target);
        LongClock clock(100000);
        clock.jump(20000.0);
        clock.publish(20000, 1024, 0, 0);
        EXPECT_DOUBLE_EQ(clock.heardFrames(10 * kMs), 20441.0);
        clock.jump(target);
        EXPECT_EQ(clock.heardFrames(11 * kMs), target);
        EXPECT_EQ(clock.heardFrames(50 * kMs), target);
        clock.publish(int64_t(target), 1024, 100 * kMs, 50 * kMs);
        EXPECT_EQ(clock.heardFrames(60 * kMs), target);
        EXPECT_DOUBLE_EQ(clock.heardFrames(110 * kMs), target + 441.0);
    }
}

} // namespace
