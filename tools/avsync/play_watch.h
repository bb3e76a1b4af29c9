// The playing half of kovra-avsync: the click track through the music clock,
// the clock read about once a millisecond while it plays.
#pragma once

#include "timeline/music.h"
#include "tools/avsync/sync_measure.h"

#include <vector>

namespace Kovra::avsync {

inline constexpr double kBpm = 261.0; // the show's tempo
inline constexpr int kRowsApart = 16; // a kick every second beat
inline constexpr double kSeconds = 14.0;

inline double clickRowsPerSecond()
{
    return kBpm / 60.0 * 8.0;
}

// Loads the click track into the music on an output with bufferFrames and,
// after a second (as in the show, the output runs a while before playing),
// plays it and reads the clock until the sound has played out or a deadline
// passes. Throws Kexception when the output cannot be opened.
std::vector<ClockReading> playClicksAndWatch(Kovra::Music& music, int bufferFrames);

} // namespace Kovra::avsync
