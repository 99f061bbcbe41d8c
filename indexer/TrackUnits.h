#pragma once
// The integer units of a track record and the conversions into signed 32-bit fields.
//
// Latitude is a count of 1/20,000,000 degree, longitude of 1/10,000,000 degree, both
// truncated toward zero: +-90 and +-180 degrees both come to +-1,800,000,000 units.
// The ellipsoid scale factors (Ellipsoids.h) take their latitude in the same unit and
// give centimetres per unit.

#include <cstdint>

constexpr int32_t kLatitudeUnitsPerDegree = 20000000;
constexpr int32_t kLongitudeUnitsPerDegree = 10000000;

// Truncation toward zero into a signed 32-bit value that is always defined: NaN gives
// 0, values beyond the range give its nearest end. -0.8 -> 0, 3e9 -> 2147483647.
int32_t truncateToInt32(double value);

// The floor (toward minus infinity) under the same rules. -2.5 -> -3, -0.5 -> -1.
int32_t floorToInt32(double value);

// Degrees -> units, the product truncated: 59.5 -> 1190000000 latitude units.
int32_t latitudeToUnits(double degrees);
int32_t longitudeToUnits(double degrees);

// Units -> degrees: 1190000000 latitude units -> 59.5.
double latitudeFromUnits(int32_t units);
double longitudeFromUnits(int32_t units);
