// Position datagrams run through the datagram loop: the records they give, the scale
// factors set by the first accepted position of each file, and what damaged or
// oversize datagrams do to the loop.

#include "DatagramBuilder.h"
#include "DatagramLoop.h"
#include "MemorySource.h"
#include "PositionStep.h"
#include "RunStateReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Marks scale factors that nothing may touch.
constexpr double kUntouchedLat = -7.25;
constexpr double kUntouchedLon = -8.5;

class PositionStepTest : public ::testing::Test
{
protected:
    void SetUp() override { testenv::resetRunState(); }
    void TearDown() override { testenv::resetRunState(); }

    // Bytes in memory that notice when they are read to their end.
    class WatchedInput : public MemorySource
    {
    public:
        explicit WatchedInput(const std::string& bytes) : MemorySource(bytes.data(), bytes.size()) {}
        size_t read(char* destination, size_t minimum, size_t maximum) override
        {
            const size_t got = MemorySource::read(destination, minimum, maximum);
            endReached = endReached || got < minimum || got == 0;
            return got;
        }
        bool endReached = false;
    };

    // One input file through the loop; true when the loop read it to its end.
    static bool runFile(const std::string& bytes, bool& haveScaleFactors, bool indexOnly = false)
    {
        WatchedInput in(bytes);
        runDatagramLoop(in, indexOnly, haveScaleFactors);
        return in.endReached;
    }

    // The records' latitudes to a millionth of a degree: enough to tell which datagram
    // each came from (the exact values are checked with the field conversion).
    static std::vector<double> recordLatitudes()
    {
        std::vector<double> latitudes;
        for (const tagPosInfo& p : g_shipPositions)
            latitudes.push_back(std::round(p.latitude * 1e6) / 1e6);
        return latitudes;
    }
};

vexal::SpoFields at(double latitude, double longitude = 10.25)
{
    vexal::SpoFields fields;
    fields.latitude = latitude;
    fields.longitude = longitude;
    return fields;
}

std::string spo(double latitude, std::optional<uint32_t> size = std::nullopt)
{
    vexal::SpoFields fields = at(latitude);
    fields.size = size;
    return vexal::buildSpo(fields);
}

// A datagram whose size field says `size` while its bytes stay as they are.
std::string withDeclaredSize(std::string bytes, uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return bytes;
}

// Centimetres per degree on WGS 84 at the latitudes of the positions below, from
// sources other than the code:
// - along the parallel: its radius N cos(lat), which is the geocentric X of (lat, 0)
//   that PROJ gives (`cs2cs -f %.9f EPSG:4326 +to +proj=geocent +ellps=WGS84`, metres),
//   times pi/180 * 100;
// - along the meridian: the radius of curvature M = a (1 - e2) / (1 - e2 sin(lat)^2)^1.5,
//   a = 6378137 m, e2 = f (2 - f), 1/f = 298.257223563, evaluated in 40-digit
//   arithmetic, times pi/180 * 100. PROJ's geod agrees to 1e-4 cm (meridian arcs of
//   0.02 and 0.04 degree around 60 degrees, extrapolated).
struct ReferenceFactors
{
    double latitude;
    double parallelRadiusMetres;
    double cmPerDegLat;
};

const ReferenceFactors kReferenceFactors[] = {
    {60, 3197104.586923948, 11141228.745777944},
    {0, 6378137.0, 11057427.582159436},
    {1, 6377172.080428410, 11057461.401681584},
};

// The code's double arithmetic stays within 1e-8 cm of the references. 1e-6 still tells
// the factors of 60 degrees from those of 1,199,999,999 units (60 - 5e-8 degrees, the
// record's converted latitude), which differ by 8e-3 cm along the parallel and 8e-5 cm
// along the meridian.
constexpr double kFactorTolerance = 1e-6;

// The scale factors are those of the first accepted position at `latitude` degrees
// (or its negative).
void expectScaleFactorsOf(double latitude)
{
    for (const ReferenceFactors& r : kReferenceFactors) {
        if (r.latitude != std::fabs(latitude))
            continue;
        EXPECT_NEAR(g_cmPerDegLat, r.cmPerDegLat, kFactorTolerance) << "latitude " << latitude;
        EXPECT_NEAR(g_cmPerDegLon, r.parallelRadiusMetres * M_PI / 180 * 100, kFactorTolerance)
            << "latitude " << latitude;
        return;
    }
    ADD_FAILURE() << "no reference factors for latitude " << latitude;
}

