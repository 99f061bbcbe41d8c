/*
 * Decodes the datagram header and the ping pairing fields from little-endian file bytes.
 * decodeDatagramHeader reads fixed offsets without checks. The ByteView overload checks once that
 * the pairing fields lie inside. The pointer overload bounds that view by the datagram's own
 * declared size.
 */
#include "DatagramFormat.h"

#include "ByteView.h"

#include <cstring>

tagDatagramHeader decodeDatagramHeader(const char* bytes)
{
    tagDatagramHeader header;
    header.size = loadU32LE(bytes);
    std::memcpy(header.type, bytes + 4, 4);
    header.seconds = loadU32LE(bytes + 12);
    header.nanoseconds = loadU32LE(bytes + 16);
    return header;
}

std::string getDatagramType(const tagDatagramHeader* header)
{
    if (header == nullptr)
        return std::string();
    return std::string(header->type, 4);
}

bool getMrzPairingFields(const ByteView& datagram, tagMrzPairingFields* out)
{
    // Holding 35 bytes covers offsets 26 to 34, so the three reads below cannot fail; out is
    // written only on success.
    if (!datagram.holds(0, kMrzPairingFieldsEnd))
        return false;
    tagMrzPairingFields fields;
    datagram.u16(kMrzPingNumberOffset, &fields.pingNumber);
    datagram.u8(kMrzFanIndexOffset, &fields.fanIndex);
    datagram.u8(kMrzFanCountOffset, &fields.fanCount);
    *out = fields;
    return true;
}

bool getMrzPairingFields(const char* datagram, tagMrzPairingFields* out)
{
    return getMrzPairingFields(ByteView(datagram, loadU32LE(datagram)), out);
}
