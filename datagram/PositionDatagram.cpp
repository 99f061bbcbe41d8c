/*
 * Decodes the position fields of a "#SPO" datagram, reading each little-endian value at its fixed
 * offset from the datagram's start after a single bounds check on the view.
 */
#include "PositionDatagram.h"

namespace {

constexpr size_t kSecondsOffset = 12;
constexpr size_t kNanosecondsOffset = 16;
constexpr size_t kStatusOffset = 24;
constexpr size_t kLatitudeOffset = 40;
constexpr size_t kLongitudeOffset = 48;
constexpr size_t kSpeedOffset = 56;
// The course's four bytes end at 60 + 4 = 64, which is kSpoFieldsEnd, so the bounds check covers
// it.
constexpr size_t kCourseOffset = 60;

} // namespace

bool decodePositionDatagram(const ByteView& datagram, tagSpoFields* out)
{
    // Every field lies before offset 64; one check covers them all.
    if (!datagram.holds(0, kSpoFieldsEnd))
        return false;
    const char* p = datagram.data();
    out->seconds = loadU32LE(p + kSecondsOffset);
    out->nanoseconds = loadU32LE(p + kNanosecondsOffset);
    out->statusFlags = static_cast<uint8_t>(p[kStatusOffset]);
    out->latitude = loadF64LE(p + kLatitudeOffset);
    out->longitude = loadF64LE(p + kLongitudeOffset);
    out->speed = loadF32LE(p + kSpeedOffset);
    out->course = loadF32LE(p + kCourseOffset);
    return true;
}
