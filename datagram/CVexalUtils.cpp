#include "CVexalUtils.h"

#include "ByteView.h"
#include "DatagramFormat.h"

std::shared_ptr<CVexalUtils> CVexalUtils::s_instance;

namespace {

// The datagram as a window bounded by its own declared size.
ByteView datagramView(const char* datagram)
{
    return ByteView(datagram, loadU32LE(datagram));
}

// Offsets of the parts, 0 when the part is absent (no part can start at offset 0).
uint64_t pingBlockOffset(const ByteView& view)
{
    uint16_t commonSize = 0;
    // A datagram that ends inside the common block's size field has no later parts.
    if (!view.u16(kMrzCommonBlockOffset, &commonSize))
        return 0;
    const uint64_t p = kMrzCommonBlockOffset + uint64_t(commonSize);
    // The ping block's fields reach 140 bytes into it; a block that ends earlier
    // would make the system read past the datagram, so it counts as absent.
    if (!view.holds(p, kPingBlockFieldsEnd))
        return 0;
    return p;
}

uint64_t beamBlockOffset(const ByteView& view)
{
    const uint64_t p = pingBlockOffset(view);
    if (p == 0)
        return 0;
    uint16_t pingSize = 0, recordCount = 0, recordSize = 0;
    view.u16(p, &pingSize);
    view.u16(p + kPingRecordCountOffset, &recordCount);
    view.u16(p + kPingRecordSizeOffset, &recordSize);
    // 65535 * 65535 fits easily in 64 bits, and so does the sum.
    const uint64_t b = p + pingSize + uint64_t(recordCount) * recordSize;
    // beamCount and extraRecordCount reach 30 bytes into the block.
    if (!view.holds(b, kBeamBlockFieldsEnd))
        return 0;
    return b;
}

uint64_t soundingsOffset(const ByteView& view)
{
    const uint64_t b = beamBlockOffset(view);
    if (b == 0)
        return 0;
    uint16_t beamSize = 0, extraCount = 0;
    view.u16(b, &beamSize);
    view.u16(b + kBeamExtraRecordCountOffset, &extraCount);
    const uint64_t s = b + beamSize + kExtraRecordSize * uint64_t(extraCount);
    // A start at the end already counts as absent.
    if (s >= view.size())
        return 0;
    return s;
}

} // namespace

std::shared_ptr<CVexalUtils> CVexalUtils::getInstance()
{
    if (!s_instance)
        s_instance = std::make_shared<CVexalUtils>();
    return s_instance;
}

const char* CVexalUtils::getPingBlock(const char* datagram) const
{
    if (datagram == nullptr)
        return nullptr;
    const uint64_t p = pingBlockOffset(datagramView(datagram));
    return p == 0 ? nullptr : datagram + p;
}

const char* CVexalUtils::getBeamBlock(const char* datagram) const
{
    if (datagram == nullptr)
        return nullptr;
    const uint64_t b = beamBlockOffset(datagramView(datagram));
    return b == 0 ? nullptr : datagram + b;
}

const char* CVexalUtils::getSoundings(const char* datagram) const
{
    if (datagram == nullptr)
        return nullptr;
    const uint64_t s = soundingsOffset(datagramView(datagram));
    return s == 0 ? nullptr : datagram + s;
}

size_t CVexalUtils::soundingsInside(const char* datagram, const char* soundings)
{
    if (datagram == nullptr || soundings == nullptr)
        return 0;
    const size_t size = loadU32LE(datagram);
    const size_t start = static_cast<size_t>(soundings - datagram);
    if (start >= size)
        return 0;
    return (size - start) / kSoundingSize;
}
