#include "DatagramReader.h"

#include "MemoryPoison.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// How far behind a datagram handed out by readWhole its neighbours' bytes are marked
// unaddressable under AddressSanitizer: far enough for any field that a damaged size
// could make a reader run over, small enough to cost little per datagram.
constexpr size_t kPoisonedTail = 4096;

// The rest of a datagram that is read past the buffer: below this it is cheaper to fill
// the buffer with one large read and copy out of it; at or above it the rest goes from
// the input straight to its destination.
constexpr size_t kDirectReadMinimum = 16 * 1024;

} // namespace

DatagramReader::DatagramReader(ByteSource& source, char* buffers, ReuseHandler onReuse, void* context)
    : m_source(source), m_onReuse(onReuse), m_reuseContext(context), m_buffers(buffers)
{
}

void DatagramReader::fail()
{
    unpoisonTail();
    m_failed = true;
    m_end = 0;
    m_position = 0;
}

void DatagramReader::unpoisonTail()
{
    if (m_poisonedSize != 0)
        unpoisonMemory(m_poisonedBegin, m_poisonedSize);
    m_poisonedSize = 0;
}

void DatagramReader::restartAt(uint64_t offset)
{
    unpoisonTail();
    m_bufferOffset = offset;
    m_end = 0;
    m_position = 0;
}

void DatagramReader::switchBuffer(size_t keep)
{
    unpoisonTail();
    char* next = m_buffers + (1 - m_current) * kBufferSize;
    // What the caller still keeps there goes first.
    if (m_onReuse != nullptr)
        m_onReuse(m_reuseContext, next, kBufferSize);
    std::memcpy(next, buffer() + m_position, keep);
    m_current = 1 - m_current;
    m_bufferOffset += m_position;
    m_end = keep;
    m_position = 0;
}

bool DatagramReader::returnToDatagramStart()
{
    if (m_failed || m_datagramOffset < m_bufferOffset)
        return false;
    m_position = size_t(m_datagramOffset - m_bufferOffset);
    return true;
}

bool DatagramReader::ensure(size_t count)
{
    if (buffered() >= count)
        return true;
    // Only a few bytes are left (less than a header or a peek): they start the other
    // buffer, and the input fills the rest of it.
    switchBuffer(buffered());
    m_end += m_source.read(buffer() + m_end, count - m_end, kBufferSize - m_end);
    return buffered() >= count;
}

bool DatagramReader::readTo(uint64_t offset)
{
    while (bufferEndOffset() < offset) {
        restartAt(bufferEndOffset());
        switchBuffer(0);
        const uint64_t missing = offset - m_bufferOffset;
        const size_t want = size_t(std::min<uint64_t>(missing, kBufferSize));
        const size_t got = m_source.read(buffer(), want, kBufferSize);
        if (got == 0)
            return false;
        m_end = got;
    }
    m_position = size_t(offset - m_bufferOffset);
    return true;
}

bool DatagramReader::next()
{
    if (m_failed)
        return false;
    unpoisonTail();
    const uint64_t target = m_nextOffset;
    // Every step leaves the buffer's start at or before the next datagram.
    assert(target >= m_bufferOffset);
    if (target <= bufferEndOffset()) {
        m_position = size_t(target - m_bufferOffset);
    } else if (m_source.canSeek()) {
        // Past the buffered bytes: one seek over the gap, then the buffer starts afresh.
        if (!m_source.seekForward(target - bufferEndOffset())) {
            fail();
            return false;
        }
        restartAt(target);
    } else if (!readTo(target)) {
        fail();
        return false;
    }
    if (!ensure(kDatagramHeaderSize)) {
        fail();
        return false;
    }
    const char* bytes = buffer() + m_position;
    m_header = decodeDatagramHeader(bytes);
    if (m_header.size < kDatagramHeaderSize) {
        fail();
        return false;
    }
    m_typeCode = loadU32LE(bytes + 4);
    m_datagramOffset = target;
    m_nextOffset = target + m_header.size;
    return true;
}

bool DatagramReader::peek(size_t count, ByteView* out)
{
    count = std::min<size_t>({count, m_header.size, kMaxPeek});
    if (!returnToDatagramStart() || !ensure(count))
        return false;
    *out = ByteView(buffer() + m_position, count);
    return true;
}

bool DatagramReader::viewInBuffer(ByteView* out)
{
    if (!returnToDatagramStart() || buffered() < m_header.size)
        return false;
    *out = ByteView(buffer() + m_position, m_header.size);
    return true;
}

bool DatagramReader::readWhole(char* scratch, ByteView* out)
{
    if (viewInBuffer(out)) {
        // What follows the datagram in the buffer is not the datagram's.
        const size_t end = m_position + m_header.size;
        m_poisonedBegin = buffer() + end;
        m_poisonedSize = std::min(kPoisonedTail, kBufferSize - end);
        poisonMemory(m_poisonedBegin, m_poisonedSize);
        return true;
    }
    if (!copyWhole(scratch))
        return false;
    *out = ByteView(scratch, m_header.size);
    return true;
}

bool DatagramReader::copyWhole(char* destination)
{
    if (!returnToDatagramStart())
        return false;
    const size_t size = m_header.size;
    const size_t have = std::min(buffered(), size);
    std::memcpy(destination, buffer() + m_position, have);
    if (have == size)
        return true;

    // The buffer holds only the datagram's start, and nothing after it.
    const size_t rest = size - have;
    restartAt(bufferEndOffset());
    if (rest >= kDirectReadMinimum) {
        const size_t got = m_source.read(destination + have, rest, rest);
        m_bufferOffset += got;
        if (got < rest) {
            fail();
            return false;
        }
        return true;
    }
    switchBuffer(0);
    m_end = m_source.read(buffer(), rest, kBufferSize);
    if (m_end < rest) {
        fail();
        return false;
    }
    std::memcpy(destination + have, buffer(), rest);
    return true;
}

bool DatagramReader::readPastRest()
{
    if (m_failed)
        return false;
    if (!readTo(m_nextOffset)) {
        fail();
        return false;
    }
    return true;
}
