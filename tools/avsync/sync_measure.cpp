#include "tools/avsync/sync_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kovra::avsync {

std::vector<int64_t> findClicks(const std::vector<float>& samples, float threshold, int64_t quietFrames)
{
    std::vector<int64_t> clicks;
    int64_t quiet = quietFrames; // the recording starts quiet
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= quietFrames)
            clicks.push_back(int64_t(i));
        quiet = 0;
    }
    return clicks;
}

std::optional<double> rowAt(const std::vector<ClockReading>& readings, double at, double maxGap)
{
    const auto after = std::lower_bound(readings.begin(), readings.end(), at,
                                        [](const ClockReading& reading, double time) { return double(reading.at) < time; });
    if (after == readings.end())
        return std::nullopt;
    if (double(after->at) == at)
        return after->row;
    if (after == readings.begin())
        return std::nullopt;
    const ClockReading& before = *(after - 1);
    if (double(after->at - before.at) > maxGap)
        return std::nullopt;
    const double share = (at - double(before.at)) / double(after->at - before.at);
    return before.row + share * (after->row - before.row);
}

namespace {

// The reports within this of a frame place it, if there are enough of them
// (the recorder asks for one every few milliseconds).
constexpr double kNearSeconds = 0.25;
constexpr size_t kNearReports = 10;

} // namespace

std::optional<double> playedAt(const std::vector<TimingReport>& reports, double frame, int rate)
{
    // Each report says when frame 0 was played, had the sink played on
    // steadily since; the median of those near the frame is not moved by a
    // stray report, nor by a change of the sink's latency further away.
    std::vector<double> starts;
    for (const TimingReport& report : reports)
        if (std::abs(report.frame - frame) <= kNearSeconds * rate)
            starts.push_back(report.at - report.frame / rate * 1e9);
    if (starts.size() < kNearReports)
        return std::nullopt;
    const auto middle = starts.begin() + long(starts.size() / 2);
    std::nth_element(starts.begin(), middle, starts.end());
    return *middle + frame / rate * 1e9;
}

std::string summary(const std::vector<ClickOffset>& clicks, double rowsPerSecond, const std::string& driver)
{
    double sum = 0.0;
    double largest = 0.0;
    for (const ClickOffset& click : clicks) {
        const double offset = click.milliseconds(rowsPerSecond);
        sum += offset;
        if (std::abs(offset) > std::abs(largest))
            largest = offset;
    }
    const double mean = clicks.empty() ? 0.0 : sum / double(clicks.size());
    char text[160];
    std::snprintf(text, sizeof text, "offset mean %+.1f ms, max %+.1f ms over %zu clicks (driver %s)", mean, largest,
                  clicks.size(), driver.c_str());
    return text;
}

} // namespace Kovra::avsync
