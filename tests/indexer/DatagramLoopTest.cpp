// The datagram loop: dispatch by type, pairing of separate fans, the 10-second
// sampling of swath edges, and damaged input.

#include "DatagramLoop.h"

#include "ByteView.h"
#include "DatagramBuilder.h"
#include "DatagramFormat.h"
#include "InputFile.h"
#include "MemorySource.h"
#include "PositionStep.h"
#include "RunStateReset.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Point
{
    float longitude;
    float latitude;
    bool operator==(const Point& o) const { return longitude == o.longitude && latitude == o.latitude; }
};

std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "(" << p.longitude << ", " << p.latitude << ")";
}

std::vector<Point> edgePoints()
{
    EXPECT_EQ(g_edgePoints.size() % 2, 0u);
    std::vector<Point> points;
    for (size_t i = 0; i + 1 < g_edgePoints.size(); i += 2)
        points.push_back({g_edgePoints[i], g_edgePoints[i + 1]});
    return points;
}

// A ping whose edges are told apart by its position: five beams, valid at 1 and 3,
// so the first edge lies 0.5 degrees north and 0.25 east of the ping, the last edge
// as far south and west. All values are exact in float.
vexal::MrzFields pingFields(uint32_t seconds, double latitude, double longitude = 20)
{
    vexal::MrzFields fields;
    fields.seconds = seconds;
    fields.latitude = latitude;
    fields.longitude = longitude;
    fields.soundings = {{1, 9, 9}, {0, 0.5f, 0.25f}, {2, 9, 9}, {0, -0.5f, -0.25f}, {255, 9, 9}};
    return fields;
}

std::vector<Point> edgesOf(double latitude, double longitude = 20)
{
    return {{float(longitude + 0.25), float(latitude + 0.5)}, {float(longitude - 0.25), float(latitude - 0.5)}};
}

// Single-fan pings carry their time in their latitude (seconds / 16, exact in float).
std::string ping(uint32_t seconds)
{
    return vexal::buildMrz(pingFields(seconds, seconds / 16.0));
}

std::vector<Point> pingEdges(uint32_t seconds)
{
    return edgesOf(seconds / 16.0);
}

// One fan of a ping whose fans arrive separately; its longitude is 20 + fanIndex.
vexal::MrzFields fanFields(uint16_t pingNumber, uint8_t fanIndex, uint32_t seconds, double latitude)
{
    vexal::MrzFields fields = pingFields(seconds, latitude, 20 + fanIndex);
    fields.pingNumber = pingNumber;
    fields.fanIndex = fanIndex;
    fields.fanCount = 2;
    return fields;
}

std::string fan(uint16_t pingNumber, uint8_t fanIndex, uint32_t seconds, double latitude)
{
    return vexal::buildMrz(fanFields(pingNumber, fanIndex, seconds, latitude));
}

std::vector<Point> fanEdges(uint8_t fanIndex, double latitude)
{
    return edgesOf(latitude, 20 + fanIndex);
}

