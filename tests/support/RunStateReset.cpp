#include "RunStateReset.h"

#include "HeldFans.h"
#include "RunState.h"

#include <fstream>

namespace testenv {

void resetRunState()
{
    // A stream as constructed: closed, in no error state, with no exception armed.
    g_log = std::ofstream();
    g_projection = nullptr;
    g_heldFans.releaseAll();
    g_edgePoints.clear();
    g_lastSampleSec = 0;
    g_shipPositions.clear();
    g_cmPerDegLat = 0;
    g_cmPerDegLon = 0;
}

} // namespace testenv