// -----------------------------------------------------------------------------------
// Field conversion.

struct ConversionCase
{
    const char* name;
    vexal::SpoFields fields;
    int64_t timeMs;
    double latitude;
    double longitude;
    int32_t speed;
    int32_t course;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

ConversionCase conversion(const char* name, std::function<void(vexal::SpoFields&)> change, int64_t timeMs,
                          double latitude, double longitude, int32_t speed, int32_t course)
{
    vexal::SpoFields fields;
    fields.seconds = 1000;
    fields.latitude = 59.5;
    fields.longitude = 10.25;
    fields.speed = 2.5f;
    fields.course = 90.0f;
    change(fields);
    return {name, fields, timeMs, latitude, longitude, speed, course};
}

// The double just below 60, which 60 becomes on its way through radians.
const double kSixtyThroughRadians = 59.99999999999999;

class PositionConversionTest : public PositionStepTest, public ::testing::WithParamInterface<ConversionCase>
{
};

} // namespace

TEST_P(PositionConversionTest, activePositionBecomesOneRecordWithConvertedFields)
{
    const ConversionCase& c = GetParam();
    bool haveScaleFactors = false;
    EXPECT_TRUE(runFile(vexal::buildSpo(c.fields), haveScaleFactors));
    ASSERT_EQ(g_shipPositions.size(), 1u);
    const tagPosInfo& p = g_shipPositions.front();
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.spare, 0);
    EXPECT_EQ(p.timeMs, c.timeMs);
    EXPECT_EQ(p.latitude, c.latitude);
    EXPECT_EQ(p.longitude, c.longitude);
    EXPECT_EQ(p.speed, c.speed);
    EXPECT_EQ(p.course, c.course);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PositionConversionTest,
    ::testing::Values(
        conversion("plain", [](vexal::SpoFields&) {}, 1000000, 59.5, 10.25, 250, 9000),
        conversion("timeInMilliseconds", [](vexal::SpoFields& s) { s.seconds = 1600000000; s.nanoseconds = 999999999; },
                   1600000000999, 59.5, 10.25, 250, 9000),
        conversion("partOfAMillisecondIsDropped", [](vexal::SpoFields& s) { s.seconds = 5; s.nanoseconds = 999999; },
                   5000, 59.5, 10.25, 250, 9000),
        conversion("largestTimeNeedsSixtyFourBits",
                   [](vexal::SpoFields& s) { s.seconds = 0xFFFFFFFF; s.nanoseconds = 0xFFFFFFFF; },
                   int64_t(0xFFFFFFFF) * 1000 + 4294, 59.5, 10.25, 250, 9000),
        conversion("sixtyDegreesComeBackJustBelowSixty",
                   [](vexal::SpoFields& s) { s.latitude = 60.0; s.longitude = -60.0; }, 1000000,
                   kSixtyThroughRadians, -kSixtyThroughRadians, 250, 9000),
        conversion("speedBelowMinus990IsMissing", [](vexal::SpoFields& s) { s.speed = -990.5f; }, 1000000, 59.5,
                   10.25, 65001, 9000),
        conversion("speedOfExactlyMinus990IsASpeed", [](vexal::SpoFields& s) { s.speed = -990.0f; }, 1000000, 59.5,
                   10.25, -99000, 9000),
        conversion("negativeSpeedTruncatesTowardZero", [](vexal::SpoFields& s) { s.speed = -1.5f; }, 1000000, 59.5,
                   10.25, -150, 9000),
        conversion("speedWidenedBeforeTheProduct", [](vexal::SpoFields& s) { s.speed = 0.29f; }, 1000000, 59.5,
                   10.25, 28, 9000),
        conversion("speedMinusInfinityIsMissing", [](vexal::SpoFields& s) { s.speed = -kInfF; }, 1000000, 59.5,
                   10.25, 65001, 9000),
        conversion("speedBeyondTheRangeIsClamped", [](vexal::SpoFields& s) { s.speed = 3e7f; }, 1000000, 59.5,
                   10.25, kInt32Max, 9000),
        conversion("speedNaNGivesZero", [](vexal::SpoFields& s) { s.speed = kNaNF; }, 1000000, 59.5, 10.25, 0, 9000),
        conversion("course30ThroughRadiansIs2999", [](vexal::SpoFields& s) { s.course = 30.0f; }, 1000000, 59.5,
                   10.25, 250, 2999),
        conversion("course60ThroughRadiansIs5999", [](vexal::SpoFields& s) { s.course = 60.0f; }, 1000000, 59.5,
                   10.25, 250, 5999),
        conversion("course359_99AsFloat", [](vexal::SpoFields& s) { s.course = 359.99f; }, 1000000, 59.5, 10.25,
                   250, 35998),
        conversion("negativeCourse", [](vexal::SpoFields& s) { s.course = -45.0f; }, 1000000, 59.5, 10.25, 250,
                   -4500),
        conversion("courseBeyondTheRangeIsClamped", [](vexal::SpoFields& s) { s.course = 1e30f; }, 1000000, 59.5,
                   10.25, 250, kInt32Max),
        conversion("courseBelowTheRangeIsClamped", [](vexal::SpoFields& s) { s.course = -1e30f; }, 1000000, 59.5,
                   10.25, 250, kInt32Min),
        conversion("courseNaNGivesZero", [](vexal::SpoFields& s) { s.course = kNaNF; }, 1000000, 59.5, 10.25, 250,
                   0)),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// A position that is not finite is dropped like an inactive one: no record and no
