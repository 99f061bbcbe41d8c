// The process-wide projection: one instance, the transformation built from the current
// definitions, and the projected values checked against PROJ's own command-line tool.

#include "CProjection.h"
#include "ProjectionTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using projtest::FreshProjectionTest;
using projtest::LatLon;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CProjectionTest : public FreshProjectionTest
{
};

struct Projected
{
    int32_t result;
    double northing;
    double easting;
};

Projected project(CProjection* projection, double latitude, double longitude)
{
    // Sentinels, so that an output the call does not write shows.
    Projected p{99, 12345.0, 54321.0};
    p.result = projection->transform(latitude, longitude, &p.northing, &p.easting);
    return p;
}

} // namespace

TEST_F(CProjectionTest, secondCallReturnsTheSameInstanceWithoutSettingUpAgain)
{
    CProjection* first = CProjection::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CProjection::s_instance, first);
    EXPECT_NE(first->m_context, nullptr);
    EXPECT_TRUE(first->m_valid);
    EXPECT_EQ(first->m_projFilePath, "C:\\ProgramData\\Pluvenor\\zelnar\\zelnar_projv6.txt");
    ASSERT_TRUE(testenv::fileExists(defaultFile()));

    // A second set-up would write the default file again and rebuild from it.
    std::filesystem::remove(defaultFile());
    first->m_sourceCrs = "kept";
    CProjection* second = CProjection::getInstance();
    EXPECT_EQ(second, first);
    EXPECT_FALSE(testenv::fileExists(defaultFile()));
    EXPECT_EQ(second->m_sourceCrs, "kept");
    EXPECT_TRUE(second->m_valid);
}

TEST_F(CProjectionTest, builtInDefinitionsMapTheOriginToZeroAndOneDegreeOfTheEquatorToItsLengthInCentimetres)
{
    CProjection* projection = CProjection::getInstance();
    ASSERT_EQ(projection->m_sourceCrs, projtest::builtInSource());
    ASSERT_EQ(projection->m_targetCrs, projtest::builtInTarget());
    ASSERT_TRUE(projection->m_valid);

    const Projected origin = project(projection, 0, 0);
    EXPECT_EQ(origin.result, 0);
    EXPECT_EQ(origin.northing, 0);
    EXPECT_EQ(origin.easting, 0);

    const Projected oneDegree = project(projection, 0, 1);
    EXPECT_EQ(oneDegree.result, 0);
    EXPECT_EQ(oneDegree.northing, 0);
    EXPECT_NEAR(oneDegree.easting, 6378137.0 * M_PI / 180.0 * 100.0, 1e-6);

    // Latitude and longitude are not swapped on the way in or out.
    const Projected north = project(projection, 1, 0);
    EXPECT_EQ(north.easting, 0);
    EXPECT_GT(north.northing, 11000000.0);
}

// The same definitions handed to cs2cs, which reads EPSG:4326 latitude first and
// writes each target in its own axis order; the instance must always give northing
// and easting. EPSG:3035 writes northing first, so a missed axis normalisation or a
// swapped output shows there.
struct Cs2csCase
{
    const char* name;
    const char* target;
    bool northingFirst; // cs2cs's first column is the northing
};

void PrintTo(const Cs2csCase& c, std::ostream* os)
{
    *os << c.name;
}

class CProjectionCs2csTest : public FreshProjectionTest, public ::testing::WithParamInterface<Cs2csCase>
{
};

