// What `kovra-track check` finds wrong in a timeline before it reaches the show.
#pragma once

#include "tools/track/timeline_text.h"

#include <string>
#include <vector>

namespace Kovra::tracktool {

// How the program turns a track's value into what it uses.
enum class Reading { Float, Truncated, Rounded };

struct KnownTrack {
    const char* name;
    bool read; // false for the names the show opens but never reads
    Reading reading = Reading::Float;
};

struct CheckReport {
    std::vector<std::string> problems; // each one line; empty when the timeline is clean
    double endRow = -1.0;              // first row where "e" rounds to 42, -1 if never
    std::vector<std::string> still;    // read tracks that hold one value for the whole show
};

// Unknown and missing track names, keys out of order, a "fov" at or below 0
// while near < far (the camera throws), "nearz" >= "farz" (the camera falls
// back to its emergency planes). Also names the read tracks that never move:
// not a fault, but a control the show leaves unused.
CheckReport checkTimeline(const Timeline& timeline, const std::vector<KnownTrack>& known);

} // namespace Kovra::tracktool
