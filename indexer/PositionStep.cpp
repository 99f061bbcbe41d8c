#include "PositionStep.h"

#include "DatagramReader.h"
#include "Ellipsoids.h"
#include "TrackUnits.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees through radians and back; the rounding of the two products is part of
// the stored value (60.0 becomes 59.99999999999999).
double throughRadians(double degrees)
{
    return degrees * 0.017453292519943295 * 57.29577951308232;
}

} // namespace

tagPosInfo makePositionRecord(const tagSpoFields& fields)
{
    tagPosInfo record;
    record.timeMs = int64_t(fields.seconds) * 1000 + int64_t(fields.nanoseconds / 1000000);
    record.latitude = throughRadians(fields.latitude);
    record.longitude = throughRadians(fields.longitude);
    record.speed = fields.speed < -990 ? kMissingSpeed : truncateToInt32(double(fields.speed) * 100);
    record.course = truncateToInt32(double(fields.course) * 0.017453292519943295 * 57.29577951308232 * 100);
    return record;
}

bool handlePositionDatagram(DatagramReader& reader, bool& haveScaleFactors)
{
    const uint32_t size = reader.header().size;
    // Only the first 64 bytes are ever looked at: a view of at most kPositionBufferSize
    // bytes is peeked at, and the rest passed over. Either way the whole datagram
    // must be there; one cut short yields no record and ends the loop.
    ByteView bytes(nullptr, 0);
    if (!reader.peek(std::min<size_t>(size, kPositionBufferSize), &bytes))
        return false;
    tagSpoFields fields;
    // A datagram that ends before its last field yields no record: none of its fields is
    // taken from bytes it does not hold.
    const bool complete = decodePositionDatagram(bytes, &fields);
    if (size > kPositionBufferSize && !reader.readPastRest())
        return false;
    if (!complete)
        return true;
    if ((fields.statusFlags & 0x01) == 0)
        return true;
    // A position that is not a number, or is infinite, is dropped like an inactive one:
    // kept, it would spread through the distances, the means and the simplification
    // of the whole track. Finite values pass as they are, whatever their range.
    if (!std::isfinite(fields.latitude) || !std::isfinite(fields.longitude))
        return true;

    g_shipPositions.push_back(makePositionRecord(fields));

    if (!haveScaleFactors) {
        double perLatitudeUnit = 0;
        double perLongitudeUnit = 0;
        if (getEllipsoidScaleFactors(WGS_84, latitudeToUnits(fields.latitude), longitudeToUnits(fields.longitude),
                                     &perLatitudeUnit, &perLongitudeUnit) == 0) {
            g_cmPerDegLat = perLatitudeUnit * kLatitudeUnitsPerDegree;
            g_cmPerDegLon = perLongitudeUnit * kLongitudeUnitsPerDegree;
        }
        haveScaleFactors = true;
    }
    return true;
}