TEST_P(CProjectionCs2csTest, projectedPointsEqualThoseOfProjsCommandLineTool)
{
    const std::optional<std::string> cs2cs = projtest::findCs2cs();
    if (!cs2cs)
        FAIL() << "cs2cs (Debian package proj-bin) is not installed";
    const Cs2csCase& c = GetParam();

    const std::vector<LatLon> points = {
        {60.0, 10.0},     {(double)59.3f, 10.75}, {-33.5, 151.25}, {52.0, 10.0},
        {0.0, -179.5},    {45.125, -70.5},        {10.0, 200.0},
    };
    const auto expected = projtest::cs2csColumns(*cs2cs, "EPSG:4326", c.target, points);
    ASSERT_EQ(expected.size(), points.size());

    CProjection* projection = CProjection::getInstance();
    projection->m_sourceCrs = "EPSG:4326";
    projection->m_targetCrs = c.target;
    ASSERT_EQ(projection->createTransformation(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const Projected p = project(projection, points[i].latitude, points[i].longitude);
        const double northing = c.northingFirst ? expected[i].first : expected[i].second;
        const double easting = c.northingFirst ? expected[i].second : expected[i].first;
        EXPECT_EQ(p.result, 0) << i;
        EXPECT_DOUBLE_EQ(p.northing, northing) << "point " << i;
        EXPECT_DOUBLE_EQ(p.easting, easting) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CProjectionCs2csTest,
                         ::testing::Values(Cs2csCase{"builtInMercatorInCentimetres",
                                                     "+proj=merc +units=cm +ellps=WGS84", false},
                                           Cs2csCase{"utmZone32", "EPSG:32632", false},
                                           Cs2csCase{"lambertEqualAreaEurope", "EPSG:3035", true}),
                         [](const ::testing::TestParamInfo<Cs2csCase>& info) { return info.param.name; });

TEST_F(CProjectionTest, definitionsThatCannotBeBuiltLeaveNoTransformationAndPassPointsThrough)
{
    struct Definitions
    {
        const char* source;
        const char* target;
    };
    const Definitions cases[] = {
        {"", ""},
        {"EPSG:4326", ""},
        {"", "+proj=merc +units=cm +ellps=WGS84"},
        {"garbage", "+proj=merc +units=cm +ellps=WGS84"},
        {"EPSG:4326", "EPSG:999999"},
    };
    CProjection* projection = CProjection::getInstance();
    for (const Definitions& d : cases) {
        SCOPED_TRACE(std::string("source '") + d.source + "', target '" + d.target + "'");
        projection->m_sourceCrs = d.source;
        projection->m_targetCrs = d.target;
        EXPECT_EQ(projection->createTransformation(), -1);
        EXPECT_FALSE(projection->m_valid);
        EXPECT_EQ(projection->m_transformation, nullptr);

        const Projected p = project(projection, 12.5, -3.25);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.northing, 12.5);
        EXPECT_EQ(p.easting, -3.25);
    }
}

TEST_F(CProjectionTest, failedRebuildDropsTheTransformationThatWasThereAndALaterOneWorksAgain)
{
    CProjection* projection = CProjection::getInstance();
    ASSERT_TRUE(projection->m_valid);
    ASSERT_NE(projection->m_transformation, nullptr);
    const Projected before = project(projection, 60, 10);

    projection->m_targetCrs = "+proj=nosuchprojection";
    EXPECT_EQ(projection->createTransformation(), -1);
    EXPECT_FALSE(projection->m_valid);
    EXPECT_EQ(projection->m_transformation, nullptr);
    const Projected passed = project(projection, 60, 10);
    EXPECT_EQ(passed.northing, 60);
    EXPECT_EQ(passed.easting, 10);

    projection->m_targetCrs = projtest::builtInTarget();
    EXPECT_EQ(projection->createTransformation(), 0);
    EXPECT_TRUE(projection->m_valid);
    const Projected after = project(projection, 60, 10);
    EXPECT_EQ(after.northing, before.northing);
    EXPECT_EQ(after.easting, before.easting);
}

TEST_F(CProjectionTest, rebuildFromOtherDefinitionsReplacesTheTransformation)
{
    CProjection* projection = CProjection::getInstance();
    const Projected centimetres = project(projection, 60, 10);
    projection->m_targetCrs = "+proj=merc +units=m +ellps=WGS84";
    ASSERT_EQ(projection->createTransformation(), 0);
    const Projected metres = project(projection, 60, 10);
    EXPECT_NEAR(metres.northing * 100, centimetres.northing, 1e-3);
    EXPECT_NEAR(metres.easting * 100, centimetres.easting, 1e-3);
}

TEST_F(CProjectionTest, pointOutsideTheProjectionGivesBothOutputsInfiniteAndMinusOne)
{
    CProjection* projection = CProjection::getInstance();
    for (const LatLon point : {LatLon{91, 0}, LatLon{-91, 10}, LatLon{0, 1000}}) {
        SCOPED_TRACE(std::to_string(point.latitude) + " " + std::to_string(point.longitude));
        const Projected p = project(projection, point.latitude, point.longitude);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.northing, kInf);
        EXPECT_EQ(p.easting, kInf);
    }
    // PROJ gives NaN for NaN: not its error value, so the result is 0.
    const Projected nan = project(projection, kNaN, kNaN);
    EXPECT_EQ(nan.result, 0);
    EXPECT_TRUE(std::isnan(nan.northing));
    EXPECT_TRUE(std::isnan(nan.easting));
    // A good point after a bad one is not held back by PROJ's error state.
    const Projected good = project(projection, 0, 1);
    EXPECT_EQ(good.result, 0);
    EXPECT_GT(good.easting, 11000000.0);
}

