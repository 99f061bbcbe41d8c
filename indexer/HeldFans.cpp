#include "HeldFans.h"

#include <cstdint>
#include <cstring>

// In this order, so that at exit the held fans give their blocks back (g_heldFans's
// destructor) while the lists still stand.
std::list<tagFanInfo> g_pendingFans;
tagFanInfo g_pairFan0;
tagFanInfo g_pairFan1;
HeldFans g_heldFans;

namespace {

// True when `datagram` lies in the `size` bytes at `begin`.
bool liesIn(const char* datagram, const char* begin, size_t size)
{
    return reinterpret_cast<uintptr_t>(datagram) - reinterpret_cast<uintptr_t>(begin) < size;
}

} // namespace

IncomingFan::IncomingFan(HeldFans& owner, const ByteView& inBuffer)
    : m_owner(owner), m_datagram(inBuffer.data()), m_block(nullptr)
{
}

IncomingFan::IncomingFan(HeldFans& owner, size_t size)
    : m_owner(owner), m_datagram(nullptr), m_block(owner.m_pool.acquire(size))
{
    m_datagram = m_block;
}

IncomingFan::~IncomingFan()
{
    m_owner.m_pool.release(m_block);
}

const char* IncomingFan::release()
{
    m_block = nullptr;
    return m_datagram;
}

HeldFans::HeldFans() : m_pool(kPingBufferSize, kMaxPendingFans + 3) {}

HeldFans::~HeldFans()
{
    releaseAll();
}

bool HeldFans::isView(const char* datagram) const
{
    return liesIn(datagram, m_readBuffers, sizeof m_readBuffers);
}

void HeldFans::letGo(tagFanInfo& fan)
{
    if (fan.datagram != nullptr && !isView(fan.datagram))
        m_pool.release(fan.datagram);
    fan.datagram = nullptr;
}

void HeldFans::keepOutOf(const char* begin, size_t size)
{
    const auto copyOut = [&](tagFanInfo& fan) {
        if (fan.datagram == nullptr || !liesIn(fan.datagram, begin, size))
            return;
        // Only fans that lay whole in the buffer were kept as views: their header is there.
        const uint32_t length = decodeDatagramHeader(fan.datagram).size;
        char* copy = m_pool.acquire(length);
        std::memcpy(copy, fan.datagram, length);
        fan.datagram = copy;
    };
    // Mostly there are none: the pair read there has been replaced long before.
    for (tagFanInfo& fan : g_pendingFans)
        copyOut(fan);
    copyOut(g_pairFan0);
    copyOut(g_pairFan1);
}

void HeldFans::beforeBufferReuse(void* context, const char* begin, size_t size)
{
    static_cast<HeldFans*>(context)->keepOutOf(begin, size);
}

void HeldFans::keepOutOfReadBuffers()
{
    keepOutOf(m_readBuffers, sizeof m_readBuffers);
}

void HeldFans::holdWaiting(IncomingFan& fan)
{
    if (g_pendingFans.size() >= kMaxPendingFans) {
        letGo(g_pendingFans.back());
        g_pendingFans.pop_back();
    }
    g_pendingFans.emplace_front();
    g_pendingFans.front().datagram = fan.release();
}

void HeldFans::holdPair(std::list<tagFanInfo>::iterator partner, IncomingFan& fan, bool partnerIsFanZero)
{
    const char* partnerDatagram = partner->datagram;
    g_pendingFans.erase(partner);
    letGo(g_pairFan0);
    letGo(g_pairFan1);
    const char* fanDatagram = fan.release();
    g_pairFan0.datagram = partnerIsFanZero ? partnerDatagram : fanDatagram;
    g_pairFan1.datagram = partnerIsFanZero ? fanDatagram : partnerDatagram;
}

void HeldFans::releaseAll()
{
    for (tagFanInfo& fan : g_pendingFans)
        letGo(fan);
    g_pendingFans.clear();
    letGo(g_pairFan0);
    letGo(g_pairFan1);
}
