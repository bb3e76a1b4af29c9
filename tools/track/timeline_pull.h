// `kovra-track pull`: the keys a live session saved to track files, brought
// back into the timeline's text. Only tracks whose keys differ are touched;
// every other line stays byte for byte as written, so building the timeline
// again gives exactly the saved files.
//
// In a track that changed, a key line whose row is still keyed keeps its
// position, spacing and comment (its value and type are rewritten when they
// changed); a key line whose row lost its key goes; an `every` line becomes
// the plain keys it stood for (its comment stays as a comment line); comment
// and blank lines stay; new keys go in row order after the key before them.
#pragma once

#include "tools/track/timeline_text.h"

#include <map>
#include <string>
#include <vector>

namespace Kovra::tracktool {

struct PullResult {
    std::string text;                 // the timeline with the saved keys
    std::vector<std::string> changed; // tracks rewritten, in timeline order
};

// Throws TimelineError when the timeline does not parse or has keys out of
// order (as the build refuses it), or when saved keys cannot be written as a
// timeline (rows not strictly increasing, a value that is not finite, a type
// other than step, linear, smooth or ramp). Tracks of the timeline missing
// from saved are left as written.
PullResult pullTracks(const std::string& timelineText, const std::map<std::string, std::vector<SyncKey>>& saved);

struct SavedTracks {
    std::map<std::string, std::vector<SyncKey>> keys; // by track name
    std::vector<std::string> missing;                 // timeline tracks without a file
    std::vector<std::string> stale;                   // sync_*.track files of no timeline track
};

// Reads folder + "/sync_" + name + ".track" for every track of the timeline.
// Throws TimelineError for a name that cannot be a file name and for a file
// that is not exactly a track file of its keys in the 8-byte form.
SavedTracks readSavedTracks(const Timeline& timeline, const std::string& folder);

} // namespace Kovra::tracktool
