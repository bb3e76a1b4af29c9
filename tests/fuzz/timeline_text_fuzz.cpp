// The timeline text: parsed, checked, formatted and parsed again to the same tracks.
#include "tools/track/known_tracks.h"
#include "tools/track/timeline_text.h"
#include "tools/track/track_check.h"

#include "same_tracks.h"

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
    if (!again.orderProblems.empty())
        std::abort();
    abortUnlessSameTracks(timeline, again);
    return 0;
}
