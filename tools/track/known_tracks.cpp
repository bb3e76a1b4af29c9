#include "tools/track/known_tracks.h"

#include "engine/camera.h"
#include "show/tracks.h"

#include <algorithm>
#include <cstring>

namespace Kovra::tracktool {

namespace {

Reading readingOf(Drovik::Reading reading)
{
    switch (reading) {
    case Drovik::Reading::Truncated:
        return Reading::Truncated;
    case Drovik::Reading::Rounded:
        return Reading::Rounded;
    case Drovik::Reading::Unread:
    case Drovik::Reading::Float:
        break;
    }
    return Reading::Float;
}

} // namespace

std::vector<KnownTrack> knownTracks()
{
    std::vector<KnownTrack> known;
    // The tracks the show opens but never reads may have no file.
    for (const Drovik::TrackInfo& track : Drovik::kTracks)
        known.push_back({track.name, track.reading != Drovik::Reading::Unread, readingOf(track.reading)});
    // The camera reads its twelve as floats, some of them opened by the show too.
    for (const char* name : Camera::kTrackNames) {
        const auto sameName = [name](const KnownTrack& track) { return std::strcmp(track.name, name) == 0; };
        const auto listed = std::find_if(known.begin(), known.end(), sameName);
        if (listed == known.end())
            known.push_back({name, true});
        else
            *listed = {name, true};
    }
    known.push_back({"e", true, Reading::Rounded}); // ends the show when it rounds to 42
    return known;
}

} // namespace Kovra::tracktool
