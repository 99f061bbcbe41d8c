#pragma once
// The run's process-wide state: everything the indexer keeps from one input file to
// the next. A fresh process holds an unopened log, no projection, empty lists and zeros.
//
// state               at the end of each input file
// ------------------  -----------------------------------------------------------------
// g_edgePoints        emptied by writeIndexFile, whether or not the index was saved:
//                     every index holds its own file's points only
// g_shipPositions     emptied by writeTrackFile once it has written a track file; else
//                     kept (a single position, a track that could not be written), and
//                     the next file's positions join behind them: none is lost
// g_pendingFans       kept: the two fans of a ping can lie in consecutive files
// g_pairFan0/1        kept until the next match replaces the pair
// g_heldFans          kept: the storage of the held fans (HeldFans.h): the reader's two
//                     buffers, which no held fan points into between files, and the
//                     pool's free blocks for the next fans
// g_lastSampleSec     kept: the 10-second sampling clock runs on through the whole run
// g_cmPerDegLat/Lon   kept: only the first accepted position of a later file replaces
//                     them, so a file without one leaves the earlier file's factors
// g_log, g_projection kept: set up once per run, before the first file
//
// Per file, and so not here: the flag haveScaleFactors (local to indexerMain, false at
// the start of every file) and the input stream. The ping buffer (DatagramLoop.cpp) is
// process-wide storage that every ping read there overwrites; it carries nothing from
// one datagram to the next. Other process-wide state, outside this table:
// CVexalUtils::s_instance (datagram/), created by the first file and kept; the
// CProjection instance and its definitions (projection/); g_nextSerial, the next
// user-object serial, and the user-objects database connection that the first index
// registers (userobjects/); the counter of temporary output file names (OutputFile.cpp).
//
// The tests put every item of the table back to a fresh process's value with
// resetRunState() (tests/support/RunStateReset.h).

#include <cstdint>
#include <fstream>
#include <list>
#include <vector>

class CProjection;

// One fan of a ping whose fans arrive in separate datagrams. `datagram` is the fan's
// whole datagram, where g_heldFans keeps it (HeldFans.h says where and who frees it);
// not this destructor.
struct tagFanInfo
{
    virtual ~tagFanInfo() = default;
    const char* datagram = nullptr;
};

// One ship position, made from an active "#SPO" datagram.
struct tagPosInfo
{
    int32_t kind = 2;
    int64_t timeMs = 0;
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    int32_t spare = 0;
    int32_t speed = 0;  // cm/s; kMissingSpeed when the datagram had none
    int32_t course = 0; // hundredths of a degree
};

constexpr int32_t kMissingSpeed = 65001;

// The run's one log, "c:\temp\Wendrel.log" (see Log.h).
extern std::ofstream g_log;
// The process-wide projection, set before the first input file.
extern CProjection* g_projection;

// Fans waiting for their partner, newest first, at most kMaxPendingFans (HeldFans.h);
// each holds its datagram (see tagFanInfo).
extern std::list<tagFanInfo> g_pendingFans;
// The last matched pair: the fan whose fanIndex is 0, and its partner.
extern tagFanInfo g_pairFan0;
extern tagFanInfo g_pairFan1;
// Swath edge points of the current file: longitude, then latitude, per point.
extern std::vector<float> g_edgePoints;
// Datagram time (seconds) of the ping that caused the last edge sample.
extern uint32_t g_lastSampleSec;

// Ship positions waiting for a track file, oldest first.
extern std::list<tagPosInfo> g_shipPositions;
// Centimetres per degree of latitude and of longitude on WGS 84 at the first accepted
// position of a file.
extern double g_cmPerDegLat;
extern double g_cmPerDegLon;
