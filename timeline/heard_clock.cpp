/*
 * Keeps a smoothed playing position that one writer updates and readers query without a lock.
 * publish starts a new line at the latest estimate and adds the gap to the position shown so far,
 * which evaluate then fades out. heardFrames passes each result through latest, shared by all
 * readers, so that answers do not go back within a segment. hold and jump pin the line by making
 * low and high equal, and the next publish raises high again. These three read, change and rewrite
 * the line, so they must not overlap.
 */
#include "timeline/heard_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Kovra {

namespace {

constexpr int kSegmentShift = 48;
constexpr uint64_t kFramesMask = (uint64_t(1) << kSegmentShift) - 1;
constexpr double kFrameSteps = 256.0; // resolution of the largest-answer record

} // namespace

HeardClock::HeardClock(int sampleRate)
    : framesPerNanosecond(sampleRate / 1e9)
{
}

void HeardClock::setLength(int64_t frames)
{
    length.store(frames, std::memory_order_relaxed);
}

HeardClock::Line HeardClock::read() const noexcept
{
    Line line;
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        line.since = since.load(std::memory_order_relaxed);
        line.estimate = estimate.load(std::memory_order_relaxed);
        line.gap = gap.load(std::memory_order_relaxed);
        line.ramp = ramp.load(std::memory_order_relaxed);
        line.low = low.load(std::memory_order_relaxed);
        line.high = high.load(std::memory_order_relaxed);
        line.segment = segment.load(std::memory_order_relaxed);
        // Keeps the field loads above from moving past the second look at sequence; without it a
        // half-written line could pass as whole.
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && sequence.load(std::memory_order_relaxed) == before)
            return line;
    }
}

void HeardClock::write(const Line& line) noexcept
{
    const uint32_t before = sequence.load(std::memory_order_relaxed);
    sequence.store(before + 1, std::memory_order_relaxed);
    // Orders the odd count before the fields: a reader that picks up any new field also finds the
    // count changed and reads again.
    std::atomic_thread_fence(std::memory_order_release);
    since.store(line.since, std::memory_order_relaxed);
    estimate.store(line.estimate, std::memory_order_relaxed);
    gap.store(line.gap, std::memory_order_relaxed);
    ramp.store(line.ramp, std::memory_order_relaxed);
    low.store(line.low, std::memory_order_relaxed);
    high.store(line.high, std::memory_order_relaxed);
    segment.store(line.segment, std::memory_order_relaxed);
    sequence.store(before + 2, std::memory_order_release);
}

double HeardClock::evaluate(const Line& line, int64_t nowNanoseconds) const noexcept
{
    const double elapsed = double(nowNanoseconds - line.since);
    double heard = line.estimate + elapsed * framesPerNanosecond;
    // With a gap of 100 frames and a ramp of 250 ms, 125 ms in adds 50. A reader's time may lie
    // before since, so elapsed is kept from going below 0, which would enlarge the gap.
    if (elapsed < double(line.ramp))
        heard += line.gap * (1.0 - std::max(elapsed, 0.0) / double(line.ramp));
    const double end = std::min(line.high, double(length.load(std::memory_order_relaxed)));
    // A late buffer holds the clock at the last frame handed over; the
    // segment's start holds it until the first frame is heard.
    return std::max(line.low, std::min(heard, end));
}

void HeardClock::publish(int64_t firstFrame, int64_t count, int64_t heardAtNanoseconds,
                         int64_t nowNanoseconds) noexcept
{
    const double shown = heardFrames(nowNanoseconds);
    Line line = read();
    // Asked of the line itself, not of shown, because shown may come from latest, which is rounded
    // up and can lie slightly above low.
    const bool held = evaluate(line, nowNanoseconds) <= line.low;
    const double estimateNow = double(firstFrame) + double(nowNanoseconds - heardAtNanoseconds) * framesPerNanosecond;
    // With low at 1000, an estimate of 900 gives gap 0 and the clamp waits at 1000; an estimate of
    // 1200 gives -200, so the position starts at 1000 and catches up.
    if (held) {
        // Waiting at the segment's start is no error: run from there once the
        // estimate gets there, or catch up from there if it already has.
        line.gap = std::min(line.low - estimateNow, 0.0);
    } else {
        line.gap = shown - estimateNow;
    }
    line.since = nowNanoseconds;
    line.estimate = estimateNow;
    // The ramp grows with the gap to respect kMaxSlew: at 44100 Hz a gap of 22050 frames takes
    // about one second, while one of 4410 would need 200 ms and gets the minimum of 250 ms.
    line.ramp = std::max(kRampNanoseconds, int64_t(std::ceil(std::abs(line.gap) / (kMaxSlew * framesPerNanosecond))));
    line.high = double(firstFrame + count);
    write(line);
}

double HeardClock::hold(int64_t nowNanoseconds) noexcept
{
    const double here = heardFrames(nowNanoseconds);
    Line line = read();
    line.low = here;
    line.high = here;
    write(line);
    return here;
}

void HeardClock::jump(double frame) noexcept
{
    Line line = read();
    line.low = frame;
    line.high = frame;
    // The new number lets heardFrames accept a position below the largest one recorded for the old
    // segment.
    ++line.segment;
    write(line);
}

double HeardClock::heardFrames(int64_t nowNanoseconds) const noexcept
{
    const Line line = read();
    const double heard = evaluate(line, nowNanoseconds);
    const uint16_t mySegment = uint16_t(line.segment);
    // Rounding up keeps the record from falling below the answer just given: 100.001 frames is
    // stored as 25601 steps, about 100.004.
    const uint64_t mine = (uint64_t(mySegment) << kSegmentShift) | uint64_t(std::ceil(heard * kFrameSteps));

    uint64_t previous = latest.load(std::memory_order_relaxed);
    for (;;) {
        // The signed 16-bit difference survives the wrap of the segment number: 0 after 65535
        // gives 1, which is newer.
        const auto newer = int16_t(uint16_t(mySegment - uint16_t(previous >> kSegmentShift)));
        if (newer < 0)
            return heard; // a seek came after this line was read: nothing to compare with
        if (newer == 0) {
            const double best = double(previous & kFramesMask) / kFrameSteps;
            if (best >= heard)
                return best;
        }
        // On failure previous is reloaded with the value now stored, so the next pass compares
        // against what another thread recorded.
        if (latest.compare_exchange_weak(previous, mine, std::memory_order_relaxed))
            return heard;
    }
}

int64_t HeardClock::steadyNanoseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Kovra
