#include "DatagramLoop.h"

#include "ByteView.h"
#include "DatagramFormat.h"
#include "EdgePositions.h"
#include "PositionStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The one ping buffer of the run.
alignas(64) char g_pingBuffer[kPingBufferSize];

// Bytes of a ping read before the rest: its pairing fields and a little more, up to an
// offset that keeps the remainder 16-byte aligned in the ping buffer and in heap copies.
constexpr uint32_t kPingHeadRead = 48;
static_assert(kPingHeadRead >= kMrzPairingFieldsEnd, "the first read must hold the pairing fields");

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

void releaseFan(tagFanInfo& fan)
{
    delete[] fan.datagram;
    fan.datagram = nullptr;
}

uint16_t pingNumberOf(const char* datagram)
{
    return loadU16LE(datagram + kMrzPingNumberOffset);
}

uint8_t fanIndexOf(const char* datagram)
{
    return static_cast<uint8_t>(datagram[kMrzFanIndexOffset]);
}

// Samples a single-fan ping (fan count below 2) straight from the ping buffer: no copy.
void handleSingleFanPing(const char* datagram, uint32_t seconds)
{
    if (sampleDue(seconds)) {
        appendEdges(datagram);
        g_lastSampleSec = seconds;
    }
}

// Pairs one separate fan whose heap copy `copy` (new[]) passes to the fan lists here.
void handleSeparateFan(char* copy, uint32_t seconds)
{
    tagFanInfo fan;
    fan.datagram = copy;

    if (g_pendingFans.empty()) {
        g_pendingFans.push_front(fan);
        return;
    }

    const uint16_t pingNumber = pingNumberOf(copy);
    const uint8_t partnerIndex = fanIndexOf(copy) == 0 ? 1 : 0;
    auto match = g_pendingFans.begin();
    for (; match != g_pendingFans.end(); ++match) {
        if (pingNumberOf(match->datagram) == pingNumber && fanIndexOf(match->datagram) == partnerIndex)
            break;
    }

    if (match == g_pendingFans.end()) {
        if (g_pendingFans.size() >= kMaxPendingFans) {
            releaseFan(g_pendingFans.back());
            g_pendingFans.pop_back();
        }
        g_pendingFans.push_front(fan);
        return;
    }

    tagFanInfo partner = *match;
    g_pendingFans.erase(match);
    releaseFan(g_pairFan0);
    releaseFan(g_pairFan1);
    if (fanIndexOf(partner.datagram) == 0) {
        g_pairFan0 = partner;
        g_pairFan1 = fan;
    } else {
        g_pairFan0 = fan;
        g_pairFan1 = partner;
    }

    if (sampleDue(seconds)) {
        appendEdges(g_pairFan0.datagram);
        appendEdges(g_pairFan1.datagram);
        g_lastSampleSec = seconds;
    }
}

bool readExactly(std::istream& in, char* destination, uint32_t count)
{
    in.read(destination, std::streamsize(count));
    return in.gcount() == std::streamsize(count);
}

} // namespace

void releaseHeldFans()
{
    for (tagFanInfo& fan : g_pendingFans)
        releaseFan(fan);
    g_pendingFans.clear();
    releaseFan(g_pairFan0);
    releaseFan(g_pairFan1);
}

void runDatagramLoop(std::istream& in, bool indexOnly, bool& haveScaleFactors)
{
    char headerBytes[kDatagramHeaderSize];
    for (;;) {
        if (!in.good())
            return;
        in.read(headerBytes, kDatagramHeaderSize);
        if (in.gcount() != std::streamsize(kDatagramHeaderSize))
            return;
        const tagDatagramHeader header = decodeDatagramHeader(headerBytes);
        const std::string type = getDatagramType(&header);

        // A size below the header's own length would move the reading backwards (or,
        // at 0, onto the same header for ever): such a file is read no further.
        if (header.size < kDatagramHeaderSize)
            return;
        const uint32_t bodySize = header.size - uint32_t(kDatagramHeaderSize);

        if (type == "#MRZ" && header.size <= kPingBufferSize) {
            std::memcpy(g_pingBuffer, headerBytes, kDatagramHeaderSize);
            // The pairing fields come first: they decide where the rest of the ping goes.
            // The first read reaches a little past them, so that the bulk of the ping is
            // read to an aligned address, where the copy out of the file is fastest.
            const uint32_t head = std::min<uint32_t>(header.size, kPingHeadRead);
            if (!readExactly(in, g_pingBuffer + kDatagramHeaderSize, head - kDatagramHeaderSize))
                return;
            // A ping too short to hold its pairing fields is passed over.
            if (header.size < kMrzPairingFieldsEnd)
                continue;
            if (static_cast<uint8_t>(g_pingBuffer[kMrzFanCountOffset]) >= 2) {
                // A separate fan is kept as a heap copy anyway: its bytes go there directly.
                std::unique_ptr<char[]> copy(new char[header.size]);
                std::memcpy(copy.get(), g_pingBuffer, head);
                if (!readExactly(in, copy.get() + head, header.size - head))
                    return;
                handleSeparateFan(copy.release(), header.seconds);
            } else {
                if (!readExactly(in, g_pingBuffer + head, header.size - head))
                    return;
                handleSingleFanPing(g_pingBuffer, header.seconds);
            }
            continue;
        }
        if (type == "#SPO" && !indexOnly) {
            if (!handlePositionDatagram(header, headerBytes, in, haveScaleFactors))
                return;
            continue;
        }
        // Other types, and pings too large for the ping buffer, are skipped unread.
        in.seekg(std::streamoff(bodySize), std::ios::cur);
    }
}