std::vector<Point> operator+(std::vector<Point> a, const std::vector<Point>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a held fan carries.
tagMrzPairingFields pairingFieldsOf(const tagFanInfo& fan)
{
    tagMrzPairingFields fields;
    EXPECT_TRUE(getMrzPairingFields(fan.datagram, &fields));
    return fields;
}
uint16_t pingNumberOf(const tagFanInfo& fan) { return pairingFieldsOf(fan).pingNumber; }
uint8_t fanIndexOf(const tagFanInfo& fan) { return pairingFieldsOf(fan).fanIndex; }
// The builder's fans have a common block of 12 bytes: the ping block starts at 36.
double latitudeOf(const tagFanInfo& fan) { return loadF64LE(fan.datagram + 36 + 124); }

// (pingNumber, fanIndex) of the waiting fans, front (newest) to back.
std::vector<std::pair<int, int>> pendingFans()
{
    std::vector<std::pair<int, int>> result;
    for (const tagFanInfo& f : g_pendingFans)
        result.emplace_back(pingNumberOf(f), fanIndexOf(f));
    return result;
}

// A datagram of another type that carries `body` (for instance a whole ping datagram).
std::string wrapped(const std::string& type, const std::string& body)
{
    return vexal::buildHeader(static_cast<uint32_t>(20 + body.size()), type, 1) + body;
}

std::string concat(std::initializer_list<std::string> parts)
{
    std::string all;
    for (const std::string& p : parts)
        all += p;
    return all;
}

void runOnMemory(const std::string& bytes, bool indexOnly = false)
{
    MemorySource in(bytes.data(), bytes.size());
    bool haveScaleFactors = false;
    runDatagramLoop(in, indexOnly, haveScaleFactors);
}

// The file as the run opens it, an InputFile: seeking past its end succeeds, and only
// the next read notices it.
void runOnFile(const std::string& bytes, bool indexOnly = false)
{
    testenv::TempDir dir;
    const std::string path = dir / "survey.vexal";
    testenv::writeFile(path, bytes);
    InputFile in;
    ASSERT_TRUE(in.open(path));
    bool haveScaleFactors = false;
    runDatagramLoop(in, indexOnly, haveScaleFactors);
}

class DatagramLoopTest : public ::testing::Test
{
protected:
    void SetUp() override { testenv::resetRunState(); }
    void TearDown() override { testenv::resetRunState(); }
};

} // namespace

// ---------------------------------------------------------------------------------
// Sampling

TEST_F(DatagramLoopTest, singleFanPingsOneSecondApartAreSampledEveryElevenSeconds)
{
    std::string bytes;
    for (uint32_t t = 1000; t <= 1030; ++t)
        bytes += ping(t);
    runOnMemory(bytes);

    EXPECT_EQ(edgePoints(), pingEdges(1000) + pingEdges(1011) + pingEdges(1022));
    EXPECT_EQ(g_lastSampleSec, 1022u);
    EXPECT_TRUE(g_pendingFans.empty());
    EXPECT_EQ(g_pairFan0.datagram, nullptr);
}

