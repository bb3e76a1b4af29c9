// The GNU Rocket editor's document: read, written and read again to the same tracks.
#include "tools/track/rocket_xml.h"

#include "same_tracks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Kovra::tracktool;
    Timeline timeline;
    try {
        timeline = parseRocketDocument(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const TimelineError&) {
        return 0;
    }
    const Timeline again = parseRocketDocument(formatRocketDocument(timeline, 512)); // must not throw
    abortUnlessSameTracks(timeline, again);
    return 0;
}
