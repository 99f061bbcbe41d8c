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

#include <cstdint>
#include <istream>
#include <list>

struct tagPosInfo
{
    int32_t kind = 2;
    int64_t timeMs = 0;
    double latitude = 0;
    double longitude = 0;
    int32_t spare = 0;
    int32_t speed = 0;  // cm/s; kMissingSpeed when the datagram had none
    int32_t course = 0; // hundredths of a degree
};

constexpr int32_t kMissingSpeed = 65001;
constexpr uint32_t kPositionBufferSize = 320;
constexpr size_t kSpoFieldsEnd = 64;

extern std::list<tagPosInfo> g_shipPositions;
extern double g_cmPerDegLat;
extern double g_cmPerDegLon;

// Builds the record of one position datagram held whole (at least 64 bytes) in `datagram`.
tagPosInfo makePositionRecord(const char* datagram);

// Handles one "#SPO" whose header has been read; `in` stands just behind the header.
// Returns false when the body is cut short (or the size is below 20), which ends the
// loop; otherwise the stream stands at the next datagram.
bool handlePositionDatagram(const tagDatagramHeader& header, const char* headerBytes, std::istream& in,
                            bool& haveScaleFactors);

// Truncation toward zero into a signed 32-bit value that is always defined: NaN gives
// 0, values beyond the range give its nearest end.
int32_t truncateToInt32(double value);
