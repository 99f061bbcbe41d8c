/*
 * Turns doubles into signed 32-bit track fields that are always defined, pinning NaN to 0 and
 * out-of-range values to the nearer end. It also converts degrees to and from the latitude and
 * longitude units by one multiplication or division.
 */
#include "TrackUnits.h"

#include <cmath>
#include <limits>

int32_t truncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds lie one past each end, so values such as 2147483647.9 or -2147483648.9 still
    // truncate into range.
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t floorToInt32(double value)
{
    return truncateToInt32(std::floor(value));
}

// Each conversion is one multiplication or division: stored tracks depend on the bits.
int32_t latitudeToUnits(double degrees)
{
    return truncateToInt32(degrees * kLatitudeUnitsPerDegree);
}

int32_t longitudeToUnits(double degrees)
{
    return truncateToInt32(degrees * kLongitudeUnitsPerDegree);
}

double latitudeFromUnits(int32_t units)
{
    return units / double(kLatitudeUnitsPerDegree);
}

double longitudeFromUnits(int32_t units)
{
    return units / double(kLongitudeUnitsPerDegree);
}
