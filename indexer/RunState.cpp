#include "RunState.h"

#include "DatagramLoop.h"

// Constructed in this order when the process starts, destroyed in reverse at exit.
std::ofstream g_log;
CProjection* g_projection = nullptr;
// Before the fans, so that it outlives the release of their copies at exit. It keeps
// blocks for the waiting fans, the pair and the fan being read.
FanCopyPool g_fanCopyPool(kPingBufferSize, kMaxPendingFans + 3);
std::list<tagFanInfo> g_pendingFans;
tagFanInfo g_pairFan0;
tagFanInfo g_pairFan1;
std::vector<float> g_edgePoints;
uint32_t g_lastSampleSec = 0;
std::list<tagPosInfo> g_shipPositions;
double g_cmPerDegLat = 0;
double g_cmPerDegLon = 0;

namespace {

// Releases the fan copies that are still held when the process ends; constructed
// after the fan lists above, so destroyed before them.
struct HeldFansRelease
{
    ~HeldFansRelease() { releaseHeldFans(); }
} g_heldFansRelease;

} // namespace
