// Sync by numbers: where the timeline's accents fall against the soundtrack's
// cue sheet. An accent is a jump in a track (a step key followed by a key of
// another value, or a switch track changing what it selects); it belongs on a
// beat row or on a row where the cue sheet has an event. Scene switches
// (camera mode, model type, background primitive, particles, spectrum view)
// belong on a bar boundary.
#pragma once

#include "tools/track/timeline_text.h"
#include "tools/track/track_check.h"

#include <string>
#include <vector>

namespace Kovra::tracktool {

struct CueEvent {
    int row = 0;
    std::string name;   // "kick", "clap", "section", ...
    std::string detail; // the rest of the line, may be empty
};

// "ROW EVENT [DETAIL]" a line; '#' starts a comment. Throws TimelineError
// ("line N: ...") on a line that does not start with a row and an event.
std::vector<CueEvent> parseCueSheet(const std::string& text);

struct Accent {
    std::string track;
    double row = 0.0; // a fractional row when a switch track crosses between keys
    double before = 0.0;
    double after = 0.0; // as the program uses them: switches after their conversion
};

// Every jump of every track, in timeline order, then by row.
std::vector<Accent> findAccents(const Timeline& timeline, const std::vector<KnownTrack>& known);

// Tracks whose jumps are scene changes.
bool isSceneTrack(const std::string& name);

struct CueSyncReport {
    std::vector<std::string> summary;  // a line per track with accents, then the cue coverage
    std::vector<std::string> problems; // accents off the beat or off the bar, each one line
    int accents = 0;
};

CueSyncReport checkCueSync(const Timeline& timeline, const std::vector<KnownTrack>& known,
                           const std::vector<CueEvent>& cues);

// "phrase:bar:beat:row" of a row, the way the timeline writes positions.
std::string musicalPosition(int row);

} // namespace Kovra::tracktool
