#include "RunState.h"

// Constructed in this order when the process starts, destroyed in reverse at exit. The
// held fans (g_pendingFans, g_pairFan0/1) are defined with their storage in HeldFans.cpp.
std::ofstream g_log;
CProjection* g_projection = nullptr;
std::vector<float> g_edgePoints;
uint32_t g_lastSampleSec = 0;
std::list<tagPosInfo> g_shipPositions;
double g_cmPerDegLat = 0;
double g_cmPerDegLon = 0;
