// The sound kovra-avsync plays: silence with a short click at known rows, so
// each click heard can be set against the clock's row at that moment.
#pragma once

#include "timeline/decoded_sound.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kovra::avsync {

struct ClickTrack {
    std::unique_ptr<DecodedSound> sound;
    std::vector<int64_t> clickFrames; // where each click starts, in order
};

// Clicks every rowsApart rows from rowsApart on, for seconds of sound, at
// rowsPerSecond; each click the stream frame nearest to its row.
ClickTrack makeClickTrack(double rowsPerSecond, int rowsApart, double seconds);

// The row a stream frame starts at.
double rowOfFrame(int64_t frame, double rowsPerSecond);

} // namespace Kovra::avsync
