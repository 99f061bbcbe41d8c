#pragma once
// The loop over one input file: ping datagrams are sampled for swath edges (the fans
// of separate-fan pings paired first), position datagrams go to the position step,
// everything else is skipped by its length.

#include <cstdint>
#include <istream>
#include <list>
#include <vector>

// One fan of a ping whose fans arrive in separate datagrams. `datagram` is a heap copy
// (new[]) of the fan's whole datagram; its holder releases it, not this destructor.
struct tagFanInfo
{
    virtual ~tagFanInfo() = default;
    const char* datagram = nullptr;
};

// Room for the largest ping datagram the loop reads whole.
constexpr uint32_t kPingBufferSize = 366456;

// Fans waiting for their partner, newest first; never more than this many.
constexpr size_t kMaxPendingFans = 8;

extern std::list<tagFanInfo> g_pendingFans;
extern tagFanInfo g_pairFan0;
extern tagFanInfo g_pairFan1;
// Swath edge points of the current file: longitude, then latitude, per point.
extern std::vector<float> g_edgePoints;
// Datagram time (seconds) of the ping that caused the last edge sample.
extern uint32_t g_lastSampleSec;

// Reads the open file datagram by datagram until its end or a datagram cut short.
void runDatagramLoop(std::istream& in, bool indexOnly, bool& haveScaleFactors);

// Pairs and samples one complete ping datagram of `size` bytes (at least the 35
// bytes that hold its pairing fields).
void handlePingDatagram(const char* datagram, uint32_t size);

// Releases every fan copy still held and empties the pending list and the pair.
void releaseHeldFans();
