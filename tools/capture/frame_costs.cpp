/*
 * Turns a text table of times and costs into a step function from seconds to cost. load() reads
 * the file and passes its text to parse(), which accepts only strictly rising times; at() relies
 * on that order for its binary search. A file that can't be opened gives an empty table, where
 * every time costs 1.
 */
#include "tools/capture/frame_costs.h"

#include "tools/capture/frame_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Kovra::capture {

FrameCosts FrameCosts::parse(const std::string& text, const std::string& file)
{
    FrameCosts costs;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and the whole line stays. Lines left blank are skipped
        // but still counted, so messages name the right line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string seconds, cost, extra;
        if (!(fields >> seconds))
            continue;
        const auto fault = [&](const std::string& what) {
            return CaptureError("'" + file + "' line " + std::to_string(number) + ": " + what);
        };
        if (!(fields >> cost) || (fields >> extra))
            throw fault("expected two figures, the seconds and the cost");
        char* end = nullptr;
        errno = 0;
        const double at = std::strtod(seconds.c_str(), &end);
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (*end != '\0' || errno != 0 || !(at >= 0.0))
            throw fault("'" + seconds + "' is not a time in seconds");
        if (!costs.entries.empty() && !(at > costs.entries.back().first))
            throw fault("the times must rise from line to line");
        const long long figure = std::strtoll(cost.c_str(), &end, 10);
        if (cost.empty() || *end != '\0' || errno != 0 || figure <= 0 || figure > 1000000)
            throw fault("'" + cost + "' is not a whole cost from 1 to 1000000");
        costs.entries.emplace_back(at, figure);
    }
    return costs;
}

FrameCosts FrameCosts::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

int64_t FrameCosts::at(double seconds) const
{
    if (entries.empty())
        return 1;
    // Finds the first row later than seconds; the row before it applies. With rows "0 5" and "10
    // 8", 9.9 costs 5 and 10 costs 8. A time before the first row takes that row's cost.
    const auto after = std::upper_bound(entries.begin(), entries.end(), seconds,
                                        [](double time, const auto& entry) { return time < entry.first; });
    return after == entries.begin() ? after->second : std::prev(after)->second;
}

} // namespace Kovra::capture
