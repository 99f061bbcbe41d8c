// The pool of blocks for fan copies: empty, full, reused; and the blocks the loop's held
// fans take from it and give back.

#include "FanCopyPool.h"

#include "ByteView.h"
#include "DatagramBuilder.h"
#include "DatagramFormat.h"
#include "DatagramLoop.h"
#include "HeldFans.h"
#include "MemorySource.h"
#include "MemoryPoison.h"
#include "RunStateReset.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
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
    EXPECT_EQ(pool.blocksInUse(), 2u);
    // Every byte up to the size asked for can be written.
    std::fill(a, a + 100, 'a');
    std::fill(b, b + 1000, 'b');
    pool.release(a);
    EXPECT_EQ(pool.freeBlocks(), 1u);
    EXPECT_EQ(pool.blocksInUse(), 1u);
    // The block released last is the first taken again.
    EXPECT_EQ(pool.acquire(500), a);
    EXPECT_EQ(pool.freeBlocks(), 0u);
    pool.release(a);
    pool.release(b);
    pool.release(nullptr);
    EXPECT_EQ(pool.freeBlocks(), 2u);
    EXPECT_EQ(pool.blocksInUse(), 0u);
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
    EXPECT_EQ(pool.blocksInUse(), 0u);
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
// overflows, pairs replace each other, and fans of up to 80 kB lie whole in the reader's
// buffer, across its end, or in neither.
struct BusySurvey
{
    std::string bytes;
    std::map<std::pair<uint16_t, uint8_t>, std::string> fans; // (ping, fan index) -> datagram
};

BusySurvey busySurvey()
{
    BusySurvey survey;
    // The last ping, 40, is one that waits.
    for (uint16_t ping = 0; ping <= 40; ++ping) {
        vexal::MrzFields fan;
        fan.seconds = 1000 + ping;
        fan.pingNumber = ping;
        fan.fanCount = 2;
        fan.soundings.resize(3);
        fan.trailingBytes = 20000 * (ping % 5);
        for (uint8_t index : {0, 1}) {
            if (index == 1 && ping % 3 != 0)
                break;
            fan.fanIndex = index;
            const std::string datagram = vexal::buildMrz(fan);
            survey.fans[{ping, index}] = datagram;
            survey.bytes += datagram;
        }
    }
    return survey;
}

// The held fan's bytes, as far as its header says.
std::string bytesOf(const tagFanInfo& fan)
{
    return std::string(fan.datagram, loadU32LE(fan.datagram));
}

std::pair<uint16_t, uint8_t> keyOf(const tagFanInfo& fan)
{
    tagMrzPairingFields fields;
    EXPECT_TRUE(getMrzPairingFields(fan.datagram, &fields));
    return {fields.pingNumber, fields.fanIndex};
}

} // namespace

// However the fans come, once a file is read every held fan holds its own datagram byte
// for byte in a block of its own (a fan kept where the reader read it must have been
// copied out before the reader overwrote it), no other block is out, and once the held
// fans are let go every block has come back.
TEST(FanCopyPoolTest, everyHeldFanOwnsOneBlockWithItsBytesUntilItIsLetGo)
{
    testenv::resetRunState();
    ASSERT_EQ(g_heldFans.blocksInUse(), 0u);
    const BusySurvey survey = busySurvey();
    for (int file = 0; file < 3; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        MemorySource in(survey.bytes.data(), survey.bytes.size());
        bool haveScaleFactors = false;
        runDatagramLoop(in, true, haveScaleFactors);
        ASSERT_EQ(g_pendingFans.size(), kMaxPendingFans);
        ASSERT_NE(g_pairFan0.datagram, nullptr);
        ASSERT_NE(g_pairFan1.datagram, nullptr);
        std::vector<const tagFanInfo*> held = {&g_pairFan0, &g_pairFan1};
        for (const tagFanInfo& fan : g_pendingFans)
            held.push_back(&fan);
        for (const tagFanInfo* fan : held) {
            const auto expected = survey.fans.find(keyOf(*fan));
            ASSERT_NE(expected, survey.fans.end()) << "a held fan of no ping in the survey";
            EXPECT_EQ(bytesOf(*fan), expected->second)
                << "the fan of ping " << keyOf(*fan).first << ", index " << int(keyOf(*fan).second);
        }
        EXPECT_EQ(g_heldFans.blocksInUse(), held.size());
    }
    g_heldFans.releaseAll();
    EXPECT_TRUE(g_pendingFans.empty());
    EXPECT_EQ(g_pairFan0.datagram, nullptr);
    EXPECT_EQ(g_heldFans.blocksInUse(), 0u);
    testenv::resetRunState();
}