TEST_F(DatagramLoopTest, pingIsSampledOnlyWhenMoreThanTenSecondsHavePassedInUnsignedTime)
{
    const struct
    {
        const char* what;
        uint32_t lastSample;
        uint32_t pingTime;
        bool sampled;
    } cases[] = {
        {"first ping of the run at 11", 0, 11, true},
        {"first ping of the run at 10", 0, 10, false},
        {"exactly 10 seconds after", 1000, 1010, false},
        {"11 seconds after", 1000, 1011, true},
        {"in the same second", 1000, 1000, false},
        {"one second before", 1000, 999, true},
        {"11 seconds after, across the 32-bit wrap", 4294967290u, 5, true},
        {"10 seconds after, across the 32-bit wrap", 4294967290u, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetRunState();
        g_lastSampleSec = c.lastSample;
        runOnMemory(vexal::buildMrz(pingFields(c.pingTime, 45)));
        EXPECT_EQ(edgePoints(), c.sampled ? edgesOf(45) : std::vector<Point>{});
        EXPECT_EQ(g_lastSampleSec, c.sampled ? c.pingTime : c.lastSample);
    }
}

TEST_F(DatagramLoopTest, sampleWithoutAnyEdgeStillRestartsTheTenSeconds)
{
    vexal::MrzFields noValidSounding = pingFields(1000, 1);
    for (vexal::Sounding& s : noValidSounding.soundings)
        s.detectionState = 1;
    vexal::MrzFields noBeams = pingFields(1011, 2);
    noBeams.soundings.clear();
    runOnMemory(concat({vexal::buildMrz(noValidSounding), ping(1005), vexal::buildMrz(noBeams), ping(1021),
                        ping(1022)}));

    EXPECT_EQ(edgePoints(), pingEdges(1022));
    EXPECT_EQ(g_lastSampleSec, 1022u);
}

TEST_F(DatagramLoopTest, fanCountZeroOrOneStandsAlone)
{
    vexal::MrzFields zero = pingFields(1000, 1);
    zero.fanCount = 0;
    vexal::MrzFields one = pingFields(1011, 2);
    one.fanCount = 1;
    one.fanIndex = 1;
    runOnMemory(vexal::buildMrz(zero) + vexal::buildMrz(one));

    EXPECT_EQ(edgePoints(), edgesOf(1) + edgesOf(2));
    EXPECT_TRUE(g_pendingFans.empty());
}

// Each value is the edge's double rounded to the nearest float. Just above 1 a float
// step is 2^-23: 1 + 0.375 step plus an offset of 0.25 step is 0.625 step, which
// rounds up; a truncating conversion, or a sum formed in float, gives 1.
TEST_F(DatagramLoopTest, appendedValuesAreTheEdgeDoublesRoundedToNearestFloat)
{
    const double step = 1.0 / 8388608;
    vexal::MrzFields fields = pingFields(1000, 1 + 0.375 * step, -(1 + 0.75 * step));
    fields.soundings = {{0, float(0.25 * step), 0.0f}};
    runOnMemory(vexal::buildMrz(fields));

    const float upOneStep = 1.0f + float(step);
    ASSERT_EQ(g_edgePoints.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(g_edgePoints[i], -upOneStep);
        EXPECT_EQ(g_edgePoints[i + 1], upOneStep);
    }
}

// A damaged ping can hold a position or an offset that is not a number, or a double
// beyond the float range: an edge that is not finite as a float is passed over like a
// missing one, the sample still counts, and finite values however large stay as they are.
TEST_F(DatagramLoopTest, edgeThatIsNotFiniteAsAFloatIsPassedOverAndTheSampleStillCounts)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr float kInfF = std::numeric_limits<float>::infinity();
    constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::function<void(vexal::MrzFields&)> damage;
        bool firstKept;
        bool lastKept;
    } cases[] = {
        {"ping latitude NaN", [](vexal::MrzFields& f) { f.latitude = kNaN; }, false, false},
        {"ping longitude minus infinity", [](vexal::MrzFields& f) { f.longitude = -kInf; }, false, false},
        {"ping latitude finite but beyond the float range", [](vexal::MrzFields& f) { f.latitude = 1e39; }, false,
         false},
        {"ping longitude finite but beyond the float range", [](vexal::MrzFields& f) { f.longitude = -1e39; }, false,
         false},
        {"first edge's latitude offset infinite", [](vexal::MrzFields& f) { f.soundings[1].latitudeOffset = kInfF; },
         false, true},
        {"last edge's longitude offset NaN", [](vexal::MrzFields& f) { f.soundings[3].longitudeOffset = kNaNF; },
         true, false},
        {"invalid sounding's offset infinite", [](vexal::MrzFields& f) { f.soundings[2].latitudeOffset = kInfF; },
         true, true},
        {"latitude far out of range but a finite float", [](vexal::MrzFields& f) { f.latitude = 1e38; }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetRunState();
        vexal::MrzFields damaged = pingFields(1000, 45);
        c.damage(damaged);
        runOnMemory(vexal::buildMrz(damaged) + ping(1005) + ping(1011));

        const std::vector<Point> edges = edgesOf(damaged.latitude, damaged.longitude);
        std::vector<Point> expected;
        if (c.firstKept)
            expected.push_back(edges[0]);
        if (c.lastKept)
            expected.push_back(edges[1]);
        // The ping at 1005 is within 10 seconds of the damaged one's sample.
        EXPECT_EQ(edgePoints(), expected + pingEdges(1011));
        for (float v : g_edgePoints)
            EXPECT_TRUE(std::isfinite(v)) << v;
    }
}

// ---------------------------------------------------------------------------------
// Pairing

