// The timeline text: parsed, checked, formatted and parsed again to the same tracks.
#include "tools/track/known_tracks.h"
#include "tools/track/timeline_text.h"
#include "tools/track/track_check.h"

#include <bit>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Kovra::tracktool;
    Timeline timeline;
    try {
        timeline = parseTimeline(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const TimelineError&) {
        return 0;
    }
    (void)checkTimeline(timeline, knownTracks());

    const Timeline again = parseTimeline(formatTimeline(timeline)); // must not throw
    if (again.tracks.size() != timeline.tracks.size() || !again.orderProblems.empty())
        std::abort();
    for (std::size_t t = 0; t < timeline.tracks.size(); ++t) {
        const TimelineTrack& a = timeline.tracks[t];
        const TimelineTrack& b = again.tracks[t];
        if (a.name != b.name || a.keys.size() != b.keys.size())
            std::abort();
        for (std::size_t k = 0; k < a.keys.size(); ++k)
            if (a.keys[k].row != b.keys[k].row || a.keys[k].type != b.keys[k].type ||
                std::bit_cast<uint32_t>(a.keys[k].value) != std::bit_cast<uint32_t>(b.keys[k].value))
                std::abort();
    }
    return 0;
}
