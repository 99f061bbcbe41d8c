// Locating the parts of a ping datagram, and the type string of a header.
//
// Every datagram handed to an accessor lives in a heap block of exactly its declared
// size, so that a read past the datagram's end is caught by AddressSanitizer.

#include "ByteView.h"
#include "CVexalUtils.h"
#include "DatagramBuilder.h"
#include "DatagramFormat.h"
#include "LittleEndianStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// A heap copy of exactly the bytes given: nothing readable lies behind them.
std::unique_ptr<char[]> exactCopy(const std::string& bytes)
{
    // Allocates exactly bytes.size() bytes and fills all of them with memcpy; nothing is appended,
    // so any read at or past the last byte falls outside the heap block.
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// Common block 12, ping block 144, one record of 36 bytes, beam block 32, two extra
// records, three soundings, 4 bytes behind them: size 620. The parts lie at 36
// (ping block), 216 (beam block) and 256 (soundings); beam 2 at 496.
vexal::MrzFields baseLayout()
{
    vexal::MrzFields fields;
    fields.commonSize = 12;
    fields.pingSize = 144;
    fields.recordCount = 1;
    fields.recordSize = 36;
    fields.beamSize = 32;
    fields.extraRecordCount = 2;
    // Three soundings of 120 bytes each fill offsets 256 to 616, leaving the 4 trailing bytes up
    // to 620.
    fields.soundings.resize(3);
    fields.trailingBytes = 4;
    return fields;
}

// No expected offset in the cases is negative, so -1 can only mark a part the accessor returned as
// null.
constexpr long kAbsent = -1;

// One layout case: `change` alters the base fields; `size` is both the declared size and the
// expected built length; the three offsets are counted from the datagram's start, or are kAbsent.
struct LayoutCase
{
    const char* name;
    std::function<void(vexal::MrzFields&)> change;
    uint32_t size;
    long pingBlock;
    long beamBlock;
    long soundings;
    // Applied to the built bytes, for fields whose values the builder could not
    // honour without allocating what they claim.
    std::function<void(std::string&)> patch = nullptr;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

void noChange(vexal::MrzFields&) {}

long offsetOf(const char* part, const char* datagram)
{
    // Maps a null part to kAbsent, so that absence and position are compared in one EXPECT_EQ.
    return part == nullptr ? kAbsent : static_cast<long>(part - datagram);
}

class CVexalUtilsLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

} // namespace

TEST_P(CVexalUtilsLayoutTest, partsAreFoundThroughTheSizesAndCountsTheDatagramCarries)
{
    const LayoutCase& c = GetParam();
    vexal::MrzFields fields = baseLayout();
    // The change runs before the size is set, so a case's declared size wins over the layout.
    // Where that size is smaller than the layout, the builder must still produce exactly that many
    // bytes.
    c.change(fields);
    fields.size = c.size;
    std::string bytes = vexal::buildMrz(fields);
    ASSERT_EQ(bytes.size(), c.size);
    if (c.patch)
        c.patch(bytes);
    // The accessors get the exact-size copy, not the string, whose storage holds a terminating
    // zero behind the last byte.
    const auto datagram = exactCopy(bytes);
    const char* d = datagram.get();

    const auto utils = CVexalUtils::getInstance();
    EXPECT_EQ(offsetOf(utils->getPingBlock(d), d), c.pingBlock);
    EXPECT_EQ(offsetOf(utils->getBeamBlock(d), d), c.beamBlock);
    EXPECT_EQ(offsetOf(utils->getSoundings(d), d), c.soundings);
}

// Each case's name becomes the test's suffix, so the names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CVexalUtilsLayoutTest,
    ::testing::Values(
        LayoutCase{"baseLayout", noChange, 620, 36, 216, 256},
        LayoutCase{"noRecordsBetweenPingAndBeamBlock", [](vexal::MrzFields& s) { s.recordCount = 0; }, 620, 36, 180,
                   220},
        LayoutCase{"noExtraRecordsBeforeTheSoundings", [](vexal::MrzFields& s) { s.extraRecordCount = 0; }, 620, 36,
                   216, 248},
        // recordCount and recordSize are then read at datagram offsets 132 and 134.
        LayoutCase{"commonBlockOf16Bytes", [](vexal::MrzFields& s) { s.commonSize = 16; }, 624, 40, 220, 260},
        LayoutCase{"datagramEndsWhereTheSoundingsWouldStart", noChange, 256, 36, 216, kAbsent},
        LayoutCase{"oneByteOfTheSoundingsInside", noChange, 257, 36, 216, 256},
        LayoutCase{"soundingsEndExactlyAtTheDatagramsEnd", noChange, 616, 36, 216, 256},
        LayoutCase{"beamBlockWithExactlyIts30ReadBytesInside", noChange, 246, 36, 216, kAbsent},
        LayoutCase{"beamBlockWith29BytesBeforeTheEnd", noChange, 245, 36, kAbsent, kAbsent},
        LayoutCase{"pingBlockWithExactlyIts140ReadBytesInside", noChange, 176, 36, kAbsent, kAbsent},
        LayoutCase{"pingBlockWith139BytesBeforeTheEnd", noChange, 175, kAbsent, kAbsent, kAbsent},
        LayoutCase{"datagramEndsWhereThePingBlockWouldStart", noChange, 36, kAbsent, kAbsent, kAbsent},
        LayoutCase{"datagramEndsInsideTheCommonBlocksSizeField", noChange, 25, kAbsent, kAbsent, kAbsent},
        LayoutCase{"commonBlockLargerThanTheDatagram", noChange, 620, kAbsent, kAbsent, kAbsent,
                   [](std::string& b) { storeU16LE(&b[24], 65535); }},
        // 65535 * 65535 must be formed without overflow and land far beyond the end.
        LayoutCase{"largestRecordCountAndSize", noChange, 620, 36, kAbsent, kAbsent,
                   [](std::string& b) {
                       // The ping block starts at 36, and recordCount and recordSize lie 92 and 94
                       // bytes into it. Both are set to the largest 16-bit value, which puts the
                       // beam block at 36 + 144 + 4294836225.
                       storeU16LE(&b[36 + 92], 65535);
                       storeU16LE(&b[36 + 94], 65535);
                   }},
        // P + ping size + recordCount * recordSize is 2^32 + 23 here: a sum kept in
        // 32 bits would wrap to a beam block inside the datagram.
        LayoutCase{"offsetsThatExceed32Bits", [](vexal::MrzFields& s) { s.commonSize = 65535; }, 65559 + 140, 65559,
                   kAbsent, kAbsent,
                   [](std::string& b) {
                       // With a common block of 65535 bytes, the ping block starts at 24 + 65535 =
                       // 65559. Its size field and both record fields become 65535, so the beam
                       // block's offset is 65559 + 65535 + 4294836225.
                       storeU16LE(&b[65559], 65535);
                       storeU16LE(&b[65559 + 92], 65535);
                       storeU16LE(&b[65559 + 94], 65535);
                   }},
        LayoutCase{"largestBeamBlockSize", noChange, 620, 36, 216, kAbsent,
                   [](std::string& b) { storeU16LE(&b[216], 65535); }},
        LayoutCase{"largestExtraRecordCount", noChange, 620, 36, 216, kAbsent,
                   [](std::string& b) { storeU16LE(&b[216 + 28], 65535); }}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(CVexalUtilsTest, soundingOfBeamTwoLies240BytesBehindTheFirst)
{
    vexal::MrzFields fields = baseLayout();
    // Only beam 2 gets a distinct detection state and latitude offset, so reading the wrong
    // sounding shows.
    fields.soundings[2].detectionState = 7;
    fields.soundings[2].latitudeOffset = 0.5f;
    const std::string bytes = vexal::buildMrz(fields);
    ASSERT_EQ(bytes.size(), 620u);
    const auto datagram = exactCopy(bytes);

    const char* soundings = CVexalUtils::getInstance()->getSoundings(datagram.get());
    ASSERT_NE(soundings, nullptr);
    const char* beam2 = soundings + 2 * kSoundingSize;
    // 256 + 2 * 120 = 496, a sounding being 120 bytes long in this layout.
    EXPECT_EQ(beam2 - datagram.get(), 496);
    EXPECT_EQ(beam2[kSoundingDetectionStateOffset], 7);
    EXPECT_EQ(loadF32LE(beam2 + kSoundingLatitudeOffset), 0.5f);
}

TEST(CVexalUtilsTest, wholeSoundingsInsideTheDatagramAreCounted)
{
    const auto utils = CVexalUtils::getInstance();
    const struct
    {
        uint32_t size;
        size_t inside;
    } cases[] = {{257, 0}, {375, 0}, {376, 1}, {615, 2}, {616, 3}, {620, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        vexal::MrzFields fields = baseLayout();
        fields.size = c.size;
        const auto datagram = exactCopy(vexal::buildMrz(fields));
        const char* soundings = utils->getSoundings(datagram.get());
        EXPECT_NE(soundings, nullptr);
        // The loop never passes a null soundings pointer on; the null pair is checked once after
        // it and must count 0.
        if (soundings == nullptr)
            continue;
        EXPECT_EQ(CVexalUtils::soundingsInside(datagram.get(), soundings), c.inside);
    }
    EXPECT_EQ(CVexalUtils::soundingsInside(nullptr, nullptr), 0u);
}

TEST(CVexalUtilsTest, nullDatagramHasNoParts)
{
    const auto utils = CVexalUtils::getInstance();
    EXPECT_EQ(utils->getPingBlock(nullptr), nullptr);
    EXPECT_EQ(utils->getBeamBlock(nullptr), nullptr);
    EXPECT_EQ(utils->getSoundings(nullptr), nullptr);
}

TEST(CVexalUtilsTest, everyCallSharesTheOneInstance)
{
    // getInstance hands out shared_ptrs to the one object held in s_instance; equal get() values
    // show that no second instance was made.
    const std::shared_ptr<CVexalUtils> first = CVexalUtils::getInstance();
    const std::shared_ptr<CVexalUtils> second = CVexalUtils::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(CVexalUtils::s_instance.get(), first.get());
}

TEST(CVexalUtilsTest, datagramTypeIsExactlyTheFourTypeBytes)
{
    // The header is built with size 620, type "#MRZ" and 1000 seconds, then decoded from its
    // bytes.
    const tagDatagramHeader mrz = decodeDatagramHeader(vexal::buildHeader(620, "#MRZ", 1000).data());
    EXPECT_EQ(getDatagramType(&mrz), "#MRZ");

    // 23 4D 52 00: the zero byte belongs to the type.
    const tagDatagramHeader withZero = decodeDatagramHeader(vexal::buildHeader(620, std::string("#MR\0", 4), 1000).data());
    // The type stays four bytes long with its zero byte, not cut at it as a C string would be.
    const std::string type = getDatagramType(&withZero);
    EXPECT_EQ(type.size(), 4u);
    EXPECT_EQ(type, std::string("#MR\0", 4));
    EXPECT_EQ(type[3], '\0');
    EXPECT_NE(type, "#MRZ");

    const tagDatagramHeader spo = decodeDatagramHeader(vexal::buildHeader(64, "#SPO", 1000).data());
    EXPECT_EQ(getDatagramType(&spo), "#SPO");

    // A null header gives an empty string.
    EXPECT_EQ(getDatagramType(nullptr), "");
}

TEST(CVexalUtilsTest, headerFieldsAreDecodedLittleEndian)
{
    // Every byte of these values differs from the others, so decoding in the wrong byte order
    // changes them; 999999999 is the largest nanosecond count below one second.
    const std::string bytes = vexal::buildHeader(0x04030201u, "#SPO", 0x0A0B0C0Du, 999999999u);
    const tagDatagramHeader header = decodeDatagramHeader(bytes.data());
    EXPECT_EQ(header.size, 0x04030201u);
    EXPECT_EQ(header.seconds, 0x0A0B0C0Du);
    EXPECT_EQ(header.nanoseconds, 999999999u);
}
