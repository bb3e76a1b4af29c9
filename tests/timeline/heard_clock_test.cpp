// The heard position between device callbacks.
#include "timeline/heard_clock.h"

#include <gtest/gtest.h>

using Kovra::HeardClock;

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds

TEST(HeardClock, ZeroUntilTheFirstBuffer)
{
    HeardClock clock(1024, 44100);
    clock.setLength(100000);
    EXPECT_EQ(clock.heardFrames(5 * kMs), 0.0);
}

TEST(HeardClock, RunsAtTheSampleRateFromTheLastBuffer)
{
    HeardClock clock(1024, 44100);
    clock.setLength(100000);
    clock.publish(10240, 1000 * kMs);
    EXPECT_EQ(clock.heardFrames(1000 * kMs), 10240.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1010 * kMs), 10240.0 + 441.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1020 * kMs), 10240.0 + 882.0);
}

// A late callback holds the clock at the end of what the device was given.
TEST(HeardClock, NeverRunsMoreThanOneBufferAhead)
{
    HeardClock clock(1024, 44100);
    clock.setLength(100000);
    clock.publish(2048, 0);
    EXPECT_EQ(clock.heardFrames(500 * kMs), 2048.0 + 1024.0);
}

TEST(HeardClock, StopsAtTheLength)
{
    HeardClock clock(1024, 44100);
    clock.setLength(2500);
    clock.publish(2048, 0);
    EXPECT_EQ(clock.heardFrames(20 * kMs), 2500.0);
    clock.publish(2500, 30 * kMs); // past the end the device gets silence
    EXPECT_EQ(clock.heardFrames(60 * kMs), 2500.0);
}

// A callback that comes early starts its buffer behind where the smooth clock
// already is: the answer waits rather than going back.
TEST(HeardClock, NeverGoesBackwards)
{
    HeardClock clock(1024, 44100);
    clock.setLength(100000);
    clock.publish(0, 0);
    const double before = clock.heardFrames(20 * kMs); // 882 frames
    clock.publish(800, 20 * kMs);
    EXPECT_EQ(clock.heardFrames(20 * kMs), before);
    EXPECT_EQ(clock.heardFrames(21 * kMs), before);
    EXPECT_DOUBLE_EQ(clock.heardFrames(30 * kMs), 800.0 + 441.0);
}

} // namespace
