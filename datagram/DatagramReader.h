#pragma once
// The datagram reader: walks one input datagram by datagram and hands out each datagram
// as a bounded view (pointer and length) or a copy, so that every field is read within it.
//
// How it reads. The input is read in large blocks, each into one of two buffers of
// kBufferSize bytes in turn, small enough to stay in the processor's cache. Headers and
// short datagrams are read straight out of the buffer. A datagram that the loop does not
// handle is passed over by moving on in the buffer or, when it reaches past the buffered
// bytes, by one seek (on a pipe, which cannot seek, its bytes are read and dropped).
//
// A datagram that the caller keeps (a fan waiting for its partner) can stay where it was
// read: a view into a buffer stays valid until that buffer is filled again, which is not
// before the other buffer has been filled and read through. Just before a buffer is
// filled again, the reuse handler is told which bytes are about to go, so that what is
// still kept there can be copied out; most kept datagrams are let go long before. A
// datagram that does not lie whole in the buffer is copied: its start out of the buffer,
// its rest from the input, straight into the destination when it is 16 KiB or more, else
// through the other buffer. Only when a header or the start that peek hands out straddles
// the end of a buffer are those few bytes copied to the start of the other one.
//
// What it guarantees. Nothing is read beyond the bytes that the input delivered: an input
// that ends (or is cut or shrinks while it is read) ends the walk like a file cut short.
// A datagram's size is a length taken from the file: the reader never trusts it further
// than the bytes it actually holds. A size below the header's own 20 bytes (sizes are
// unsigned) would lead into the datagram's own header, at 0 onto the same header again:
// it ends the walk at that header. Every step moves on to the datagram that follows the
// current one by its declared size, whatever the caller read of it.

#include "ByteView.h"
#include "DatagramFormat.h"
#include "InputFile.h"

#include <cstddef>
#include <cstdint>

class DatagramReader
{
    // What the members hold after every public call, until the walk has failed:
    // - The current buffer, buffer(), holds the input's bytes from offset m_bufferOffset
    //   on, m_end of them; the input itself stands at m_bufferOffset + m_end, so that the
    //   next read continues the buffer.
    // - m_position (at most m_end) is the cursor in the buffer. After next() it is where
    //   the current datagram starts; once the caller has read the datagram past the
    //   buffered bytes (copyWhole, readPastRest) it lies between that start and the next
    //   datagram's, and returnToDatagramStart() finds the start again while it is still
    //   in the buffer (m_datagramOffset >= m_bufferOffset).
    // - The current datagram starts at input offset m_datagramOffset, and the next one at
    //   m_nextOffset = m_datagramOffset + m_header.size, which is at least 20 bytes
    //   further on; m_bufferOffset never passes m_nextOffset.
    // - m_header and m_typeCode are the current datagram's.
    // - m_failed: the walk has ended (the buffer is then empty); every call from then on
    //   gives false.

public:
    static constexpr size_t kBufferSize = 256 * 1024;
    // The largest start of a datagram that peek hands out.
    static constexpr size_t kMaxPeek = 4096;

    // The two buffers, one after the other.
    static constexpr size_t kBuffersSize = 2 * kBufferSize;

    // Called with the caller's `context` and a buffer's bytes just before they are
    // overwritten.
    using ReuseHandler = void (*)(void* context, const char* begin, size_t size);

    // Reads `source` into `buffers` (kBuffersSize bytes, the caller's: a run reads all its
    // files through the same ones); `onReuse`, when given, is called with `context`.
    DatagramReader(ByteSource& source, char* buffers, ReuseHandler onReuse = nullptr, void* context = nullptr);
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // Moves on to the next datagram, past whatever of the current one was not read, and
    // reads its header. False when no further header is there whole (the input ended, or
    // it cannot be moved on) or the header's size is below 20, and from then on; a header
    // handed out always has a size of at least 20.
    bool next();

    // The current datagram's header, and its four type bytes as one little-endian number
    // (compare with kTypeMrz, kTypeSpo).
    const tagDatagramHeader& header() const { return m_header; }
    uint32_t typeCode() const { return m_typeCode; }

    // The current datagram's first `count` bytes (at most its size and kMaxPeek) as a
    // view; false when the input ends first.
    bool peek(size_t count, ByteView* out);

    // The whole current datagram, header included, as a view into the buffer, when it lies
    // there whole; false otherwise. The view lasts until the buffer is filled again (the
    // reuse handler tells when).
    bool viewInBuffer(ByteView* out);

    // The whole current datagram, header included, as a view: into the buffer when it lies
    // there whole, otherwise assembled in `scratch`, which has room for header().size bytes.
    // The view lasts until the next call. False when the input ends first.
    bool readWhole(char* scratch, ByteView* out);

    // Copies the whole current datagram into `destination` (room for header().size bytes);
    // false when the input ends first.
    bool copyWhole(char* destination);

    // Reads the rest of the current datagram and drops it, where the caller must know that
    // its bytes are there; false when the input ends first.
    bool readPastRest();

private:
    char* buffer() const { return m_buffers + m_current * kBufferSize; }
    size_t buffered() const { return m_end - m_position; }
    uint64_t bufferEndOffset() const { return m_bufferOffset + m_end; }
    // Puts the cursor back at the current datagram's start, which lies in the buffer until
    // the caller has read the datagram past the buffered bytes; false once it does not.
    bool returnToDatagramStart();
    // Moves to the other buffer for the next read, carrying the `keep` bytes from the
    // current position over to its start; the reuse handler hears of it first.
    void switchBuffer(size_t keep);
    // Makes `count` bytes from the current position available in the buffer (`count` at
    // most kMaxPeek).
    bool ensure(size_t count);
    // Drops the buffered bytes up to the input offset `offset` and reads on to it.
    bool readTo(uint64_t offset);
    // Empties the buffer; the input stands at `offset`.
    void restartAt(uint64_t offset);
    void fail();
    void unpoisonTail();

    ByteSource& m_source;
    ReuseHandler m_onReuse;
    void* m_reuseContext;
    char* m_buffers;
    size_t m_current = 0;
    uint64_t m_bufferOffset = 0;
    size_t m_end = 0;
    size_t m_position = 0;
    uint64_t m_datagramOffset = 0;
    uint64_t m_nextOffset = 0;
    tagDatagramHeader m_header;
    uint32_t m_typeCode = 0;
    bool m_failed = false;
    // The bytes behind the last whole datagram handed out by readWhole, unaddressable
    // under AddressSanitizer until the reader moves on.
    const char* m_poisonedBegin = nullptr;
    size_t m_poisonedSize = 0;
};
