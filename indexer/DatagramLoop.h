#pragma once
// The loop over one input file: ping datagrams are sampled for swath edges (the fans
// of separate-fan pings paired first), position datagrams go to the position step,
// everything else is skipped by its length.

#include "RunState.h"

#include <cstddef>
#include <cstdint>

class ByteSource;

// Room for the largest ping datagram the loop reads whole.
constexpr uint32_t kPingBufferSize = 366456;

// Reads the open input datagram by datagram until its end or a datagram cut short. Its
// effects are on g_pendingFans, g_pairFan0/1 (through g_heldFans, HeldFans.h),
// g_edgePoints and g_lastSampleSec, and through the position step on g_shipPositions and
// the scale factors (RunState.h). Storage running out throws std::bad_alloc, which
// nothing in the tool catches: it ends the run.
void runDatagramLoop(ByteSource& input, bool indexOnly, bool& haveScaleFactors);
