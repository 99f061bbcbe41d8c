#pragma once
// Position datagrams "#SPO" and the ship position records made from them.
//
// "#SPO" layout (offsets from the datagram's start, little-endian):
//    0  header (20 bytes); seconds and nanoseconds are the time of the position
//   24  u8   statusFlags   bit 0 set: the datagram yields a record
//   40  f64  latitude      degrees
//   48  f64  longitude     degrees
//   56  f32  speed         m/s; below -990: missing
//   60  f32  course        degrees
//   64  ... up to size: not read

#include "DatagramFormat.h"
#include "RunState.h"

#include <cstdint>
#include <istream>

constexpr uint32_t kPositionBufferSize = 320;
constexpr size_t kSpoFieldsEnd = 64;

// Builds the record of one position datagram held whole (at least 64 bytes) in `datagram`.
tagPosInfo makePositionRecord(const char* datagram);

// Handles one "#SPO" whose header has been read; `in` stands just behind the header.
// An active position is appended to g_shipPositions; while `haveScaleFactors` is false
// it also sets g_cmPerDegLat and g_cmPerDegLon. Returns false when the body is cut short (or the
// size is below 20), which ends the loop; otherwise the stream stands at the next
// datagram.
bool handlePositionDatagram(const tagDatagramHeader& header, const char* headerBytes, std::istream& in,
                            bool& haveScaleFactors);
