#pragma once
// Bytes held in memory as the reader's input: the tests and the fuzz targets feed the
// datagram reader and the loop so, as a file or, with `canSeek` false and a `chunk`, as
// a pipe that hands over at most `chunk` bytes per read (0: no limit).
//   MemorySource pipe(bytes.data(), bytes.size(), false, 3000);

#include "InputFile.h"

#include <cstddef>
#include <cstdint>

class MemorySource : public ByteSource
{
public:
    MemorySource(const char* data, size_t size, bool canSeek = true, size_t chunk = 0)
        : m_data(data), m_size(size), m_canSeek(canSeek), m_chunk(chunk)
    {
    }

    size_t read(char* destination, size_t minimum, size_t maximum) override;
    bool canSeek() const override { return m_canSeek; }
    bool seekForward(uint64_t count) override;

private:
    const char* m_data;
    size_t m_size;
    uint64_t m_position = 0;
    bool m_canSeek;
    size_t m_chunk;
};