// scale factors, so the first finite position of the file sets them. Finite values out
// of the usual ranges are kept as they are.
TEST_F(PositionStepTest, positionThatIsNotFiniteIsDroppedWhileFiniteOnesOutOfRangeAreKept)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double latitude;
        double longitude;
        bool record;
    };
    for (const Case c : {Case{"latitude NaN", kNaN, 10.25, false}, Case{"longitude NaN", 59.5, kNaN, false},
                         Case{"latitude infinite", kInf, 10.25, false},
                         Case{"longitude minus infinity", 59.5, -kInf, false},
                         Case{"latitude beyond the pole", 95.0, 10.25, true},
                         Case{"longitude far beyond 180", 59.5, 1e300, true}}) {
        SCOPED_TRACE(c.what);
        testenv::resetRunState();
        g_cmPerDegLat = kUntouchedLat;
        g_cmPerDegLon = kUntouchedLon;
        bool haveScaleFactors = false;
        EXPECT_TRUE(runFile(vexal::buildSpo(at(c.latitude, c.longitude)), haveScaleFactors));
        EXPECT_EQ(g_shipPositions.size(), c.record ? 1u : 0u);
        EXPECT_EQ(haveScaleFactors, c.record);
        EXPECT_EQ(g_cmPerDegLat != kUntouchedLat, c.record);
        if (c.record) {
            // Both come back from radians unchanged, as 59.5 does (60 does not).
            EXPECT_EQ(g_shipPositions.front().latitude, c.latitude);
            EXPECT_EQ(g_shipPositions.front().longitude, c.longitude);
            continue;
        }
        // The next finite position of the same file is the first accepted one.
        EXPECT_TRUE(runFile(spo(60), haveScaleFactors));
        EXPECT_EQ(recordLatitudes(), std::vector<double>{60});
        expectScaleFactorsOf(60);
    }
}

TEST_F(PositionStepTest, onlyBitZeroOfTheStatusDecidesWhetherARecordIsMade)
{
    struct Case
    {
        uint8_t status;
        bool record;
    };
    for (const Case c : {Case{0x01, true}, Case{0x03, true}, Case{0xFF, true}, Case{0x00, false},
                         Case{0xFE, false}, Case{0x02, false}}) {
        SCOPED_TRACE(int(c.status));
        testenv::resetRunState();
        g_cmPerDegLat = kUntouchedLat;
        g_cmPerDegLon = kUntouchedLon;
        vexal::SpoFields fields = at(60);
        fields.statusFlags = c.status;
        bool haveScaleFactors = false;
        EXPECT_TRUE(runFile(vexal::buildSpo(fields), haveScaleFactors));
        EXPECT_EQ(g_shipPositions.size(), c.record ? 1u : 0u);
        EXPECT_EQ(haveScaleFactors, c.record);
        EXPECT_EQ(g_cmPerDegLat != kUntouchedLat, c.record);
        EXPECT_EQ(g_cmPerDegLon != kUntouchedLon, c.record);
    }
}

