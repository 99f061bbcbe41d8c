// The ship track writer, run in this process on positions set by hand and checked by
// the bytes of the track file and of the log; then the whole tool on a generated
// survey, its track decoded here and checked against the generator's ship path and
// PROJ's own command-line tool.

#include "CProjection.h"
#include "DatagramBuilder.h"
#include "RunState.h"
#include "RunStateReset.h"
#include "TestEnvironment.h"
#include "TrackFileReader.h"
#include "TrackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using testenv::EmulatedDrives;
using testenv::TempDir;
using testenv::fileExists;
using testenv::isDirectory;
using testenv::makeDirs;
using testenv::readFile;
using testenv::writeFile;
using trackfile::Record;
using trackfile::words;

namespace {

// Powers of two: degrees and centimetres convert both ways without rounding, so the
// expected integer units follow from the degrees alone.
constexpr double kCmPerDegLat = 8388608.0; // 2^23
constexpr double kCmPerDegLon = 4194304.0; // 2^22
constexpr int32_t kMissingSpeedValue = 65001;
constexpr int32_t kNoCourse = 65535;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

const char* const kInput = "D:\\survey\\line7.day1.vexal";

std::vector<int32_t> trackWords(int32_t course, int32_t speed, const std::vector<Record>& records)
{
    std::vector<int32_t> result = {1, 1, course, speed};
    for (const Record& r : records)
        result.insert(result.end(), r.begin(), r.end());
    return result;
}

void addPosition(double latitude, double longitude, int32_t speed, int32_t course, int64_t timeMs)
{
    tagPosInfo record;
    record.timeMs = timeMs;
    record.latitude = latitude;
    record.longitude = longitude;
    record.speed = speed;
    record.course = course;
    g_shipPositions.push_back(record);
}

// One set of emulated drives for the whole process, prepared before the projection is
// first asked for: the projection keeps the resource folder it found then.
const EmulatedDrives& processDrives()
{
    static const EmulatedDrives drives;
    static const bool inUse = (drives.useInThisProcess(), true);
    (void)inUse;
    return drives;
}

CProjection* realProjection()
{
    processDrives();
    return CProjection::getInstance();
}

class TrackWriterTest : public testing::Test
{
protected:
    // A fresh state, and so no projection: the projected fields then hold the floors
    // of the degrees.
    void SetUp() override
    {
        testenv::resetRunState();
        g_cmPerDegLat = kCmPerDegLat;
        g_cmPerDegLon = kCmPerDegLon;
        g_log.open(m_logPath, std::ios::out | std::ios::trunc);
        ASSERT_TRUE(g_log.is_open());
        makeDirs(m_out);
    }

    void TearDown() override { testenv::resetRunState(); }

    int32_t write(const char* input = kInput) { return writeTrackFile(QString(input), m_out.c_str()); }
    std::string log()
    {
        g_log.flush();
        return readFile(m_logPath);
    }
    // The track file as the tool names it, and where it lies on this host.
    std::string toolPath(const std::string& base = "line7") const
    {
        return m_out + "\\tracks\\" + base + ".shipstrack";
    }
    std::string hostPath(const std::string& base = "line7") const { return m_out + "/tracks/" + base + ".shipstrack"; }
    std::string track(const std::string& base = "line7") const { return readFile(hostPath(base)); }
    std::string savedLine(const std::string& base = "line7") const
    {
        return "Saved track file " + toolPath(base) + "\n";
    }

