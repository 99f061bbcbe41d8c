#pragma once
// Position datagrams "#SPO" (layout in datagram/PositionDatagram.h) and the ship position
// records made from them.

#include "PositionDatagram.h"
#include "RunState.h"

class DatagramReader;

// The record of one position datagram's fields.
tagPosInfo makePositionRecord(const tagSpoFields& fields);

// Handles the "#SPO" datagram that `reader` stands at. An active position is appended to
// g_shipPositions; while `haveScaleFactors` is false it also sets g_cmPerDegLat and
// g_cmPerDegLon. Returns false when the datagram is cut short, which ends the loop.
bool handlePositionDatagram(DatagramReader& reader, bool& haveScaleFactors);
