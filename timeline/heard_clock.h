// Where the sound being heard is, in stream frames. The audio thread publishes,
// once per device buffer, which stream frame the buffer it just handed over
// starts with (frames consumed minus the device buffer) and when; the main
// thread reads the position at any moment without locks, advanced smoothly by
// the wall clock since that publication.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kovra {

class HeardClock {
public:
    HeardClock(int64_t bufferFrames, int sampleRate);

    // Before playing: how long the stream is; the position never passes it.
    void setLength(int64_t frames);

    // Audio thread, once per buffer: the stream frame the buffer starts with, and now.
    void publish(int64_t bufferStartFrame, int64_t nowNanoseconds) noexcept;

    // Any thread: the heard position at nowNanoseconds, in (fractional) frames.
    // 0 until the first publication; never more than one buffer past the last
    // one, never past the length, never less than an earlier answer.
    double heardFrames(int64_t nowNanoseconds) const noexcept;

    static int64_t steadyNanoseconds() noexcept;

private:
    const double bufferFrames;
    const double framesPerNanosecond;
    std::atomic<int64_t> length{0};

    // A sequence lock: odd while the audio thread writes the pair, so a reader
    // that raced a write sees the count change and reads again.
    std::atomic<uint32_t> sequence{0};
    std::atomic<int64_t> startFrame{0};
    std::atomic<int64_t> stamp{0};
    std::atomic<bool> published{false};

    mutable std::atomic<double> latest{0.0}; // the largest answer so far
};

} // namespace Kovra
