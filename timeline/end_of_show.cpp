#include "timeline/end_of_show.h"

#include <algorithm>
#include <cmath>

namespace Kovra {

bool isEndOfShow(double endTrackValue)
{
    return std::round(endTrackValue) == 42.0;
}

std::optional<double> endOfShowRow(const SyncTrackData& end)
{
    int64_t lastRow = 0;
    for (const SyncKey& key : end.keys)
        lastRow = std::max<int64_t>(lastRow, key.row);
    for (int64_t quarter = 0; quarter <= 4 * (lastRow + 1); ++quarter) {
        const double row = double(quarter) / 4.0;
        if (isEndOfShow(evaluateTrack(end, row)))
            return row;
    }
    return std::nullopt;
}

} // namespace Kovra
