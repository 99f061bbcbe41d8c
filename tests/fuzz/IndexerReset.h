#pragma once
// Puts the run's process-wide state back to what a fresh process holds, so that one
// fuzz input does not inherit the fans, points and positions of the one before.

#include "DatagramLoop.h"
#include "PositionStep.h"

inline void resetIndexerState()
{
    releaseHeldFans();
    g_edgePoints.clear();
    g_shipPositions.clear();
    g_lastSampleSec = 0;
    g_cmPerDegLat = 0;
    g_cmPerDegLon = 0;
}
