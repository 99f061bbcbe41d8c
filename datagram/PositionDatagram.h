#pragma once
// Position datagrams "#SPO": the fields that the position step uses.
//
// Layout (offsets from the datagram's start, little-endian):
//    0  header (20 bytes); seconds and nanoseconds are the time of the position
//   20  4 bytes  not read
//   24  u8   statusFlags   bit 0 set: the position is active
//   25  15 bytes not read
//   40  f64  latitude      degrees
//   48  f64  longitude     degrees
//   56  f32  speed         metres per second; below -990: missing
//   60  f32  course        degrees
//   64  ... up to size: not read

#include "ByteView.h"

#include <cstddef>
#include <cstdint>

// How much of a position datagram the position step takes: a view of at most this many
// bytes (peek), not a buffer of its own; the rest is passed over.
constexpr size_t kPositionBufferSize = 320;
// The fields read end here: a shorter datagram does not hold them all.
constexpr size_t kSpoFieldsEnd = 64;

struct tagSpoFields
{
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    uint8_t statusFlags = 0;
    double latitude = 0;
    double longitude = 0;
    float speed = 0;
    float course = 0;
};

// Decodes the fields from the datagram's first bytes; false, leaving `out` alone, when
// the view ends before the last field.
bool decodePositionDatagram(const ByteView& datagram, tagSpoFields* out);
