// The heard position between device buffers, across holds and seeks.
#include "timeline/heard_clock.h"

#include <gtest/gtest.h>

using Kovra::HeardClock;

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds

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

TEST(HeardClock, RunsAtTheSampleRateFromWhenTheBufferIsHeard)
{
    LongClock clock(100000);
    clock.publish(10240, 1024, 1000 * kMs);
    EXPECT_EQ(clock.heardFrames(1000 * kMs), 10240.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1010 * kMs), 10240.0 + 441.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1020 * kMs), 10240.0 + 882.0);
}

// A late buffer holds the clock at the last frame handed over.
TEST(HeardClock, NeverPassesTheLastFrameHandedOver)
{
    LongClock clock(100000);
    clock.publish(2048, 1024, 0);
    EXPECT_EQ(clock.heardFrames(500 * kMs), 2048.0 + 1024.0);
}

TEST(HeardClock, StopsAtTheLength)
{
    LongClock clock(2500);
    clock.publish(2048, 452, 0);
    EXPECT_EQ(clock.heardFrames(20 * kMs), 2500.0);
    clock.publish(2500, 0, 30 * kMs); // past the end the device gets silence
    EXPECT_EQ(clock.heardFrames(60 * kMs), 2500.0);
}

// A buffer that comes early starts behind where the clock already is: the
// answer waits rather than going back.
TEST(HeardClock, NeverGoesBackwardsWithinASegment)
{
    LongClock clock(100000);
    clock.publish(0, 1024, 0);
    const double before = clock.heardFrames(20 * kMs); // 882 frames
    clock.publish(800, 1024, 20 * kMs);
    EXPECT_EQ(clock.heardFrames(20 * kMs), before);
    EXPECT_EQ(clock.heardFrames(21 * kMs), before);
    EXPECT_DOUBLE_EQ(clock.heardFrames(30 * kMs), 800.0 + 441.0);
}

// Held, the clock stays put whatever the time; the next buffer (which starts
// where it was held) lets it run again once that buffer is heard.
TEST(HeardClock, HoldsUntilTheNextBufferIsHeard)
{
    LongClock clock(100000);
    clock.publish(4410, 1024, 0);
    EXPECT_DOUBLE_EQ(clock.hold(10 * kMs), 4410.0 + 441.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(900 * kMs), 4410.0 + 441.0);
    clock.publish(4851, 1024, 1000 * kMs);
    EXPECT_DOUBLE_EQ(clock.heardFrames(990 * kMs), 4851.0);
    EXPECT_DOUBLE_EQ(clock.heardFrames(1010 * kMs), 4851.0 + 441.0);
}

// A seek goes anywhere, backwards too, at once; the clock then waits there
// until the first buffer from there is heard.
TEST(HeardClock, JumpsToASeekBackwardsOrForwards)
{
    struct Case {
        double target;
    };
    for (const Case& c : {Case{0.0}, Case{1000.0}, Case{60000.0}}) {
        SCOPED_TRACE(c.target);
        LongClock clock(100000);
        clock.publish(20000, 1024, 0);
        EXPECT_DOUBLE_EQ(clock.heardFrames(10 * kMs), 20441.0);
        clock.jump(c.target);
        EXPECT_EQ(clock.heardFrames(11 * kMs), c.target);
        EXPECT_EQ(clock.heardFrames(50 * kMs), c.target);
        clock.publish(int64_t(c.target), 1024, 100 * kMs);
        EXPECT_EQ(clock.heardFrames(60 * kMs), c.target);
        EXPECT_DOUBLE_EQ(clock.heardFrames(110 * kMs), c.target + 441.0);
    }
}

} // namespace
