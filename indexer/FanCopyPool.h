#pragma once
// Heap blocks for the copies of separate fans, recycled. A fan's copy lives while the fan
// waits for its partner or belongs to the last matched pair; when it is released its
// block goes back here and serves a later fan, so that a run allocates a handful of blocks
// once instead of one block per fan (allocating and freeing blocks of this size made the
// C library hand memory back to the system and fault it in again for every fan).

#include <cstddef>
#include <vector>

class FanCopyPool
{
public:
    // Blocks of `blockSize` bytes each (room for the largest ping datagram that the loop
    // reads whole); `keptBlocks`: how many free blocks are kept for reuse, a block
    // released beyond that is freed.
    FanCopyPool(size_t blockSize, size_t keptBlocks);
    ~FanCopyPool();
    FanCopyPool(const FanCopyPool&) = delete;
    FanCopyPool& operator=(const FanCopyPool&) = delete;

    // A block for a datagram of `size` bytes, which must not exceed the block size: a free
    // one when there is one, else a new one (std::bad_alloc when storage runs out). Under
    // AddressSanitizer the bytes behind `size` are unaddressable until it is released.
    char* acquire(size_t size);
    // Takes back a block that acquire handed out; null is accepted.
    void release(const char* block);

    // Free blocks kept for reuse.
    size_t freeBlocks() const { return m_free.size(); }
    // Blocks handed out and not yet taken back.
    size_t blocksInUse() const { return m_inUse; }

private:
    size_t m_blockSize;
    size_t m_keptBlocks;
    size_t m_inUse = 0;
    std::vector<char*> m_free;
};
