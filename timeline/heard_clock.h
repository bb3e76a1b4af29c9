// Where the sound being heard is, in stream frames. The audio thread publishes,
// for each buffer it hands over, which stream frames it holds and when the
// first of them will be heard; the main thread reads the position at any
// moment without locks, advanced smoothly by the wall clock from there.
//
// The position runs within a segment: from where playing last started (a seek,
// or 0) up to the last frame handed over. A seek starts a new segment, the only
// way the position goes back; a hold (pause) keeps it where it is.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kovra {

class HeardClock {
public:
    explicit HeardClock(int sampleRate);

    // How long the stream is; the position never passes it.
    void setLength(int64_t frames);

    // Audio thread, once per buffer: stream frames [firstFrame, firstFrame +
    // count) were handed over, firstFrame to be heard at heardAtNanoseconds.
    void publish(int64_t firstFrame, int64_t count, int64_t heardAtNanoseconds) noexcept;

    // With the audio thread shut out (it publishes nothing meanwhile).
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
    struct Line {
        double anchorFrame; // heard at anchorTime, running at the sample rate
        int64_t anchorTime;
        double low;         // the segment's start: no earlier
        double high;        // the last frame handed over: no later
        uint32_t segment;
    };

    Line read() const noexcept;
    void write(const Line& line) noexcept;
    double evaluate(const Line& line, int64_t nowNanoseconds) const noexcept;

    const double framesPerNanosecond;
    std::atomic<int64_t> length{0};

    // A sequence lock: odd while a writer writes the line, so a reader that
    // raced a write sees the count change and reads again. Writers are never
    // concurrent (the audio thread, or a caller that shut it out).
    std::atomic<uint32_t> sequence{0};
    std::atomic<double> anchorFrame{0.0};
    std::atomic<int64_t> anchorTime{0};
    std::atomic<double> low{0.0};
    std::atomic<double> high{0.0};
    std::atomic<uint32_t> segment{0};

    // The largest answer so far: its segment number in the top 16 bits, the
    // frames in 1/256ths (rounded up) below, so one compare-exchange keeps both.
    mutable std::atomic<uint64_t> latest{0};
};

} // namespace Kovra
