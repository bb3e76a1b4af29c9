#include "timeline/heard_clock.h"

#include <algorithm>
#include <chrono>

namespace Kovra {

HeardClock::HeardClock(int64_t bufferFramesValue, int sampleRate)
    : bufferFrames(double(bufferFramesValue))
    , framesPerNanosecond(sampleRate / 1e9)
{
}

void HeardClock::setLength(int64_t frames)
{
    length.store(frames, std::memory_order_relaxed);
}

void HeardClock::publish(int64_t bufferStartFrame, int64_t nowNanoseconds) noexcept
{
    const uint32_t before = sequence.load(std::memory_order_relaxed);
    sequence.store(before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    startFrame.store(bufferStartFrame, std::memory_order_relaxed);
    stamp.store(nowNanoseconds, std::memory_order_relaxed);
    sequence.store(before + 2, std::memory_order_release);
    published.store(true, std::memory_order_release);
}

double HeardClock::heardFrames(int64_t nowNanoseconds) const noexcept
{
    if (!published.load(std::memory_order_acquire))
        return 0.0;
    int64_t start;
    int64_t when;
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        start = startFrame.load(std::memory_order_relaxed);
        when = stamp.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    // Between buffers the sound runs on at the sample rate, but never beyond
    // the buffer the device was last given: a late callback holds the clock.
    const double since = std::clamp(double(nowNanoseconds - when) * framesPerNanosecond, 0.0, bufferFrames);
    double heard = std::min(double(start) + since, double(length.load(std::memory_order_relaxed)));

    double previous = latest.load(std::memory_order_relaxed);
    while (heard > previous && !latest.compare_exchange_weak(previous, heard, std::memory_order_relaxed)) {
    }
    return std::max(heard, previous);
}

int64_t HeardClock::steadyNanoseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Kovra

