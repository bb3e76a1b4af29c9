#include "tools/track/known_tracks.h"

#include "engine/camera.h"
#include "show/tracks.h"

#include <cstring>

namespace Kovra::tracktool {

namespace {

// The show's switches and modes; every other track is used as a float.
Reading readingOf(const char* name)
{
    for (const char* truncated : {"spectraaliDebuggeri", "feedback-type", "modeltype"})
        if (std::strcmp(name, truncated) == 0)
            return Reading::Truncated;
    for (const char* rounded :
         {"triangularize-model", "triangularize-bg", "cameraMode", "glitch-box", "show-particles"})
        if (std::strcmp(name, rounded) == 0)
            return Reading::Rounded;
    return Reading::Float;
}

} // namespace

std::vector<KnownTrack> knownTracks()
{
    std::vector<KnownTrack> known;
    for (const char* name : Drovik::kTrackNames) {
        // Opened by the show but never read: their files may be absent.
        const bool unread = std::strcmp(name, "overlayhiha") == 0 || std::strcmp(name, "radial") == 0 ||
                            std::strcmp(name, "basemodel") == 0;
        known.push_back({name, !unread, readingOf(name)});
    }
    for (const char* name : Camera::kTrackNames) {
        bool listed = false;
        for (const KnownTrack& track : known)
            listed = listed || std::strcmp(track.name, name) == 0;
        if (!listed)
            known.push_back({name, true});
    }
    known.push_back({"e", true, Reading::Rounded}); // ends the show when it rounds to 42
    return known;
}

} // namespace Kovra::tracktool
