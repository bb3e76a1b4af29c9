/*
 * Plays a generated click track and polls the music clock until the end row or a deadline, pairing
 * each row with the steady-clock time of its reading.
 */
#include "tools/avsync/play_watch.h"

#include "timeline/heard_clock.h"
#include "tools/avsync/click_track.h"

#include <chrono>
#include <thread>

namespace Kovra::avsync {

namespace {

// A reading the thread was interrupted in has no one moment.
constexpr int64_t kReadingSpread = 100'000;

} // namespace

std::vector<ClockReading> playClicksAndWatch(Kovra::Music& music, int bufferFrames)
{
    ClickTrack track = makeClickTrack(clickRowsPerSecond(), kRowsApart, kSeconds);
    music.loadSound(std::move(track.sound), kBpm, bufferFrames);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const double endRow = music.lengthSeconds() * music.rowsPerSecond();
    // Ten seconds beyond the sound's length, so a clock that stalls cannot keep the loop running.
    const int64_t deadline = HeardClock::steadyNanoseconds() + int64_t((music.lengthSeconds() + 10.0) * 1e9);
    std::vector<ClockReading> readings;
    music.play();
    for (;;) {
        const int64_t before = HeardClock::steadyNanoseconds();
        const double row = music.row();
        const int64_t after = HeardClock::steadyNanoseconds();
        // The row was read somewhere between the two times, so the midpoint is off by at most half
        // the spread: 1000 and 1400 give 1200.
        if (after - before < kReadingSpread)
            readings.push_back({before + (after - before) / 2, row});
        if (row >= endRow || after > deadline)
            return readings;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace Kovra::avsync
