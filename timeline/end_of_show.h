// The show's own end: the track "e" reaching 42. One rule for the frame loop,
// the offline renderer and the track tools.
#pragma once

#include "timeline/sync.h"

#include <optional>

namespace Kovra {

inline constexpr const char* kEndOfShowTrack = "e";

// True when the value rounds (halves away from zero) to 42. NaN never compares
// equal, so it never ends the show.
bool isEndOfShow(double endTrackValue);

// The first quarter row from 0 to lastRow at which the track ends the show, or
// none. Quarter rows are finer than any key spacing we author. The search
// stops at lastRow (the end of the music, say): a key far beyond it, which no
// clock ever reaches, costs nothing.
std::optional<double> endOfShowRow(const SyncTrackData& end, double lastRow);

} // namespace Kovra
