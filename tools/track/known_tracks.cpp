#include "tools/track/known_tracks.h"

#include "engine/camera.h"
#include "show/tracks.h"

#include <cstring>

namespace Kovra::tracktool {

std::vector<KnownTrack> knownTracks()
{
    std::vector<KnownTrack> known;
    for (const char* name : Drovik::kTrackNames) {
        // Opened by the show but never read: their files may be absent.
        const bool unread = std::strcmp(name, "overlayhiha") == 0 || std::strcmp(name, "radial") == 0 ||
                            std::strcmp(name, "basemodel") == 0;
        known.push_back({name, !unread});
    }
    for (const char* name : Camera::kTrackNames) {
        bool listed = false;
        for (const KnownTrack& track : known)
            listed = listed || std::strcmp(track.name, name) == 0;
        if (!listed)
            known.push_back({name, true});
    }
    known.push_back({"e", true});
    return known;
}

} // namespace Kovra::tracktool
