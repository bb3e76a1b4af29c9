#include "show/tracks.h"

#include <cmath>
#include <limits>

namespace Drovik {

namespace {

// Converts a whole-numbered double to int, saturating at the int range.
int saturatedInt(double whole)
{
    if (std::isnan(whole))
        return 0;
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

} // namespace

int truncatedValue(double value)
{
    return saturatedInt(std::trunc(value));
}

int roundedValue(double value)
{
    return saturatedInt(std::round(value));
}

} // namespace Drovik
