/*
 * Hands out the buffer's bytes from a running position, at most `chunk` per pass when set; seeking
 * only moves the position, which may pass the end.
 */
#include "MemorySource.h"

#include <algorithm>
#include <cstring>
#include <limits>

size_t MemorySource::read(char* destination, size_t minimum, size_t maximum)
{
    size_t total = 0;
    // At least one pass runs even with minimum 0; chunk 3000, minimum 1, maximum 8192 returns
    // 3000.
    while (total < maximum && (total < minimum || total == 0) && m_position < m_size) {
        size_t n = std::min<uint64_t>(maximum - total, m_size - m_position);
        if (m_chunk != 0)
            n = std::min(n, m_chunk);
        std::memcpy(destination + total, m_data + m_position, n);
        m_position += n;
        total += n;
    }
    return total;
}

bool MemorySource::seekForward(uint64_t count)
{
    if (!m_canSeek)
        return false;
    // Past the end is allowed, as for a file: reads then get nothing.
    m_position = count > std::numeric_limits<uint64_t>::max() - m_position ? std::numeric_limits<uint64_t>::max()
                                                                          : m_position + count;
    return true;
}