// -----------------------------------------------------------------------------------
// Scale factors.

TEST_F(PositionStepTest, firstAcceptedPositionSetsTheScaleFactorsForItsOwnLatitude)
{
    struct Case
    {
        double latitude;
        double perDegLat;
        double perDegLon;
    };
    for (const Case c : {Case{60.0, 11141228.7, 5580000.2}, Case{-60.0, 11141228.7, 5580000.2},
                         Case{0.0, 11057427.6, 11131949.1}}) {
        SCOPED_TRACE(c.latitude);
        testenv::resetRunState();
        bool haveScaleFactors = false;
        EXPECT_TRUE(runFile(spo(c.latitude), haveScaleFactors));
        EXPECT_TRUE(haveScaleFactors);
        EXPECT_NEAR(g_cmPerDegLat, c.perDegLat, 0.05);
        EXPECT_NEAR(g_cmPerDegLon, c.perDegLon, 0.05);
        // From the datagram's own latitude (60 gives 1,200,000,000 units), not from the
        // record's converted one (just below 60, which would give 1,199,999,999).
        expectScaleFactorsOf(c.latitude);
    }
}

TEST_F(PositionStepTest, laterPositionsOfTheSameFileLeaveTheScaleFactors)
{
    bool haveScaleFactors = false;
    EXPECT_TRUE(runFile(spo(60) + spo(0) + spo(-30), haveScaleFactors));
    EXPECT_EQ(recordLatitudes(), (std::vector<double>{60, 0, -30}));
    expectScaleFactorsOf(60);

    // The same holds across calls for one file: the flag says they are set.
    g_cmPerDegLat = kUntouchedLat;
    g_cmPerDegLon = kUntouchedLon;
    EXPECT_TRUE(runFile(spo(10), haveScaleFactors));
    EXPECT_EQ(g_cmPerDegLat, kUntouchedLat);
    EXPECT_EQ(g_cmPerDegLon, kUntouchedLon);
    EXPECT_EQ(g_shipPositions.size(), 4u);
}

TEST_F(PositionStepTest, firstActivePositionAfterAnInactiveOneSetsTheScaleFactors)
{
    vexal::SpoFields inactive = at(0);
    inactive.statusFlags = 0;
    bool haveScaleFactors = false;
    EXPECT_TRUE(runFile(vexal::buildSpo(inactive) + spo(60) + spo(0), haveScaleFactors));
    expectScaleFactorsOf(60);
    EXPECT_EQ(g_shipPositions.size(), 2u);
}

TEST_F(PositionStepTest, eachFileSetsItsOwnScaleFactorsAndAFileWithoutPositionsKeepsTheEarlierOnes)
{
    bool haveScaleFactors = false;
    EXPECT_TRUE(runFile(spo(60), haveScaleFactors));

    // The next file starts with the flag cleared; the loop does not empty the list.
    haveScaleFactors = false;
    EXPECT_TRUE(runFile(spo(0) + spo(45), haveScaleFactors));
    expectScaleFactorsOf(0);
    EXPECT_EQ(recordLatitudes(), (std::vector<double>{60, 0, 45}));

    vexal::SpoFields inactive = at(30);
    inactive.statusFlags = 0;
    haveScaleFactors = false;
    EXPECT_TRUE(runFile(vexal::buildSpo(inactive) + vexal::buildDatagram("#XYZ", 1000, 40), haveScaleFactors));
    EXPECT_FALSE(haveScaleFactors);
    expectScaleFactorsOf(0);
}

TEST_F(PositionStepTest, indexOnlyRunSkipsEveryPositionDatagram)
{
    g_cmPerDegLat = kUntouchedLat;
    g_cmPerDegLon = kUntouchedLon;
    // Bodies of any length, cut or not, are passed over by their sizes.
    const std::string bytes = spo(60) + spo(0, 5000) + spo(10, 21) + spo(20);
    bool haveScaleFactors = false;
    EXPECT_TRUE(runFile(bytes, haveScaleFactors, true));
    EXPECT_TRUE(g_shipPositions.empty());
    EXPECT_FALSE(haveScaleFactors);
    EXPECT_EQ(g_cmPerDegLat, kUntouchedLat);
    EXPECT_EQ(g_cmPerDegLon, kUntouchedLon);
}

