// The show's timeline as readable text: the source of truth the .track files
// are built from. One block per track, one key per line:
//
//   # comment
//   track camx
//     0:0      0.0    linear      # phrase:bar[:beat[:row]] or a plain row
//     1:4      2.5    smooth
//     every 16 from 2:0 to 3:0: 0 1 step, 4 0 step
//
// A position is a plain row or phrase:bar[:beat[:row]] (512 rows a phrase, 32 a
// bar, 8 a beat). "every N from A to B: OFF VALUE TYPE, ..." repeats keys at
// A, A+N, ... below B; an explicit key at the same row replaces a repeated one.
#pragma once

#include "timeline/sync.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kovra::tracktool {

inline constexpr int kRowsPerBeat = 8;
inline constexpr int kRowsPerBar = 32;
inline constexpr int kRowsPerPhrase = 512;
// The rows a timeline may use, either side of 0: about eight hours of music, far
// beyond any show, and few enough that the checks can walk them quarter by quarter.
inline constexpr int kMaxRow = 1 << 20;

struct TimelineTrack {
    std::string name;
    std::vector<SyncKey> keys; // sorted by row, unique rows
    int line = 0;              // where the track starts in the text
};

struct Timeline {
    std::vector<TimelineTrack> tracks; // in the order they appear
    // Explicit keys written below an earlier key of the same track.
    std::vector<std::string> orderProblems;
};

// A parse failure, with "line N: " in front of the reason.
class TimelineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Timeline parseTimeline(const std::string& text);

// A plain row or phrase:bar[:beat[:row]]; a TimelineError names the line otherwise.
int parsePosition(const std::string& text, int line);

// A key value: the whole text must be one finite number. Nothing on failure.
std::optional<float> parseKeyValue(const std::string& text);
std::string formatTimeline(const Timeline& timeline);

// "step", "linear", "smooth", "ramp"; any other number as itself.
std::string keyTypeName(int32_t type);

} // namespace Kovra::tracktool
