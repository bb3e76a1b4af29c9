// The soundtrack's cue sheet, and the accents of a small timeline checked against it.
#include "tools/track/cue_sync.h"
#include "tools/track/known_tracks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Kovra::tracktool;
    std::vector<CueEvent> cues;
    try {
        cues = parseCueSheet(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const TimelineError&) {
        return 0;
    }
    static const Timeline timeline = parseTimeline("track glitch-box\n  every 16 from 0 to 256: 0 1 step, 4 0 step\n"
                                                   "track cameraMode\n  0 0 step\n  35 1 step\n");
    (void)checkCueSync(timeline, knownTracks(), cues);
    return 0;
}
