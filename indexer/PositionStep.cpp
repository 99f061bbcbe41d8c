#include "PositionStep.h"

#include "ByteView.h"
#include "Ellipsoids.h"
#include "TrackUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kSpoStatusOffset = 24;
constexpr size_t kSpoLatitudeOffset = 40;
constexpr size_t kSpoLongitudeOffset = 48;
constexpr size_t kSpoSpeedOffset = 56;
constexpr size_t kSpoCourseOffset = 60;

// Degrees through radians and back; the rounding of the two products is part of
// the stored value (60.0 becomes 59.99999999999999).
double throughRadians(double degrees)
{
    return degrees * 0.017453292519943295 * 57.29577951308232;
}

} // namespace

tagPosInfo makePositionRecord(const char* datagram)
{
    const uint32_t seconds = loadU32LE(datagram + 12);
    const uint32_t nanoseconds = loadU32LE(datagram + 16);
    const double latitude = loadF64LE(datagram + kSpoLatitudeOffset);
    const double longitude = loadF64LE(datagram + kSpoLongitudeOffset);
    const float speed = loadF32LE(datagram + kSpoSpeedOffset);
    const float course = loadF32LE(datagram + kSpoCourseOffset);

    tagPosInfo record;
    record.timeMs = int64_t(seconds) * 1000 + int64_t(nanoseconds / 1000000);
    record.latitude = throughRadians(latitude);
    record.longitude = throughRadians(longitude);
    record.speed = speed < -990 ? kMissingSpeed : truncateToInt32(double(speed) * 100);
    record.course = truncateToInt32(double(course) * 0.017453292519943295 * 57.29577951308232 * 100);
    return record;
}

bool handlePositionDatagram(const tagDatagramHeader& header, const char* headerBytes, std::istream& in,
                            bool& haveScaleFactors)
{
    if (header.size < kDatagramHeaderSize)
        return false;
    char buffer[kPositionBufferSize];
    std::memcpy(buffer, headerBytes, kDatagramHeaderSize);
    // Only the first 64 bytes are ever looked at: a datagram longer than the buffer
    // has what fits read and the rest passed over. Either way the whole body must be
    // there; a datagram cut short yields no record and ends the loop.
    const uint32_t bodySize = header.size - uint32_t(kDatagramHeaderSize);
    const uint32_t readSize = std::min<uint32_t>(bodySize, kPositionBufferSize - kDatagramHeaderSize);
    in.read(buffer + kDatagramHeaderSize, readSize);
    if (in.gcount() != std::streamsize(readSize))
        return false;
    if (readSize < bodySize) {
        const std::streamsize rest = std::streamsize(bodySize - readSize);
        in.ignore(rest);
        if (in.gcount() != rest)
            return false;
    }

    // A datagram that ends before its last field yields no record: none of its
    // fields is taken from bytes it does not hold.
    if (header.size < kSpoFieldsEnd)
        return true;
    if ((static_cast<uint8_t>(buffer[kSpoStatusOffset]) & 0x01) == 0)
        return true;
    // A position that is not a number, or is infinite, is dropped like an inactive one:
    // kept, it would spread through the distances, the means and the simplification
    // of the whole track. Finite values pass as they are, whatever their range.
    if (!std::isfinite(loadF64LE(buffer + kSpoLatitudeOffset)) ||
        !std::isfinite(loadF64LE(buffer + kSpoLongitudeOffset)))
        return true;

    g_shipPositions.push_back(makePositionRecord(buffer));

    if (!haveScaleFactors) {
        const double latitude = loadF64LE(buffer + kSpoLatitudeOffset);
        const double longitude = loadF64LE(buffer + kSpoLongitudeOffset);
        double perLatitudeUnit = 0;
        double perLongitudeUnit = 0;
        if (getEllipsoidScaleFactors(WGS_84, latitudeToUnits(latitude), longitudeToUnits(longitude),
                                     &perLatitudeUnit, &perLongitudeUnit) == 0) {
            g_cmPerDegLat = perLatitudeUnit * kLatitudeUnitsPerDegree;
            g_cmPerDegLon = perLongitudeUnit * kLongitudeUnitsPerDegree;
        }
        haveScaleFactors = true;
    }
    return true;
}
