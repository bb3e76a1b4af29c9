/*
 * Tests a track value for the end mark and searches a track for the first quarter row that carries
 * it.
 */
#include "timeline/end_of_show.h"

#include <cmath>

namespace Kovra {

bool isEndOfShow(double endTrackValue)
{
    return std::round(endTrackValue) == 42.0;
}

std::optional<double> endOfShowRow(const SyncTrackData& end, double lastRow)
{
    // A lastRow of 2.5 tests quarters 0 to 10; a negative one tests none.
    for (int64_t quarter = 0; double(quarter) <= 4.0 * lastRow; ++quarter) {
        const double row = double(quarter) / 4.0;
        if (isEndOfShow(evaluateTrack(end, row)))
            return row;
    }
    return std::nullopt;
}

} // namespace Kovra