// -----------------------------------------------------------------------------------
// Damaged and oversize datagrams. Every file starts with a good position (latitude 1);
// the datagram under test is at latitude 3, and a good one at latitude 2 follows it
// unless the datagram is cut short at the end of the file.

namespace {

struct DamageCase
{
    const char* name;
    std::string datagram;
    bool followed;                 // by the good position at latitude 2
    std::vector<double> latitudes; // of the records made
    bool readToTheEnd;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// An oversize datagram whose skipped part holds what looks like further position
// datagrams (latitude 99), right behind the fields and right behind the 320 bytes.
std::string oversizeWithDecoys(uint32_t size)
{
    std::string bytes = spo(3, size);
    const std::string decoy = spo(99);
    bytes.replace(64, decoy.size(), decoy);
    bytes.replace(320, decoy.size(), decoy);
    return bytes;
}

class PositionDamageTest : public PositionStepTest, public ::testing::WithParamInterface<DamageCase>
{
};

} // namespace

TEST_P(PositionDamageTest, damagedOrOversizeDatagramNeverReadsBeyondItselfOrItsBuffer)
{
    const DamageCase& c = GetParam();
    bool haveScaleFactors = false;
    EXPECT_EQ(runFile(spo(1) + c.datagram + (c.followed ? spo(2) : std::string()), haveScaleFactors),
              c.readToTheEnd);
    EXPECT_EQ(recordLatitudes(), c.latitudes);
    // The first position (latitude 1) set the scale factors; nothing after it did.
    expectScaleFactorsOf(1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PositionDamageTest,
    ::testing::Values(
        // Sizes 20 to 63: the datagram lacks some of its fields and gives no record,
        // whatever the bytes of the datagram before it held; the loop goes on.
        DamageCase{"size20HeaderOnly", spo(3, 20), true, {1, 2}, true},
        DamageCase{"size21EndsAtTheStatus", spo(3, 21), true, {1, 2}, true},
        DamageCase{"size25HoldsTheStatus", spo(3, 25), true, {1, 2}, true},
        DamageCase{"size48HoldsTheLatitude", spo(3, 48), true, {1, 2}, true},
        DamageCase{"size60HoldsTheSpeed", spo(3, 60), true, {1, 2}, true},
        DamageCase{"size63LacksOneByteOfTheCourse", spo(3, 63), true, {1, 2}, true},
        DamageCase{"size64HoldsEveryField", spo(3, 64), true, {1, 3, 2}, true},
        DamageCase{"size320FillsTheBuffer", spo(3, 320), true, {1, 3, 2}, true},
        DamageCase{"size321OneByteBeyondTheBuffer", spo(3, 321), true, {1, 3, 2}, true},
        DamageCase{"size5000RestSkippedByItsLength", oversizeWithDecoys(5000), true, {1, 3, 2}, true},
        DamageCase{"otherTypeInBetween", vexal::buildDatagram("#XYZ", 1000, 300), true, {1, 2}, true},
        // A body cut short by the end of the file gives no record.
        DamageCase{"cutAfterTheHeader", vexal::buildHeader(64, "#SPO", 1000), false, {1}, true},
        DamageCase{"cutAtTheLatitude", withDeclaredSize(spo(3, 44), 64), false, {1}, true},
        DamageCase{"cutOneByteShort", withDeclaredSize(spo(3, 63), 64), false, {1}, true},
        DamageCase{"oversizeCutWithinTheBuffer", withDeclaredSize(spo(3, 200), 5000), false, {1}, true},
        DamageCase{"oversizeCutBeyondTheBuffer", withDeclaredSize(spo(3, 1000), 5000), false, {1}, true},
        DamageCase{"largestSize", withDeclaredSize(spo(3, 400), 0xFFFFFFFF), false, {1}, true},
        // A size below the header's own length ends the loop at once.
        DamageCase{"size19", withDeclaredSize(spo(3), 19), true, {1}, false},
        DamageCase{"size0", withDeclaredSize(spo(3), 0), true, {1}, false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });
