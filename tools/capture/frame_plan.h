// Which frames a capture renders and at what music time: frame n is rendered
// at exactly from + n / fps seconds and advances the show by exactly 1 / fps,
// so a capture is the same every time and independent of how slow rendering is.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Kovra::capture {

class FramePlan {
public:
    // frameCount: known when the end is given; otherwise the show decides.
    FramePlan(double fromSeconds, int fps, std::optional<int64_t> frameCount);

    double timeOf(int64_t frame) const { return from + static_cast<double>(frame) / rate; }
    double step() const { return 1.0 / rate; }
    std::optional<int64_t> frameCount() const { return count; }

    // The frames a contact sheet of `stills` pictures shows, evenly spread over
    // `total` frames, first and last included.
    static std::vector<int64_t> stillFrames(int stills, int64_t total);

    // The frames a contact sheet shows for stills at chosen times (seconds):
    // each the first frame rendered at or after its time, in order, once each.
    // Throws std::out_of_range naming a time that no frame of the plan reaches.
    std::vector<int64_t> framesAt(const std::vector<double>& seconds) const;

private:
    double from;
    int rate;
    std::optional<int64_t> count;
};

// Frames strictly before `toSeconds`, starting at `fromSeconds`.
int64_t framesBetween(double fromSeconds, double toSeconds, int fps);

} // namespace Kovra::capture
