#include "DatagramLoop.h"

#include "ByteView.h"
#include "DatagramFormat.h"
#include "DatagramReader.h"
#include "EdgePositions.h"
#include "HeldFans.h"
#include "PositionStep.h"

#include <cmath>
#include <cstdint>

namespace {

// The one ping buffer of the run: a single-fan ping is read there whole when it does not
// lie whole in the reader's buffer.
char g_pingBuffer[kPingBufferSize];

// Appends one edge as floats. An edge that is not finite as a float (a damaged ping's
// NaN or infinite position or offset, or a double beyond the float range) is passed
// over like an edge that was not found: the index would hold it as null, and a GIS
// then drops the whole file's coverage.
void appendEdge(double latitude, double longitude)
{
    const float x = static_cast<float>(longitude);
    const float y = static_cast<float>(latitude);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    g_edgePoints.push_back(x);
    g_edgePoints.push_back(y);
}

void appendEdges(const char* datagram)
{
    double latitude = 0, longitude = 0;
    if (getFirstEdgePosition(datagram, &latitude, &longitude))
        appendEdge(latitude, longitude);
    if (getLastEdgePosition(datagram, &latitude, &longitude))
        appendEdge(latitude, longitude);
}

// True when more than 10 seconds have passed since the last sample. The difference is
// unsigned, so a time before the last sample counts as long after it.
bool sampleDue(uint32_t seconds)
{
    const uint32_t d = seconds - g_lastSampleSec;
    return d > 10;
}

// Samples a single-fan ping (fan count below 2) where readWhole put it: in the reader's
// buffer, or copied into the ping buffer when it straddles the buffer's end.
void handleSingleFanPing(const char* datagram, uint32_t seconds)
{
    if (sampleDue(seconds)) {
        appendEdges(datagram);
        g_lastSampleSec = seconds;
    }
}

// Pairs one separate fan, which passes to the held fans here.
void handleSeparateFan(IncomingFan& incoming, const tagMrzPairingFields& fields, uint32_t seconds)
{
    // The newest waiting fan of the same ping with the partner's fan index.
    const uint8_t partnerIndex = fields.fanIndex == 0 ? 1 : 0;
    auto match = g_pendingFans.begin();
    for (; match != g_pendingFans.end(); ++match) {
        // A waiting fan is whole and held its pairing fields when it was read.
        tagMrzPairingFields waiting;
        getMrzPairingFields(match->datagram, &waiting);
        if (waiting.pingNumber == fields.pingNumber && waiting.fanIndex == partnerIndex)
            break;
    }

    if (match == g_pendingFans.end()) {
        // No partner yet: the fan waits, and is not sampled.
        g_heldFans.holdWaiting(incoming);
        return;
    }

    g_heldFans.holdPair(match, incoming, partnerIndex == 0);

    if (sampleDue(seconds)) {
        appendEdges(g_pairFan0.datagram);
        appendEdges(g_pairFan1.datagram);
        g_lastSampleSec = seconds;
    }
}

// Reads one ping datagram that fits the ping buffer and pairs or samples it. False when
// it is cut short, which ends the loop.
bool handlePing(DatagramReader& reader)
{
    const tagDatagramHeader& header = reader.header();
    // The pairing fields come first: they decide where the ping goes.
    ByteView head(nullptr, 0);
    if (!reader.peek(kMrzPairingFieldsEnd, &head))
        return false;
    tagMrzPairingFields fields;
    // A ping too short to hold its pairing fields is passed over.
    if (!getMrzPairingFields(head, &fields))
        return true;
    if (fields.fanCount >= 2) {
        // A separate fan stays where it was read when it lies whole in the reader's buffer;
        // otherwise it is copied into a block of the pool.
        ByteView inBuffer(nullptr, 0);
        if (reader.viewInBuffer(&inBuffer)) {
            IncomingFan view(g_heldFans, inBuffer);
            handleSeparateFan(view, fields, header.seconds);
            return true;
        }
        IncomingFan copy(g_heldFans, header.size);
        if (!reader.copyWhole(copy.block()))
            return false;
        handleSeparateFan(copy, fields, header.seconds);
        return true;
    }
    ByteView ping(nullptr, 0);
    if (!reader.readWhole(g_pingBuffer, &ping))
        return false;
    handleSingleFanPing(ping.data(), header.seconds);
    return true;
}

void readDatagrams(DatagramReader& reader, bool indexOnly, bool& haveScaleFactors)
{
    while (reader.next()) {
        const tagDatagramHeader& header = reader.header();
        const uint32_t type = reader.typeCode();
        if (type == kTypeMrz && header.size <= kPingBufferSize) {
            if (!handlePing(reader))
                return;
        } else if (type == kTypeSpo && !indexOnly) {
            if (!handlePositionDatagram(reader, haveScaleFactors))
                return;
        }
        // Other types, and pings too large for the ping buffer, are passed over unread:
        // the next header is found by the datagram's size.
    }
}

} // namespace

void runDatagramLoop(ByteSource& input, bool indexOnly, bool& haveScaleFactors)
{
    DatagramReader reader(input, g_heldFans.readBuffers(), &HeldFans::beforeBufferReuse, &g_heldFans);
    readDatagrams(reader, indexOnly, haveScaleFactors);
    // The next file overwrites the buffers: the fans still held there are copied out.
    g_heldFans.keepOutOfReadBuffers();
}