    TempDir m_dir;
    std::string m_logPath = m_dir / "Wendrel.log";
    std::string m_out = m_dir / "out";
};

// ---------------------------------------------------------------------------------
// The file and its header

TEST_F(TrackWriterTest, twoPositionsAreBothWrittenWhateverTheirDistance)
{
    addPosition(59.5, 10.25, 250, 1000, 1000);
    addPosition(59.5, 10.25, 250, 1000, 2000);
    ASSERT_EQ(write(), 0);
    const std::string file = track();
    EXPECT_EQ(file.size(), 48u);
    EXPECT_EQ(words(file), trackWords(10, 250, {{1190000000, 102500000, 59, 10}, {1190000000, 102500000, 59, 10}}));
    EXPECT_EQ(log(), savedLine());
    EXPECT_TRUE(g_shipPositions.empty());
}

TEST_F(TrackWriterTest, headerHoldsTheMeanCourseAndSpeedAsExactBytes)
{
    // 350.00 and 10.00 degrees: the second counts as 370, the mean is 356.67.
    addPosition(59.5, 10.25, 600, 35000, 1000);
    addPosition(59.5001, 10.25, 600, 1000, 2000);
    ASSERT_EQ(write(), 0);
    const std::string expected("\x01\x00\x00\x00\x01\x00\x00\x00\x64\x01\x00\x00\x58\x02\x00\x00", 16);
    EXPECT_EQ(track().substr(0, 16), expected);
}

struct Fix
{
    double northCm; // from 59.5 degrees
    double eastCm;  // from 10.25 degrees
    int32_t speed;
    int32_t course;
    int64_t timeMs;
};

struct MeansCase
{
    const char* name;
    std::vector<Fix> fixes;
    int32_t course;
    int32_t speed;
};

void PrintTo(const MeansCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackMeansTest : public TrackWriterTest, public testing::WithParamInterface<MeansCase>
{
};

TEST_P(TrackMeansTest, headerMeansFollowTheWeightsTheWrapAndTheMissingValueRules)
{
    const MeansCase& c = GetParam();
    for (const Fix& f : c.fixes)
        addPosition(59.5 + f.northCm / kCmPerDegLat, 10.25 + f.eastCm / kCmPerDegLon, f.speed, f.course, f.timeMs);
    ASSERT_EQ(write(), 0);
    const std::vector<int32_t> file = words(track());
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file[1], 1);
    EXPECT_EQ(file[2], c.course);
    EXPECT_EQ(file[3], c.speed);
}

INSTANTIATE_TEST_SUITE_P(
    Means, TrackMeansTest,
    testing::Values(
        MeansCase{"speeds500And700", {{0, 0, 500, 0, 0}, {1000, 0, 700, 0, 1000}}, 0, 566},
        MeansCase{"speeds300_600_900", {{0, 0, 300, 0, 0}, {1000, 0, 600, 0, 1000}, {2000, 0, 900, 0, 2000}}, 0, 525},
        MeansCase{"speed65000IsASpeed", {{0, 0, 65000, 0, 0}, {1000, 0, 65000, 0, 1000}}, 0, 65000},
        // 1000 cm north in 2000 ms: 500 cm/s; then (500*2 + 800)/3 = 600, (600*3 + 800)/4.
        MeansCase{"missingFirstSpeedIsDistanceOverTime",
                  {{0, 0, kMissingSpeedValue, 0, 5000}, {1000, 0, 800, 0, 7000}, {2000, 0, 800, 0, 9000}},
                  0,
                  650},
        // 3000 cm north and 4000 cm east in one second.
        MeansCase{"missingSpeedUsesBothDirections",
                  {{0, 0, kMissingSpeedValue, 0, 0}, {3000, 4000, 5000, 0, 1000}},
                  0,
                  5000},
        MeansCase{"missingLastSpeedTakesThePreviousOne",
                  {{0, 0, 300, 0, 0}, {1000, 0, 600, 0, 1000}, {2000, 0, kMissingSpeedValue, 0, 2000}},
                  0,
                  450},
        // The next position has the same time: the previous speed stands in.
        MeansCase{"missingSpeedBeforeTheSameTimeTakesThePreviousOne",
                  {{0, 0, 300, 0, 0}, {1000, 0, kMissingSpeedValue, 0, 1000}, {2000, 0, 900, 0, 1000}},
                  0,
                  450},
        // 5999 cm in 10 s: 599.9 cm/s, taken again by the last position.
        MeansCase{"fractionalMeanSpeedIsFloored",
                  {{0, 0, kMissingSpeedValue, 0, 0}, {5999, 0, kMissingSpeedValue, 0, 10000}},
                  0,
                  599},
        MeansCase{"negativeMeanSpeedIsFlooredDownward", {{0, 0, -2, 0, 0}, {1000, 0, -3, 0, 1000}}, 0, -3},
        MeansCase{"courses350Then10", {{0, 0, 600, 35000, 0}, {1000, 0, 600, 1000, 1000}}, 356, 600},
        MeansCase{"courses10Then350", {{0, 0, 600, 1000, 0}, {1000, 0, 600, 35000, 1000}}, 3, 600},
        MeansCase{"courses1Then350IsNotBroughtIntoRange", {{0, 0, 600, 100, 0}, {1000, 0, 600, 35000, 1000}}, -3, 600},
        MeansCase{"noCourseAtAll", {{0, 0, 600, kNoCourse, 0}, {1000, 0, 600, kNoCourse, 1000}}, 0, 600},
        // (10*3 + 20)/4: the position without a course changes nothing.
        MeansCase{"missingCourseLeavesTheMeanUnchanged",
                  {{0, 0, 0, 1000, 0}, {1000, 0, 0, kNoCourse, 1000}, {2000, 0, 0, 2000, 2000}},
                  12,
                  0},
        // The first course starts the mean, later ones keep their index weights:
        // 10, then (10*3 + 30)/4.
        MeansCase{"firstPositionWithACourseStartsTheMean",
                  {{0, 0, 0, kNoCourse, 0}, {1000, 0, 0, 1000, 1000}, {2000, 0, 0, 3000, 2000}},
                  15,
                  0},
        MeansCase{"firstCourseAlsoStartsTheWrap",
                  {{0, 0, 0, kNoCourse, 0}, {1000, 0, 0, 35000, 1000}, {2000, 0, 0, 1000, 2000}},
                  355,
                  0},
        // The wrap tests are strict: 270.00 is not above 270, 90.00 not below 90.
        MeansCase{"course270IsNotWrapped", {{0, 0, 0, 8999, 0}, {1000, 0, 0, 27000, 1000}}, 149, 0},
        MeansCase{"courseJustAbove270IsWrapped", {{0, 0, 0, 8999, 0}, {1000, 0, 0, 27001, 1000}}, 29, 0},
        MeansCase{"course90IsNotWrapped", {{0, 0, 0, 27001, 0}, {1000, 0, 0, 9000, 1000}}, 210, 0}),
    [](const testing::TestParamInfo<MeansCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// The records

TEST_F(TrackWriterTest, recordsTruncateTheUnitsAndFloorTheProjectedValues)
{
    // -4e-8 and -8e-8 degrees are -0.8 units each: truncated to 0. -0.5 and -0.25
    // degrees project (without a transformation) to -0.5 and -0.25: floored to -1.
    // 1 + 1/1024 degrees latitude is 20019531.25 units, 2 + 1/1024 longitude 20009765.625.
    addPosition(-4e-8, -8e-8, 100, 0, 0);
    addPosition(-0.5, -0.25, 100, 0, 1000);
    addPosition(1.0009765625, 2.0009765625, 100, 0, 2000);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(words(track()), trackWords(0, 100,
                                         {{0, 0, 0, 0},
                                          {-10000000, -2500000, -1, -1},
                                          {20019531, 20009765, 1, 2}}));
}

TEST_F(TrackWriterTest, recordsHoldTheFloorsOfTheProjectedNorthingAndEasting)
{
    g_projection = realProjection();
    // Mercator on WGS 84 in centimetres: (0, 1) gives easting 11131949.079...,
    // (60, 10) gives 836269854.850... north and 111319490.793... east, (0, -1) gives
    // easting -11131949.079..., floored to -11131950.
    addPosition(0, 1, 100, 0, 0);
    addPosition(60, 10, 100, 0, 1000);
    addPosition(0, -1, 100, 0, 2000);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(words(track()), trackWords(0, 100,
                                         {{0, 10000000, 0, 11131949},
                                          {1200000000, 100000000, 836269854, 111319490},
                                          {0, -10000000, 0, -11131950}}));
}

TEST_F(TrackWriterTest, meansCountEveryPositionWhileOnlyRetainedOnesGetRecords)
{
    // Five positions on a line northward: the middle three fall to the simplification.
    // Speeds 100..500: 100, 133.3, 175, 220, 266.7.
    for (int i = 0; i < 5; ++i)
        addPosition(59.5 + i * 1000 / kCmPerDegLat, 10.25, 100 * (i + 1), 1000 * (i + 1), 1000 * i);
    ASSERT_EQ(write(), 0);
    // Courses 10..50 the same way: 10, 13.3, 17.5, 22, 26.7.
    // 59.5 + 4000 cm is 1190009536.74 units.
    EXPECT_EQ(words(track()),
              trackWords(26, 266, {{1190000000, 102500000, 59, 10}, {1190009536, 102500000, 59, 10}}));
}

TEST_F(TrackWriterTest, pointsMoreThan500CentimetresOffTheTrackAreKept)
{
    struct Case
    {
        double offsetCm;
        size_t records;
    };
    // The middle position lies 500 or 500.5 cm east of the line through the others.
    for (const Case& c : {Case{500, 2}, Case{500.5, 3}}) {
        SCOPED_TRACE(c.offsetCm);
        g_shipPositions.clear();
        addPosition(59.5, 10.25, 250, 0, 0);
        addPosition(59.5 + 1000 / kCmPerDegLat, 10.25 + c.offsetCm / kCmPerDegLon, 250, 0, 4000);
        addPosition(59.5 + 2000 / kCmPerDegLat, 10.25, 250, 0, 8000);
        EXPECT_EQ(write(), 0);
        EXPECT_EQ(track().size(), 16 + 16 * c.records);
    }
}

TEST_F(TrackWriterTest, valuesBeyondTheSigned32BitFieldsAreClampedAndNotANumberIsZero)
{
    g_projection = realProjection();
    // Latitude 100 is 2e9 units, within range, but cannot be projected: PROJ gives
    // infinity for both outputs. -1e300 degrees is beyond every field. 90 degrees
    // projects to a finite northing of 2.4e10 cm, beyond the field, -90 to its negative.
    // The first speed is missing and, 1 ms from a position 8e306 cm away, infinite.
    addPosition(100, 0, kMissingSpeedValue, 0, 0);
    addPosition(-1e300, 0, kMissingSpeedValue, 0, 1);
    addPosition(90, 180, 100, 0, 2);
    addPosition(-90, -180, 100, 0, 3);
    ASSERT_EQ(write(), 0);
    // -1e300 lies far off the chord and stays; so do both poles.
    EXPECT_EQ(words(track()), trackWords(0, kMax,
                                         {{2000000000, 0, kMax, kMax},
                                          {kMin, 0, kMax, kMax},
                                          {1800000000, 1800000000, kMax, 2003750834},
                                          {-1800000000, -1800000000, kMin, -2003750835}}));

    // A speed of minus infinity (the next position 1 ms earlier) and then one of plus
    // infinity give a mean that is not a number.
    g_shipPositions.clear();
    addPosition(1, 0, kMissingSpeedValue, 0, 10);
    addPosition(-1e300, 0, kMissingSpeedValue, 0, 9);
    addPosition(1e300, 0, 0, 0, 10);
    ASSERT_EQ(write(), 0);
    const std::vector<int32_t> file = words(track());
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[3], 0);
}

// ---------------------------------------------------------------------------------
// Positions that give no file, and files that cannot be written

TEST_F(TrackWriterTest, noPositionGivesNoFolderNoFileAndNoLogLine)
{
    EXPECT_EQ(write(), 0);
    EXPECT_FALSE(fileExists(m_out + "/tracks"));
    EXPECT_EQ(log(), "");
}

TEST_F(TrackWriterTest, aSinglePositionWaitsForTheNextFilesTrack)
{
    addPosition(59.5, 10.25, 300, 1000, 1000);
    EXPECT_EQ(write(), -1);
    EXPECT_FALSE(fileExists(m_out + "/tracks"));
    EXPECT_EQ(log(), "");
    ASSERT_EQ(g_shipPositions.size(), 1u);

    // The next input file adds its own position behind it.
    addPosition(59.75, 10.5, 500, 2000, 5000);
    ASSERT_EQ(write("D:\\survey\\line8.vexal"), 0);
    EXPECT_EQ(words(track("line8")),
              trackWords(13, 366, {{1190000000, 102500000, 59, 10}, {1195000000, 105000000, 59, 10}}));
    EXPECT_EQ(log(), savedLine("line8"));
    EXPECT_TRUE(g_shipPositions.empty());
}

TEST_F(TrackWriterTest, aMissingOutputRootFailsAndKeepsThePositions)
{
    m_out = m_dir / "missing";
    addPosition(59.5, 10.25, 300, 1000, 1000);
    addPosition(59.6, 10.25, 300, 1000, 2000);
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(log(), "Failed to create trackfile " + toolPath() + "\n");
    EXPECT_FALSE(fileExists(m_out));
    EXPECT_EQ(g_shipPositions.size(), 2u);
}

TEST_F(TrackWriterTest, aFolderNamedLikeTheTrackFileFailsTheTrackAndStaysAsItWas)
{
    makeDirs(hostPath() + "/inner");
    addPosition(59.5, 10.25, 300, 1000, 1000);
    addPosition(59.6, 10.25, 300, 1000, 2000);
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(log(), "Failed to create trackfile " + toolPath() + "\n");
    EXPECT_EQ(testenv::folderEntries(m_out + "/tracks"), std::vector<std::string>{"line7.shipstrack"});
    EXPECT_EQ(testenv::folderEntries(hostPath()), std::vector<std::string>{"inner"});
    EXPECT_EQ(g_shipPositions.size(), 2u);
}

TEST_F(TrackWriterTest, aTrackThatADeviceRefusesIsLoggedAndKeepsItsPositionsAndTheLinkToTheDevice)
{
    struct Case
    {
        const char* name;
        int positions;
    };
    // A device is written directly. A short track fails only when the close flushes
    // it; a long one (16 kB, more than the stream buffer) already in the write.
    for (const Case& c : {Case{"failsOnClose", 2}, Case{"failsOnWrite", 1000}}) {
        SCOPED_TRACE(c.name);
        g_shipPositions.clear();
        // 1000 cm apart northward, alternately 2000 cm east: every position is kept.
        for (int i = 0; i < c.positions; ++i)
            addPosition(59.5 + i * 1000 / kCmPerDegLat, 10.25 + (i % 2) * 2000 / kCmPerDegLon, 250, 0, 1000 * i);
        makeDirs(m_out + "/tracks");
        if (symlink("/dev/full", hostPath().c_str()) != 0) {
            ADD_FAILURE() << "cannot link " << hostPath() << " to /dev/full";
            continue;
        }
        g_log.close();
        g_log.open(m_logPath, std::ios::out | std::ios::trunc);

        EXPECT_EQ(write(), -1);
        EXPECT_EQ(log(), "Failed to create trackfile " + toolPath() + "\n");
        EXPECT_TRUE(testenv::isLinkTo(hostPath(), "/dev/full"));
        EXPECT_EQ(testenv::folderEntries(m_out + "/tracks"), std::vector<std::string>{"line7.shipstrack"});
        EXPECT_EQ(g_shipPositions.size(), size_t(c.positions));
        std::remove(hostPath().c_str());
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(TrackWriterTest, aTrackFromAnEarlierRunIsReplaced)
{
    makeDirs(m_out + "/tracks");
    writeFile(hostPath(), std::string(1000, 'x'));
    addPosition(59.5, 10.25, 250, 1000, 1000);
    addPosition(59.5, 10.25, 250, 1000, 2000);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(words(track()), trackWords(10, 250, {{1190000000, 102500000, 59, 10}, {1190000000, 102500000, 59, 10}}));
    EXPECT_EQ(track().size(), 48u);
}

TEST_F(TrackWriterTest, anExceptionFailsTheTrackAndKeepsThePositions)
{
    // A log that throws once it is written to: the first write is the "Saved" line,
    // after the track has taken its place whole. The file stays (removing it would
    // leave neither the earlier track nor this one); the positions stay too.
    g_log.close();
    g_log.clear();
    g_log.exceptions(std::ios::badbit | std::ios::failbit);
    addPosition(59.5, 10.25, 250, 1000, 1000);
    addPosition(59.6, 10.25, 250, 1000, 2000);
    EXPECT_EQ(write(), -1);
    EXPECT_EQ(testenv::folderEntries(m_out + "/tracks"), std::vector<std::string>{"line7.shipstrack"});
    EXPECT_EQ(track().size(), 48u);
    EXPECT_EQ(g_shipPositions.size(), 2u);
}

TEST_F(TrackWriterTest, theTrackLiesInTheTracksFolderOfTheOutputRootAsTyped)
{
    const EmulatedDrives& drives = processDrives();
    struct Case
    {
        const char* outputRoot;
        const char* logged;
    };
    const Case cases[] = {
        {"E:\\out", "E:\\out\\tracks\\line7.shipstrack"},
        // A trailing backslash gives two in a row, in the log and in the opened path.
        {"E:\\out\\", "E:\\out\\\\tracks\\line7.shipstrack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputRoot);
        makeDirs(drives.drive("e", "out"));
        std::remove((drives.drive("e", "out/tracks/line7.shipstrack")).c_str());
        g_log.close();
        g_log.open(m_logPath, std::ios::out | std::ios::trunc);
        addPosition(59.5, 10.25, 250, 1000, 1000);
        addPosition(59.5, 10.25, 250, 1000, 2000);
        EXPECT_EQ(writeTrackFile(QString(kInput), c.outputRoot), 0);
        EXPECT_EQ(log(), std::string("Saved track file ") + c.logged + "\n");
        EXPECT_EQ(readFile(drives.drive("e", "out/tracks/line7.shipstrack")).size(), 48u);
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// The whole tool on a generated survey

namespace {

struct TruthPoint
{
    int64_t timeMs;
    double latitude;
    double longitude;
};

std::vector<TruthPoint> readTruth(const std::string& text)
{
    std::vector<TruthPoint> points;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        TruthPoint p{};
        if (std::sscanf(line.c_str(), "%" SCNd64 ",%lf,%lf", &p.timeMs, &p.latitude, &p.longitude) == 3)
            points.push_back(p);
    }
    return points;
}

// Centimetres per degree of latitude and of longitude on the WGS 84 ellipsoid.
std::pair<double, double> centimetresPerDegree(double latitude)
{
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double phi = latitude * M_PI / 180, s = std::sin(phi);
    const double w = 1 - e2 * s * s;
    const double meridian = a * (1 - e2) / (w * std::sqrt(w));
    const double normal = a / std::sqrt(w);
    return {meridian * M_PI / 180 * 100, normal * std::cos(phi) * M_PI / 180 * 100};
}

struct Planar
{
    double x, y;
};

// Distance of p from the line through a and b (from a itself when a and b coincide).
double distanceFromLine(Planar p, Planar a, Planar b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
}

} // namespace

TEST(TrackWriterRunTest, generatedSurveyGivesTracksOnTheShipPathWithProjectionsThatPROJConfirms)
{
    const std::optional<std::string> cs2cs = testenv::findProgram("cs2cs");
    ASSERT_TRUE(cs2cs) << "PROJ's cs2cs is needed (Debian package proj-bin)";

    TempDir work;
    const std::string survey = work / "survey";
    const std::string out = work / "out";
    const std::string truthPath = work / "truth.csv";
    makeDirs(out);
    // Two files of 15 minutes: lines of about 1.5 km with a turn between them.
    const testenv::ProcessResult generated =
        testenv::runProcess(testenv::vexalgenExecutable(), {"--duration", "900", "--files", "2", "--beams", "16",
                                                            "--seed", "7", "--truth", truthPath, survey});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::vector<TruthPoint> truth = readTruth(readFile(truthPath));
    ASSERT_GE(truth.size(), 1700u);

    EmulatedDrives drives;
    const testenv::ProcessResult run = testenv::runProcess(testenv::wendrelExecutable(), {survey, out}, drives.env());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string logText = readFile(drives.logPath());

    std::vector<Record> all;
    size_t matched = 0; // truth index just after the last record's match
    for (const char* base : {"line-001", "line-002"}) {
        SCOPED_TRACE(base);
        const std::string toolPath = out + "\\tracks\\" + base + ".shipstrack";
        EXPECT_NE(logText.find("Saved track file " + toolPath + "\n"), std::string::npos) << logText;
        trackfile::Track track;
        ASSERT_TRUE(trackfile::read(readFile(out + "/tracks/" + base + ".shipstrack"), &track));
        EXPECT_EQ(track.ones[0], 1);
        EXPECT_EQ(track.ones[1], 1);
        // About 2.5 m/s.
        EXPECT_GE(track.meanSpeed, 230);
        EXPECT_LE(track.meanSpeed, 270);
        ASSERT_GE(track.records.size(), 2u);
        // 900 positions; straight lines need few of them.
        EXPECT_LE(track.records.size(), 90u);

        const auto [cmLat, cmLon] = centimetresPerDegree(track.records[0][0] / 20000000.0);
        const auto planar = [&](double latitude, double longitude) {
            return Planar{latitude * cmLat, longitude * cmLon};
        };
        // Every record is one of the ship's positions (to the centimetre that the integer
        // units keep), in the order of the survey...
        std::vector<size_t> at;
        for (const Record& r : track.records) {
            const Planar p = planar(r[0] / 20000000.0, r[1] / 10000000.0);
            size_t j = matched;
            while (j < truth.size()) {
                const Planar t = planar(truth[j].latitude, truth[j].longitude);
                if (std::hypot(p.x - t.x, p.y - t.y) < 3)
                    break;
                ++j;
            }
            ASSERT_LT(j, truth.size()) << "record " << at.size() << " is not on the ship's path";
            at.push_back(j);
            matched = j + 1;
        }
        // ... and every position between two records lies within the 500 cm tolerance
        // of the line through them (a few cm more for the inactive positions, which the
        // track never saw).
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            const Planar a = planar(truth[at[k]].latitude, truth[at[k]].longitude);
            const Planar b = planar(truth[at[k + 1]].latitude, truth[at[k + 1]].longitude);
            for (size_t j = at[k] + 1; j < at[k + 1]; ++j) {
                const double d = distanceFromLine(planar(truth[j].latitude, truth[j].longitude), a, b);
                ASSERT_LE(d, 510.0) << "position " << j << " between records " << k << " and " << k + 1;
            }
        }
        all.insert(all.end(), track.records.begin(), track.records.end());
    }

    // The projected fields are the floors of what PROJ's own tool gives for the stored
    // (truncated) latitude and longitude.
    std::string input;
    char line[128];
    for (const Record& r : all) {
        std::snprintf(line, sizeof line, "%.17g %.17g\n", r[0] / 20000000.0, r[1] / 10000000.0);
        input += line;
    }
    testenv::writeFile(work / "points.txt", input);
    const testenv::ProcessResult projected = testenv::runProcess(
        *cs2cs, {"-f", "%.17g", "EPSG:4326", "+to", "+proj=merc", "+units=cm", "+ellps=WGS84", work / "points.txt"});
    ASSERT_EQ(projected.exitCode, 0) << projected.err;
    std::istringstream rows(projected.out);
    size_t k = 0;
    for (std::string row; std::getline(rows, row); ++k) {
        ASSERT_LT(k, all.size());
        double easting = 0, northing = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf %lf", &easting, &northing), 2) << row;
        EXPECT_NEAR(all[k][2], northing, 1.0) << "record " << k;
        EXPECT_NEAR(all[k][3], easting, 1.0) << "record " << k;
    }
    EXPECT_EQ(k, all.size());
}

namespace {

// Forty positions a second apart at 2.5 m/s: north for twenty seconds, then east.
std::vector<vexal::SpoFields> shipPath()
{
    std::vector<vexal::SpoFields> path;
    for (uint32_t k = 0; k < 40; ++k) {
        vexal::SpoFields p;
        p.seconds = 5000 + k;
        p.latitude = 59.5 + 2.25e-5 * std::min<uint32_t>(k, 20);
        p.longitude = 10.25 + 4.5e-5 * (k > 20 ? k - 20 : 0);
        p.speed = 2.5f;
        p.course = k < 20 ? 0.0f : 90.0f;
        path.push_back(p);
    }
    return path;
}

} // namespace

// Positions that are not finite, one the first of the file and one its last, leave the
// track exactly as if they were not in the file: header means, scale factors and records.
TEST(TrackWriterRunTest, positionsThatAreNotFiniteLeaveTheTrackAsWithoutThem)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::vector<vexal::SpoFields> path = shipPath();
    std::string clean;
    for (const vexal::SpoFields& p : path)
        clean += vexal::buildSpo(p);

    // The damaged file holds the same positions and four more, each with a speed and a
    // course that would move the means.
    const auto damagedAt = [](const vexal::SpoFields& near, double latitude, double longitude) {
        vexal::SpoFields p = near;
        p.latitude = latitude;
        p.longitude = longitude;
        p.speed = 50.0f;
        p.course = 200.0f;
        return vexal::buildSpo(p);
    };
    std::string damaged = damagedAt(path[0], kNaN, 10.25);
    for (size_t k = 0; k < path.size(); ++k) {
        damaged += vexal::buildSpo(path[k]);
        if (k == 10)
            damaged += damagedAt(path[k], 59.5, kNaN);
        if (k == 30)
            damaged += damagedAt(path[k], kInf, 10.25);
    }
    damaged += damagedAt(path.back(), 59.5, -kInf);

    TempDir work;
    std::string tracks[2];
    const std::string* inputs[2] = {&clean, &damaged};
    for (int run = 0; run < 2; ++run) {
        const std::string folder = work / (run == 0 ? "clean" : "damaged");
        makeDirs(folder + "/out");
        writeFile(folder + "/line.vexal", *inputs[run]);
        EmulatedDrives drives;
        const testenv::ProcessResult result =
            testenv::runProcess(testenv::wendrelExecutable(), {folder + "/line.vexal", folder + "/out"}, drives.env());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        tracks[run] = readFile(folder + "/out/tracks/line.shipstrack");
    }

    trackfile::Track track;
    ASSERT_TRUE(trackfile::read(tracks[0], &track));
    EXPECT_EQ(track.meanSpeed, 250);
    // The start, the corner and the end.
    EXPECT_EQ(track.records.size(), 3u);
    EXPECT_EQ(tracks[1], tracks[0]);
}