// The pair is sampled with the time of the fan that completes it: 1001 is 11 seconds
// after the last sample, the waiting fan's 1000 only 10.
TEST_F(DatagramLoopTest, fanOneBeforeFanZeroIsStoredAndSampledFanZeroFirst)
{
    g_lastSampleSec = 990;
    runOnMemory(fan(7, 1, 1000, 1) + fan(7, 0, 1001, 2));

    EXPECT_EQ(edgePoints(), fanEdges(0, 2) + fanEdges(1, 1));
    EXPECT_EQ(g_lastSampleSec, 1001u);
    EXPECT_TRUE(g_pendingFans.empty());
    ASSERT_NE(g_pairFan0.datagram, nullptr);
    ASSERT_NE(g_pairFan1.datagram, nullptr);
    EXPECT_EQ(fanIndexOf(g_pairFan0), 0);
    EXPECT_EQ(latitudeOf(g_pairFan0), 2);
    EXPECT_EQ(fanIndexOf(g_pairFan1), 1);
    EXPECT_EQ(latitudeOf(g_pairFan1), 1);
}

TEST_F(DatagramLoopTest, waitingFanIsNotSampled)
{
    runOnMemory(fan(7, 0, 1000, 1));

    EXPECT_TRUE(g_edgePoints.empty());
    EXPECT_EQ(g_lastSampleSec, 0u);
    EXPECT_EQ(pendingFans(), (std::vector<std::pair<int, int>>{{7, 0}}));
    EXPECT_EQ(g_pairFan0.datagram, nullptr);
}

// A new fan with index 0 looks for index 1; any other index looks for index 0.
TEST_F(DatagramLoopTest, fanWithIndexTwoPairsWithFanZero)
{
    runOnMemory(fan(7, 0, 1000, 1) + fan(7, 2, 1011, 2));

    EXPECT_EQ(edgePoints(), fanEdges(0, 1) + fanEdges(2, 2));
    ASSERT_NE(g_pairFan1.datagram, nullptr);
    EXPECT_EQ(fanIndexOf(g_pairFan0), 0);
    EXPECT_EQ(fanIndexOf(g_pairFan1), 2);
    EXPECT_TRUE(g_pendingFans.empty());

    g_edgePoints.clear();
    runOnMemory(concat({fan(8, 1, 1100, 3), fan(8, 2, 1200, 4), fan(9, 2, 1300, 5), fan(9, 0, 1400, 6),
                        fan(10, 0, 1500, 7), fan(10, 0, 1600, 8)}));
    EXPECT_TRUE(g_edgePoints.empty());
    EXPECT_EQ(pendingFans(), (std::vector<std::pair<int, int>>{{10, 0}, {10, 0}, {9, 0}, {9, 2}, {8, 2}, {8, 1}}));
    EXPECT_EQ(pingNumberOf(g_pairFan0), 7);
}

TEST_F(DatagramLoopTest, newestOfTwoWaitingCandidatesIsTaken)
{
    runOnMemory(fan(7, 0, 1000, 1) + fan(7, 0, 1001, 2) + fan(7, 1, 1020, 3));

    EXPECT_EQ(edgePoints(), fanEdges(0, 2) + fanEdges(1, 3));
    EXPECT_EQ(latitudeOf(g_pairFan0), 2);
    ASSERT_EQ(g_pendingFans.size(), 1u);
    EXPECT_EQ(latitudeOf(g_pendingFans.front()), 1);
}

TEST_F(DatagramLoopTest, ninthUnmatchedFanReleasesTheOldest)
{
    std::string bytes;
    for (uint16_t p = 1; p <= 9; ++p)
        bytes += fan(p, 0, 1000 + p, p);
    runOnMemory(bytes);

    EXPECT_EQ(pendingFans(),
              (std::vector<std::pair<int, int>>{{9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}}));
    EXPECT_TRUE(g_edgePoints.empty());

    // The partner of the released fan finds nothing and pushes out the next oldest.
    runOnMemory(fan(1, 1, 1100, 10));
    EXPECT_EQ(pendingFans(),
              (std::vector<std::pair<int, int>>{{1, 1}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}}));
    EXPECT_EQ(g_pairFan0.datagram, nullptr);
    EXPECT_TRUE(g_edgePoints.empty());
}

