// The GNU Rocket editor's document: read, written and read again to the same tracks.
#include "tools/track/rocket_xml.h"

#include <bit>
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
    if (again.tracks.size() != timeline.tracks.size())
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
