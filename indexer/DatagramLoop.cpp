#include "DatagramLoop.h"

#include "ByteView.h"
#include "DatagramFormat.h"
#include "DatagramReader.h"
#include "EdgePositions.h"
#include "PositionStep.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The one ping buffer of the run: a single-fan ping is read there whole when it does not
// lie whole in the reader's buffer.
char g_pingBuffer[kPingBufferSize];

// The reader's buffers, the same for every file of the run.
char g_readBuffers[DatagramReader::kBuffersSize];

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

bool liesIn(const char* datagram, const char* begin, size_t size)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(datagram);
    const uintptr_t from = reinterpret_cast<uintptr_t>(begin);
    return datagram != nullptr && at >= from && at - from < size;
}

// A held fan whose datagram lies in the reader's buffers was not copied: it is a view into
// the buffer it was read into, until that buffer is about to be filled again
// (keepFansOutOf) or the loop ends.
void releaseFan(tagFanInfo& fan)
{
    if (!liesIn(fan.datagram, g_readBuffers, sizeof g_readBuffers))
        g_fanCopyPool.release(fan.datagram);
    fan.datagram = nullptr;
}

// A held fan that is a view into the bytes about to go is copied into a block of its own.
void keepFanOutOf(tagFanInfo& fan, const char* begin, size_t size)
{
    if (!liesIn(fan.datagram, begin, size))
        return;
    const uint32_t length = decodeDatagramHeader(fan.datagram).size;
    char* copy = g_fanCopyPool.acquire(length);
    std::memcpy(copy, fan.datagram, length);
    fan.datagram = copy;
}

// The reader is about to overwrite these bytes (or to go): the fans still held there are
// copied out. Mostly there are none: the pair read there has been replaced long before.
void keepFansOutOf(const char* begin, size_t size)
{
    for (tagFanInfo& fan : g_pendingFans)
        keepFanOutOf(fan, begin, size);
    keepFanOutOf(g_pairFan0, begin, size);
    keepFanOutOf(g_pairFan1, begin, size);
}

// When storage runs out while fans are copied out, those still in the reader's buffers
// are let go, so that no fan points into memory that is gone.
void dropFansIn(const char* begin, size_t size)
{
    g_pendingFans.remove_if([&](const tagFanInfo& fan) { return liesIn(fan.datagram, begin, size); });
    for (tagFanInfo* fan : {&g_pairFan0, &g_pairFan1}) {
        if (liesIn(fan->datagram, begin, size))
            fan->datagram = nullptr;
    }
}

// A separate fan on its way into the fan lists: either a view into the reader's buffer,
// or a copy in a block of the pool that goes back there unless the lists took it over.
class IncomingFan
{
public:
    explicit IncomingFan(const ByteView& inBuffer) : m_datagram(inBuffer.data()), m_block(nullptr) {}
    explicit IncomingFan(size_t size) : m_block(g_fanCopyPool.acquire(size)) { m_datagram = m_block; }
    ~IncomingFan() { g_fanCopyPool.release(m_block); }
    IncomingFan(const IncomingFan&) = delete;
    IncomingFan& operator=(const IncomingFan&) = delete;

    const char* datagram() const { return m_datagram; }
    // The block to copy the datagram into (owned copies only).
    char* block() const { return m_block; }
    const char* release()
    {
        m_block = nullptr;
        return m_datagram;
    }

private:
    const char* m_datagram;
    char* m_block;
};

// Puts a new waiting fan in front of the list. The record is made first: should that
// fail, the fan's copy still belongs to `fan`, which gives it back.
void pushPendingFan(IncomingFan& fan)
{
    g_pendingFans.emplace_front();
    g_pendingFans.front().datagram = fan.release();
}

uint16_t pingNumberOf(const char* datagram)
{
    return loadU16LE(datagram + kMrzPingNumberOffset);
}

uint8_t fanIndexOf(const char* datagram)
{
    return static_cast<uint8_t>(datagram[kMrzFanIndexOffset]);
}

// Samples a single-fan ping (fan count below 2) where it was read: no copy.
void handleSingleFanPing(const char* datagram, uint32_t seconds)
{
    if (sampleDue(seconds)) {
        appendEdges(datagram);
        g_lastSampleSec = seconds;
    }
}

// Pairs one separate fan, which passes to the fan lists here.
void handleSeparateFan(IncomingFan& incoming, uint32_t seconds)
{
    if (g_pendingFans.empty()) {
        pushPendingFan(incoming);
        return;
    }

    const uint16_t pingNumber = pingNumberOf(incoming.datagram());
    const uint8_t partnerIndex = fanIndexOf(incoming.datagram()) == 0 ? 1 : 0;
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
        pushPendingFan(incoming);
        return;
    }

    tagFanInfo partner = *match;
    g_pendingFans.erase(match);
    releaseFan(g_pairFan0);
    releaseFan(g_pairFan1);
    tagFanInfo fan;
    fan.datagram = incoming.release();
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

// Reads one ping datagram that fits the ping buffer and pairs or samples it. False when
// it is cut short, which ends the loop.
bool handlePing(DatagramReader& reader)
{
    const tagDatagramHeader& header = reader.header();
    // The pairing fields come first: they decide where the ping goes.
    ByteView head(nullptr, 0);
    if (!reader.peek(kMrzPairingFieldsEnd, &head))
        return false;
    uint8_t fanCount = 0;
    // A ping too short to hold its pairing fields is passed over.
    if (!head.u8(kMrzFanCountOffset, &fanCount))
        return true;
    if (fanCount >= 2) {
        // A separate fan stays where it was read when it lies whole in the reader's buffer;
        // otherwise its bytes go straight into a copy.
        ByteView inBuffer(nullptr, 0);
        if (reader.viewInBuffer(&inBuffer)) {
            IncomingFan view(inBuffer);
            handleSeparateFan(view, header.seconds);
            return true;
        }
        IncomingFan copy(header.size);
        if (!reader.copyWhole(copy.block()))
            return false;
        handleSeparateFan(copy, header.seconds);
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
        // A size below the header's own length would move the reading backwards (or,
        // at 0, onto the same header for ever): such a file is read no further.
        if (header.size < kDatagramHeaderSize)
            return;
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

void releaseHeldFans()
{
    for (tagFanInfo& fan : g_pendingFans)
        releaseFan(fan);
    g_pendingFans.clear();
    releaseFan(g_pairFan0);
    releaseFan(g_pairFan1);
}

void runDatagramLoop(ByteSource& input, bool indexOnly, bool& haveScaleFactors)
{
    DatagramReader reader(input, g_readBuffers, &keepFansOutOf);
    try {
        readDatagrams(reader, indexOnly, haveScaleFactors);
        // The next file overwrites the buffers: the fans still held there are copied out.
        keepFansOutOf(g_readBuffers, sizeof g_readBuffers);
    } catch (...) {
        dropFansIn(g_readBuffers, sizeof g_readBuffers);
        throw;
    }
}
