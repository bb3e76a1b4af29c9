#include "tools/capture/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kovra::capture {

FramePlan::FramePlan(double fromSeconds, int fps, std::optional<int64_t> frameCount)
    : from(fromSeconds)
    , rate(fps)
    , count(frameCount)
{
}

std::vector<int64_t> FramePlan::stillFrames(int stills, int64_t total)
{
    std::vector<int64_t> frames;
    if (stills <= 0 || total <= 0)
        return frames;
    if (stills == 1)
        return {0};
    for (int i = 0; i < stills; ++i)
        frames.push_back(static_cast<int64_t>(std::llround(static_cast<double>(i) * (total - 1) / (stills - 1))));
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::vector<int64_t> FramePlan::framesAt(const std::vector<double>& seconds) const
{
    std::vector<int64_t> frames;
    for (double time : seconds) {
        // The same slack as framesBetween: a time on an exact frame picks that frame.
        // Compared as a double first: a time far out of range has no int64 frame number.
        const double frame = time <= from ? 0.0 : std::ceil((time - from) * rate - 1e-9);
        if (!(time >= from - 1e-9) || !(frame < (count ? double(*count) : 0x1p53)))
            throw std::out_of_range("no frame is rendered at " + std::to_string(time) + " s");
        frames.push_back(static_cast<int64_t>(frame));
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

int64_t framesBetween(double fromSeconds, double toSeconds, int fps)
{
    if (!(toSeconds > fromSeconds)) // NaN included
        return 0;
    // The smallest n with from + n / fps >= to; a hair of slack so that an end
    // on an exact frame time is not rendered.
    // Pinned where a double stops holding whole numbers (a span of millennia),
    // since a larger value has no int64 to become.
    return static_cast<int64_t>(std::min(std::ceil((toSeconds - fromSeconds) * fps - 1e-9), 0x1p53));
}

} // namespace Kovra::capture
