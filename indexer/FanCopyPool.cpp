#include "FanCopyPool.h"

#include "MemoryPoison.h"

#include <cassert>

FanCopyPool::FanCopyPool(size_t blockSize, size_t keptBlocks) : m_blockSize(blockSize), m_keptBlocks(keptBlocks)
{
    // Reserved up front, so that taking a block back never allocates (and never throws).
    m_free.reserve(keptBlocks);
}

FanCopyPool::~FanCopyPool()
{
    for (char* block : m_free)
        delete[] block;
}

char* FanCopyPool::acquire(size_t size)
{
    // A larger datagram would be copied past the block's end.
    assert(size <= m_blockSize);
    char* block;
    if (m_free.empty()) {
        block = new char[m_blockSize];
    } else {
        block = m_free.back();
        m_free.pop_back();
    }
    ++m_inUse;
    poisonMemory(block + size, m_blockSize - size);
    return block;
}

void FanCopyPool::release(const char* block)
{
    if (block == nullptr)
        return;
    --m_inUse;
    char* owned = const_cast<char*>(block);
    unpoisonMemory(owned, m_blockSize);
    if (m_free.size() < m_keptBlocks)
        m_free.push_back(owned);
    else
        delete[] owned;
}