// The pair slots hold their fans outside the ping buffer: later pings overwrite it, not them.
TEST_F(DatagramLoopTest, pairWithinTenSecondsReplacesTheLastPairWithoutSampling)
{
    runOnMemory(concat({fan(1, 0, 1000, 1), fan(1, 1, 1000, 2), fan(2, 1, 1004, 3), fan(2, 0, 1005, 4),
                        ping(1006), fan(3, 0, 1007, 5)}));

    EXPECT_EQ(edgePoints(), fanEdges(0, 1) + fanEdges(1, 2));
    EXPECT_EQ(g_lastSampleSec, 1000u);
    ASSERT_NE(g_pairFan0.datagram, nullptr);
    EXPECT_EQ(pingNumberOf(g_pairFan0), 2);
    EXPECT_EQ(latitudeOf(g_pairFan0), 4);
    EXPECT_EQ(pingNumberOf(g_pairFan1), 2);
    EXPECT_EQ(latitudeOf(g_pairFan1), 3);
    EXPECT_EQ(pendingFans(), (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST_F(DatagramLoopTest, fanWithoutValidSoundingAddsNoEdgesToItsPair)
{
    const struct
    {
        const char* what;
        bool fan0Valid;
        bool fan1Valid;
        std::vector<Point> expected;
    } cases[] = {
        {"fan 0 without valid sounding", false, true, fanEdges(1, 2)},
        {"fan 1 without valid sounding", true, false, fanEdges(0, 1)},
        {"neither fan with a valid sounding", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetRunState();
        vexal::MrzFields fan0 = fanFields(4, 0, 1000, 1);
        vexal::MrzFields fan1 = fanFields(4, 1, 1000, 2);
        for (vexal::Sounding& s : fan0.soundings)
            s.detectionState = c.fan0Valid ? s.detectionState : 1;
        for (vexal::Sounding& s : fan1.soundings)
            s.detectionState = c.fan1Valid ? s.detectionState : 1;
        runOnMemory(vexal::buildMrz(fan0) + vexal::buildMrz(fan1));
        EXPECT_EQ(edgePoints(), c.expected);
        EXPECT_EQ(g_lastSampleSec, 1000u);
    }
}

// Pending fans, the last pair and the last sample time carry over from one file to
// the next; only the edge-point list is emptied in between (by the index writer).
TEST_F(DatagramLoopTest, stateCarriesOverToTheNextFile)
{
    runOnMemory(ping(1000) + fan(5, 0, 1003, 1));
    EXPECT_EQ(edgePoints(), pingEdges(1000));
    g_edgePoints.clear();

    runOnFile(ping(1005) + fan(5, 1, 1011, 2));
    EXPECT_EQ(edgePoints(), fanEdges(0, 1) + fanEdges(1, 2));
    EXPECT_EQ(g_lastSampleSec, 1011u);
    EXPECT_TRUE(g_pendingFans.empty());
}

// Waiting fans and the last pair keep their bytes however much the reader reads between
// their arrival and their use: here megabytes of other datagrams, from a file, from
// memory, and from a pipe that hands over a few kilobytes at a time.
TEST_F(DatagramLoopTest, fansKeepTheirBytesThroughMegabytesOfOtherDatagrams)
{
    std::string filler;
    for (uint32_t i = 0; i < 400; ++i)
        filler += vexal::buildDatagram("#XYZ", 1000, 20 + (i * 7919) % 9000);
    filler += vexal::buildDatagram("#XYZ", 1000, 700000);
    const std::string bytes = concat({fan(1, 0, 1000, 1), filler, fan(2, 0, 1001, 2), filler, filler,
                                      fan(1, 1, 1011, 3), filler, fan(3, 0, 1012, 4), filler});
    const std::vector<std::pair<const char*, std::function<void()>>> inputs = {
        {"memory", [&] { runOnMemory(bytes); }},
        {"file", [&] { runOnFile(bytes); }},
        {"pipe", [&] {
             MemorySource pipe(bytes.data(), bytes.size(), false, 3000);
             bool haveScaleFactors = false;
             runDatagramLoop(pipe, false, haveScaleFactors);
         }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.first);
        testenv::resetRunState();
        input.second();
        EXPECT_EQ(edgePoints(), fanEdges(0, 1) + fanEdges(1, 3));
        EXPECT_EQ(pendingFans(), (std::vector<std::pair<int, int>>{{3, 0}, {2, 0}}));
        ASSERT_NE(g_pairFan0.datagram, nullptr);
        ASSERT_NE(g_pairFan1.datagram, nullptr);
        // Byte for byte the fans as they were written.
        EXPECT_EQ(std::string(g_pairFan0.datagram, loadU32LE(g_pairFan0.datagram)), fan(1, 0, 1000, 1));
        EXPECT_EQ(std::string(g_pairFan1.datagram, loadU32LE(g_pairFan1.datagram)), fan(1, 1, 1011, 3));
        EXPECT_EQ(std::string(g_pendingFans.back().datagram, loadU32LE(g_pendingFans.back().datagram)),
                  fan(2, 0, 1001, 2));
        EXPECT_EQ(std::string(g_pendingFans.front().datagram, loadU32LE(g_pendingFans.front().datagram)),
                  fan(3, 0, 1012, 4));
    }
}

// A survey as the recorder writes it: both fans of every ping each second, with
// positions and datagrams of other types in between.
TEST_F(DatagramLoopTest, surveyFileIsSampledPairByPair)
{
    std::string bytes;
    for (uint16_t p = 0; p < 60; ++p) {
        const uint32_t t = 1000 + p;
        bytes += fan(p, 0, t, p);
        bytes += vexal::buildDatagram("#CHE", t, 37);
        bytes += fan(p, 1, t, p + 0.5);
        vexal::SpoFields spo;
        spo.seconds = t;
        spo.latitude = 59;
        spo.longitude = 10;
        bytes += vexal::buildSpo(spo);
    }
    for (bool indexOnly : {false, true}) {
        SCOPED_TRACE(indexOnly ? "indexes only" : "with track");
        testenv::resetRunState();
        runOnFile(bytes, indexOnly);

        std::vector<Point> expected;
        for (uint16_t p = 0; p < 60; p += 11)
            expected = expected + fanEdges(0, p) + fanEdges(1, p + 0.5);
        EXPECT_EQ(edgePoints(), expected);
        EXPECT_EQ(g_lastSampleSec, 1055u);
        EXPECT_TRUE(g_pendingFans.empty());
        EXPECT_EQ(pingNumberOf(g_pairFan0), 59);
        EXPECT_EQ(g_shipPositions.size(), indexOnly ? 0u : 60u);
    }
}

// ---------------------------------------------------------------------------------
// Damaged input, from memory and from a file

TEST_F(DatagramLoopTest, damagedInputStopsOrIsSkippedWithoutReadingPastAnyBuffer)
{
    const std::string good = ping(1000);
    vexal::MrzFields largest = pingFields(1011, 1011 / 16.0);
    largest.trailingBytes = kPingBufferSize - vexal::mrzLayout(largest).naturalSize;
    vexal::MrzFields pairingFieldsCut = fanFields(3, 1, 1020, 9);
    pairingFieldsCut.size = 34;
    vexal::MrzFields pairingFieldsInside = pingFields(1011, 9);
    pairingFieldsInside.size = 35;

    const struct
    {
        const char* what;
        std::string bytes;
        bool indexOnly;
        std::vector<uint32_t> sampled;
        size_t pendingFans = 0;
        size_t positions = 0;
        uint32_t lastSample = 0; // when no sample is expected to set it
    } cases[] = {
        {"cut inside a header", good + vexal::cut(ping(1020), 10), false, {1000}},
        {"cut just behind a header", good + vexal::cut(ping(1020), 20), false, {1000}},
        {"cut inside a ping body", good + vexal::cut(ping(1020), good.size() - 1), false, {1000}},
        {"cut inside a position body", good + vexal::cut(vexal::buildSpo({}), 40), false, {1000}},
        // A size below 20 would lead into the datagram's own header, at 0 onto it for ever.
        {"other type of size 0", concat({good, vexal::buildHeader(0, "#XYZ", 1), ping(1020)}), false, {1000}},
        {"other type of size 19", concat({good, vexal::buildHeader(19, "#XYZ", 1), ping(1020)}), false, {1000}},
        {"ping of size 0", concat({good, vexal::buildHeader(0, "#MRZ", 1020), ping(1030)}), false, {1000}},
        {"ping of size 19", concat({good, vexal::buildHeader(19, "#MRZ", 1020), ping(1030)}), false, {1000}},
        {"position of size 0", concat({good, vexal::buildHeader(0, "#SPO", 1020), ping(1030)}), false, {1000}},
        {"position of size 0, indexes only", concat({good, vexal::buildHeader(0, "#SPO", 1020), ping(1030)}), true,
         {1000}},
        // One byte more than the ping buffer holds: skipped by its length, and the
        // pings behind it still count. Its filler would read as a fan count of 90.
        {"ping larger than the ping buffer",
         concat({good, vexal::buildDatagram("#MRZ", 1011, kPingBufferSize + 1 - 20), ping(1022)}), false,
         {1000, 1022}},
        {"largest ping the buffer holds", concat({good, vexal::buildMrz(largest), ping(1021)}), false, {1000, 1011}},
        // Its fan count lies past its end: read there, it would come from the next datagram.
        {"ping too short for its pairing fields",
         concat({fan(3, 0, 1000, 8), vexal::buildMrz(pairingFieldsCut), ping(1021)}), false, {1021}, 1},
        {"ping of only a header", concat({vexal::buildHeader(20, "#MRZ", 1000), ping(1005)}), false, {1005}},
        // Its ping block is absent, so it has no edges, but it is sampled.
        {"ping just long enough for its pairing fields",
         concat({good, vexal::buildMrz(pairingFieldsInside), ping(1021)}), false, {1000}, 0, 0, 1011},
        {"other type holding a ping in its body", concat({good, wrapped("#XYZ", ping(1011)), ping(1022)}), false,
         {1000, 1022}},
        {"type with a zero byte holding a ping",
         concat({good, wrapped(std::string("#MR\0", 4), ping(1011)), ping(1022)}), false, {1000, 1022}},
        {"position holding a ping, indexes only", concat({good, wrapped("#SPO", ping(1011)), ping(1022)}), true,
         {1000, 1022}},
        {"position, indexes only", concat({good, vexal::buildSpo({}), ping(1011)}), true, {1000, 1011}},
        {"position, with track", concat({good, vexal::buildSpo({}), ping(1011)}), false, {1000, 1011}, 0, 1},
        {"other type reaching past the end",
         concat({good, vexal::buildDatagram("#XYZ", 1, 10, 5000), ping(1020)}), false, {1000}},
        {"empty input", "", false, {}},
    };

    for (const auto& c : cases) {
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? ", from a file" : ", from memory"));
            testenv::resetRunState();
            if (fromFile)
                runOnFile(c.bytes, c.indexOnly);
            else
                runOnMemory(c.bytes, c.indexOnly);

            std::vector<Point> expected;
            for (uint32_t t : c.sampled)
                expected = expected + pingEdges(t);
            EXPECT_EQ(edgePoints(), expected);
            EXPECT_EQ(g_lastSampleSec, c.sampled.empty() ? c.lastSample : std::max(c.lastSample, c.sampled.back()));
            EXPECT_EQ(g_pendingFans.size(), c.pendingFans);
            EXPECT_EQ(g_pairFan0.datagram, nullptr);
            EXPECT_EQ(g_shipPositions.size(), c.positions);
        }
    }
}
