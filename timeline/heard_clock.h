// Where the sound being heard is, in stream frames. The output's thread
// publishes, for each buffer it hands over, which stream frames it holds and
// when the first of them will be heard; any thread reads the position at any
// moment without locks, advanced by the wall clock from there.
//
// Those estimates wobble from one buffer to the next (callbacks come early or
// late, a latency reading is a little off) and move when the output's latency
// changes. The answer never jumps for that: it keeps running from where it is
// and closes the gap to the newest estimate over a short ramp, going at least
// half and at most one and a half times the sample rate.
//
// The position runs within a segment: from where playing last started (a
// seek, or 0) up to the last frame handed over. A seek starts a new segment,
// the only way the position goes back; a hold (pause) keeps it where it is.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kovra {

class HeardClock {
public:
    // The shortest ramp over which a gap to a new estimate is closed.
    static constexpr int64_t kRampNanoseconds = 250'000'000;
    // The most the ramp may speed the position up or slow it down.
    static constexpr double kMaxSlew = 0.5;

    explicit HeardClock(int sampleRate);

    // How long the stream is; the position never passes it.
    void setLength(int64_t frames);

    // The output's thread, once per buffer at nowNanoseconds: stream frames
    // [firstFrame, firstFrame + count) were handed over, firstFrame to be heard
    // at heardAtNanoseconds.
    void publish(int64_t firstFrame, int64_t count, int64_t heardAtNanoseconds, int64_t nowNanoseconds) noexcept;

    // With the output's thread shut out (it publishes nothing meanwhile).
    // Holds the position where it is at nowNanoseconds and returns it; the
    // next publication lets it run again from there.
    double hold(int64_t nowNanoseconds) noexcept;
    // A new segment held at frame (a seek, possibly backwards).
    void jump(double frame) noexcept;

    // Any thread: the heard position at nowNanoseconds, in (fractional) frames.
    // 0 until the first publication; never past the last frame handed over nor
    // the length; never less than an earlier answer in the same segment.
    double heardFrames(int64_t nowNanoseconds) const noexcept;

    static int64_t steadyNanoseconds() noexcept;

private:
    // The answer: from `since`, the newest estimate running at the sample rate
    // plus a gap that shrinks linearly to nothing over `ramp`, kept between
    // the segment's start and the last frame handed over.
    struct Line {
        int64_t since;
        double estimate; // the estimated heard frame at `since`
        double gap;      // the answer minus the estimate at `since`
        int64_t ramp;
        double low;
        double high;
        uint32_t segment;
    };

    Line read() const noexcept;
    void write(const Line& line) noexcept;
    double evaluate(const Line& line, int64_t nowNanoseconds) const noexcept;

    const double framesPerNanosecond;
    std::atomic<int64_t> length{0};

    // A sequence lock: odd while a writer writes the line, so a reader that
    // raced a write sees the count change and reads again. Writers are never
    // concurrent (the output's thread, or a caller that shut it out).
    std::atomic<uint32_t> sequence{0};
    std::atomic<int64_t> since{0};
    std::atomic<double> estimate{0.0};
    std::atomic<double> gap{0.0};
    std::atomic<int64_t> ramp{1};
    std::atomic<double> low{0.0};
    std::atomic<double> high{0.0};
    std::atomic<uint32_t> segment{0};

    // The largest answer so far: its segment number in the top 16 bits, the
    // frames in 1/256ths (rounded up) below, so one compare-exchange keeps both.
    mutable std::atomic<uint64_t> latest{0};
};

} // namespace Kovra
