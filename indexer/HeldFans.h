#pragma once
// The fans that the loop holds from one datagram to the next, and who owns their bytes.
//
// A fan of a separate-fan ping is held while it waits for its partner (g_pendingFans) or
// belongs to the last matched pair (g_pairFan0/1). Its `datagram` points at the fan's whole
// datagram in one of two places. The loop decides which as the fan arrives (handlePing,
// DatagramLoop.cpp: a view when the reader's viewInBuffer succeeds, else a copy); from
// then on HeldFans keeps the bytes and frees them:
// - a view: the bytes where the reader read them, in the read buffers below. Such a fan
//   owns nothing. Just before the reader fills a buffer again it calls
//   HeldFans::beforeBufferReuse, and the fans still viewed there are copied into blocks;
//   at the end of every input file (keepOutOfReadBuffers) the same happens for both
//   buffers. So between input files no held fan is a view.
// - a block of the fan-copy pool: the fan owns it, and it goes back to the pool when the
//   fan is let go: the oldest of a full pending list, a pair replaced by the next match,
//   releaseAll (at process exit, and in the tests).
// The two are told apart by address: a datagram inside the read buffers is a view,
// every other one a block. Fans are kept as views because copying every separate fan out
// of the buffer made a run over a survey of dual-fan pings about a fifth slower
// (tools/bench/run_bench.sh), and most fans are let go before their buffer is reused.

#include "DatagramLoop.h"
#include "DatagramReader.h"
#include "FanCopyPool.h"
#include "RunState.h"

#include <cstddef>
#include <list>

// Fans waiting for their partner, newest first; never more than this many.
constexpr size_t kMaxPendingFans = 8;

class HeldFans;

// A separate fan just read, on its way into the pending list or the pair: a view of the
// datagram in the read buffers, or a block of the pool that holds its copy. A block goes
// back to the pool when the fan is destroyed before it was held.
class IncomingFan
{
public:
    // A fan that lies whole in the read buffers.
    IncomingFan(HeldFans& owner, const ByteView& inBuffer);
    // A block for a fan of `size` bytes (at most kPingBufferSize), to be copied into.
    IncomingFan(HeldFans& owner, size_t size);
    ~IncomingFan();
    IncomingFan(const IncomingFan&) = delete;
    IncomingFan& operator=(const IncomingFan&) = delete;

    // The block to copy the datagram into (a copy only; null for a view).
    char* block() const { return m_block; }

private:
    friend class HeldFans;
    // Hands the datagram over to its holder.
    const char* release();

    HeldFans& m_owner;
    const char* m_datagram;
    char* m_block;
};

class HeldFans
{
public:
    HeldFans();
    // Lets go of every fan still held when the process ends.
    ~HeldFans();
    HeldFans(const HeldFans&) = delete;
    HeldFans& operator=(const HeldFans&) = delete;

    // The reader's two buffers (DatagramReader::kBuffersSize bytes): a run reads all its
    // files through them.
    char* readBuffers() { return m_readBuffers; }

    // The reader's reuse handler; `context` is the HeldFans. The fans still viewed in the
    // `size` bytes at `begin` are copied into blocks before the reader overwrites them.
    static void beforeBufferReuse(void* context, const char* begin, size_t size);
    // The same for both read buffers, when an input file has been read.
    void keepOutOfReadBuffers();

    // Puts `fan` at the front of g_pendingFans; when kMaxPendingFans wait already, the
    // oldest (at the back) is let go first. The list record is made before the fan is
    // handed over, so that should it fail, `fan` still gives its block back.
    void holdWaiting(IncomingFan& fan);
    // Makes the waiting fan at `partner` and `fan` the last matched pair: the partner
    // leaves g_pendingFans, the previous pair is let go, and g_pairFan0 gets the partner
    // when `partnerIsFanZero`, else `fan`; g_pairFan1 the other.
    void holdPair(std::list<tagFanInfo>::iterator partner, IncomingFan& fan, bool partnerIsFanZero);

    // Lets go of every held fan and empties the pending list and the pair. Between input
    // files only: every held fan is then a block.
    void releaseAll();

    // Blocks handed out by the pool and not yet given back: those of the held fans, and of
    // a fan being read.
    size_t blocksInUse() const { return m_pool.blocksInUse(); }

private:
    friend class IncomingFan;
    bool isView(const char* datagram) const;
    void letGo(tagFanInfo& fan);
    void keepOutOf(const char* begin, size_t size);

    char m_readBuffers[DatagramReader::kBuffersSize];
    // Blocks for the waiting fans, the pair and the fan being read are kept for reuse.
    FanCopyPool m_pool;
};

// The run's held fans: constructed after g_pendingFans and g_pairFan0/1 (all in
// HeldFans.cpp), so destroyed before them, and their blocks given back first.
extern HeldFans g_heldFans;
