#pragma once
// Bounded little-endian access to bytes that come from a file. The free loads below read
// exactly their width at the address given and check nothing: their callers make sure
// that the bytes are there. ByteView's loads check the bytes that remain in the window
// before they touch memory and report failure instead of reading past its end. Values
// are assembled from single bytes, so neither alignment nor the host's byte order
// matters.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t loadU16LE(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t loadU32LE(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline uint64_t loadU64LE(const char* p)
{
    return static_cast<uint64_t>(loadU32LE(p)) | (static_cast<uint64_t>(loadU32LE(p + 4)) << 32);
}

inline float loadF32LE(const char* p)
{
    const uint32_t bits = loadU32LE(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double loadF64LE(const char* p)
{
    const uint64_t bits = loadU64LE(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A read-only window of `size` bytes. Offsets are plain counts, never pointers formed
// past the end, so a huge offset from damaged data cannot wrap around.
class ByteView
{
public:
    ByteView(const char* data, size_t size) : m_data(data), m_size(size) {}

    const char* data() const { return m_data; }
    size_t size() const { return m_size; }

    // True when `width` bytes starting at `offset` lie inside the window.
    bool holds(uint64_t offset, uint64_t width) const
    {
        return offset <= m_size && width <= m_size - offset;
    }

    bool u8(uint64_t offset, uint8_t* out) const
    {
        if (!holds(offset, 1))
            return false;
        *out = static_cast<uint8_t>(m_data[offset]);
        return true;
    }
    bool u16(uint64_t offset, uint16_t* out) const
    {
        if (!holds(offset, 2))
            return false;
        *out = loadU16LE(m_data + offset);
        return true;
    }

private:
    const char* m_data;
    size_t m_size;
};
