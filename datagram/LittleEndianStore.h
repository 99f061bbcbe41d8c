#pragma once
// Little-endian stores into memory the caller owns, byte by byte, so that neither
// alignment nor the host's byte order matters: the writing counterpart of the loads of
// ByteView.h, for the track file and for the test builders of datagram files. Each
// writes exactly its width at `p`.
//   char field[4]; storeU32LE(field, 1);  -> 01 00 00 00

#include <cstdint>
#include <cstring>

inline void storeU16LE(char* p, uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

inline void storeU32LE(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void storeU64LE(char* p, uint64_t v)
{
    storeU32LE(p, static_cast<uint32_t>(v));
    storeU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void storeF32LE(char* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeU32LE(p, bits);
}

inline void storeF64LE(char* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    storeU64LE(p, bits);
}
