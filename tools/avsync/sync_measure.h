// The arithmetic of kovra-avsync, apart from any sound device: where clicks
// start in a recording, what the clock said at a moment, and the offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kovra::avsync {

// The clock read at a moment (steady-clock nanoseconds).
struct ClockReading {
    int64_t at;
    double row;
};

// Where each click starts in a recording: the first frame whose magnitude
// reaches threshold after at least quietFrames below it.
std::vector<int64_t> findClicks(const std::vector<float>& samples, float threshold, int64_t quietFrames);

// The clock's row at a moment, between the two readings around it; none
// outside the readings or where they are more than maxGap nanoseconds apart
// (the reader was kept waiting, and the clock need not have run straight).
// Readings are in time order.
std::optional<double> rowAt(const std::vector<ClockReading>& readings, double at, double maxGap);

// A recording's timing report: at a moment (steady-clock nanoseconds), the
// recorded frame being played.
struct TimingReport {
    double at;
    double frame;
};

// When a recorded frame was played: from the reports within a quarter of a
// second of it, the median of when each says it was played, so that a stray
// report or a change of the sink's latency a little way off does not move it
// (the sink's clock is taken to run with the steady clock over that span).
// None without enough reports there.
std::optional<double> playedAt(const std::vector<TimingReport>& reports, double frame, int rate);

// One click: the row it was played at and the clock's row when it was heard.
struct ClickOffset {
    double row;
    double clockRow;
    double milliseconds(double rowsPerSecond) const { return (clockRow - row) / rowsPerSecond * 1000.0; }
};

// "offset mean M ms, max X ms over N clicks (driver D)": positive when the
// clock is ahead of the sound (the picture early); max is the offset of the
// largest size, with its sign.
std::string summary(const std::vector<ClickOffset>& clicks, double rowsPerSecond, const std::string& driver);

} // namespace Kovra::avsync
