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
// (the server sends dozens a second).
constexpr double kFitSeconds = 0.25;
constexpr size_t kFitReports = 10;
// Between two reports the played frame moves with the wall clock to within
// a few hundredths of a millisecond; a millisecond apart is a step.
constexpr double kStepSeconds = 0.001;

struct Line {
    double intercept = 0.0;
    double slope = 0.0;
};

// frame = intercept + slope * at, least squares.
std::optional<Line> fitLine(std::vector<TimingReport>::const_iterator first,
                            std::vector<TimingReport>::const_iterator last)
{
    const auto count = double(last - first);
    if (count < 2)
        return std::nullopt;
    // Centred sums keep the precision of large times.
    double meanAt = 0.0;
    double meanFrame = 0.0;
    for (auto report = first; report != last; ++report) {
        meanAt += report->at;
        meanFrame += report->frame;
    }
    meanAt /= count;
    meanFrame /= count;
    double atAt = 0.0;
    double atFrame = 0.0;
    for (auto report = first; report != last; ++report) {
        atAt += (report->at - meanAt) * (report->at - meanAt);
        atFrame += (report->at - meanAt) * (report->frame - meanFrame);
    }
    if (atAt == 0.0)
        return std::nullopt;
    const double slope = atFrame / atAt;
    return Line{meanFrame - slope * meanAt, slope};
}

} // namespace

std::optional<double> playedAt(const std::vector<TimingReport>& reports, double frame, int rate)
{
    if (reports.empty())
        return std::nullopt;
    const double window = kFitSeconds * rate;
    const auto isStep = [&](size_t i) {
        const double moved = (reports[i].frame - reports[i - 1].frame) / rate;
        const double elapsed = (reports[i].at - reports[i - 1].at) / 1e9;
        return std::abs(moved - elapsed) > kStepSeconds;
    };
    size_t centre = 0;
    for (size_t i = 1; i < reports.size(); ++i)
        if (std::abs(reports[i].frame - frame) < std::abs(reports[centre].frame - frame))
            centre = i;
    size_t first = centre;
    while (first > 0 && !isStep(first) && std::abs(reports[first - 1].frame - frame) <= window)
        --first;
    size_t last = centre + 1;
    while (last < reports.size() && !isStep(last) && std::abs(reports[last].frame - frame) <= window)
        ++last;
    const std::optional<Line> line = fitLine(reports.begin() + long(first), reports.begin() + long(last));
    if (last - first < kFitReports || !line || line->slope <= 0.0)
        return std::nullopt;
    return (frame - line->intercept) / line->slope;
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