TEST_F(CProjectionTest, resultIsMinusOneOnlyWhenBothOutputsArePositiveInfinity)
{
    // Without a transformation the inputs come back as they are, so every
    // combination of outputs can be set up directly.
    CProjection* projection = CProjection::getInstance();
    projection->m_sourceCrs.clear();
    ASSERT_EQ(projection->createTransformation(), -1);

    struct Case
    {
        double latitude;
        double longitude;
        int32_t result;
    };
    const Case cases[] = {
        {kInf, kInf, -1}, {kInf, 1.0, 0},   {1.0, kInf, 0},   {-kInf, -kInf, 0},
        {kInf, -kInf, 0}, {kInf, kNaN, 0},  {kNaN, kNaN, 0},  {1e308, 1e308, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.longitude));
        const Projected p = project(projection, c.latitude, c.longitude);
        EXPECT_EQ(p.result, c.result);
        if (std::isnan(c.latitude))
            EXPECT_TRUE(std::isnan(p.northing));
        else
            EXPECT_EQ(p.northing, c.latitude);
        if (std::isnan(c.longitude))
            EXPECT_TRUE(std::isnan(p.easting));
        else
            EXPECT_EQ(p.easting, c.longitude);
    }
}

TEST_F(CProjectionTest, resourceFolderIsTheFixedFolderOnDriveCWhateverProgramDataSays)
{
    // PROJ's data moves to the ProgramData folder named by the environment; the
    // default file is found there, but the database is looked for on drive C only.
    namespace fs = std::filesystem;
    const std::string dataFolder = drives().drive("d", "Data/Pluvenor/zelnar");
    testenv::makeDirs(drives().drive("d", "Data/Pluvenor"));
    fs::rename(drives().userDataFolder(), dataFolder);
    setenv("ProgramData", "D:\\Data", 1);

    CProjection* projection = CProjection::getInstance();
    EXPECT_EQ(projection->m_projFilePath, "D:\\Data\\Pluvenor\\zelnar\\zelnar_projv6.txt");
    EXPECT_EQ(testenv::readFile(dataFolder + "/zelnar_projv6.txt"), projtest::defaultFileBytes());
    EXPECT_EQ(projection->m_sourceCrs, projtest::builtInSource());
    EXPECT_FALSE(projection->m_valid);

    // A PROJ string needs no database, so the context itself works.
    projection->m_sourceCrs = "+proj=longlat +ellps=WGS84";
    EXPECT_EQ(projection->createTransformation(), 0);
}
