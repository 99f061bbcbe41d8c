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
