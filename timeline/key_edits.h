// Many edits to one track applied in one pass. An editor may send keys in any
// order (a script, a paste, a whole track in descending rows); put in one by
// one, each new first key moves every key after it, and a stream of them costs
// the square of the track's length.
#pragma once

#include "timeline/sync.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kovra {

struct KeyEdit {
    SyncKey key;         // for a removal only its row counts
    bool remove = false;
    uint32_t arrival = 0; // set by applyKeyEdits
};

// Applies edits in their order (a later edit of a row wins over an earlier
// one) in time linear in the track's keys plus n log n in the edits. New rows
// beyond maxKeys keys are left out, the last to arrive first, so what a track
// keeps does not depend on how the edits were batched; returns how many were.
std::size_t applyKeyEdits(SyncTrackData& track, std::vector<KeyEdit>& edits, std::size_t maxKeys);

} // namespace Kovra
