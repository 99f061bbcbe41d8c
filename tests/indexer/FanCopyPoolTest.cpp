// The pool of blocks for fan copies: empty, full, reused; and the bound the loop keeps.

#include "FanCopyPool.h"

#include "DatagramBuilder.h"
#include "DatagramLoop.h"
#include "InputFile.h"
#include "MemoryPoison.h"
#include "RunStateReset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FanCopyPoolTest, anEmptyPoolMakesBlocksAndAReleasedBlockServesTheNextFan)
{
    FanCopyPool pool(1000, 2);
    EXPECT_EQ(pool.freeBlocks(), 0u);
    char* a = pool.acquire(100);
    char* b = pool.acquire(1000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Every byte up to the size asked for can be written.
    std::fill(a, a + 100, 'a');
    std::fill(b, b + 1000, 'b');
    pool.release(a);
    EXPECT_EQ(pool.freeBlocks(), 1u);
    // The block released last is the first taken again.
    EXPECT_EQ(pool.acquire(500), a);
    EXPECT_EQ(pool.freeBlocks(), 0u);
    pool.release(a);
    pool.release(b);
    pool.release(nullptr);
    EXPECT_EQ(pool.freeBlocks(), 2u);
}

TEST(FanCopyPoolTest, aFullPoolFreesWhatItCannotKeep)
{
    FanCopyPool pool(64, 2);
    std::vector<char*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.acquire(64));
    for (char* block : blocks)
        pool.release(block);
    // Two kept; the other three were freed (LeakSanitizer would report them otherwise).
    EXPECT_EQ(pool.freeBlocks(), 2u);
}

#ifdef WENDREL_ASAN
TEST(FanCopyPoolTest, bytesBehindTheDatagramAreUnaddressableUntilTheBlockIsReleased)
{
    FanCopyPool pool(1000, 1);
    char* block = pool.acquire(300);
    EXPECT_FALSE(__asan_address_is_poisoned(block + 299));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 300));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 999));
    pool.release(block);
    // Taken again for a larger datagram, the block reaches further.
    char* again = pool.acquire(800);
    ASSERT_EQ(again, block);
    EXPECT_FALSE(__asan_address_is_poisoned(again + 799));
    EXPECT_TRUE(__asan_address_is_poisoned(again + 800));
    pool.release(again);
}
#endif

namespace {

// Fans of many pings, most never matched, then pairs: the pending list fills and
// overflows, pairs replace each other.
std::string busySurvey()
{
    std::string bytes;
    // The last ping, 40, is one that waits.
    for (uint16_t ping = 0; ping <= 40; ++ping) {
        vexal::MrzFields fan;
        fan.seconds = 1000 + ping;
        fan.pingNumber = ping;
        fan.fanCount = 2;
        fan.soundings.resize(3);
        fan.trailingBytes = 20000 * (ping % 5);
        fan.fanIndex = 0;
        bytes += vexal::buildMrz(fan);
        if (ping % 3 == 0) {
            fan.fanIndex = 1;
            bytes += vexal::buildMrz(fan);
        }
    }
    return bytes;
}

} // namespace

// However the fans come, the loop never holds more blocks than the waiting fans, the
// pair and the fan being read need, and it gives every block back.
TEST(FanCopyPoolTest, theLoopKeepsAtMostTheBlocksItsFansNeed)
{
    testenv::resetRunState();
    const std::string bytes = busySurvey();
    for (int file = 0; file < 3; ++file) {
        MemorySource in(bytes.data(), bytes.size());
        bool haveScaleFactors = false;
        runDatagramLoop(in, true, haveScaleFactors);
        EXPECT_EQ(g_pendingFans.size(), kMaxPendingFans);
        EXPECT_LE(g_fanCopyPool.freeBlocks(), kMaxPendingFans + 3);
    }
    releaseHeldFans();
    EXPECT_LE(g_fanCopyPool.freeBlocks(), kMaxPendingFans + 3);
    testenv::resetRunState();
}
