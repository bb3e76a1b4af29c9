// What a frame of the show costs to draw at a moment, against the others: a
// table measured at 4K (bench/frame_costs.sh), one figure a second. A split
// of a span into parts of equal work reads it; nothing drawn depends on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kovra::capture {

class FrameCosts {
public:
    // Every frame alike: a split by frame count.
    FrameCosts() = default;
    // Lines "seconds cost", seconds rising, costs whole and positive; '#'
    // starts a comment. Throws CaptureError naming the file and the line.
    static FrameCosts parse(const std::string& text, const std::string& file);
    // The table in `path`, or every frame alike when there is no such file.
    static FrameCosts load(const std::string& path);

    // The figure of the last entry at or before `seconds` (the first before it).
    int64_t at(double seconds) const;
    bool uniform() const { return entries.empty(); }

private:
    std::vector<std::pair<double, int64_t>> entries;
};

// Where the show's table lives, relative to the folder the programs run in.
inline constexpr const char* kFrameCostsPath = "./data/tumblecrew.costs";

} // namespace Kovra::capture
