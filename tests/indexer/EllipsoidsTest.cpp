// The ellipsoid table and the length of the track's integer units on an ellipsoid.

#include "Ellipsoids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Collects one call's return value and both outputs, so that each test can check all three
// together.
struct Factors
{
    int32_t result;
    double perLatitudeUnit;
    double perLongitudeUnit;
};

// Both outputs start at this value, so a test can tell whether the function wrote them or left
// them alone.
constexpr double kUntouched = -123.5;

// Longitude defaults to 0. The result is preset to 99, so a returned 0 or -1 is really the
// function's return value.
Factors factors(int32_t ellipsoid, int32_t latitude, int32_t longitude = 0)
{
    Factors f{99, kUntouched, kUntouched};
    f.result = getEllipsoidScaleFactors(ellipsoid, latitude, longitude, &f.perLatitudeUnit, &f.perLongitudeUnit);
    return f;
}

// Latitude has 2e7 units per degree. The longitude quotient divides by 1e7, so longitude has half
// as many units per degree.
constexpr int32_t kUnitsPerDegree = 20000000; // latitude units

} // namespace

// A factor times its units per degree gives centimetres per degree. At the equator, 0.55287 × 2e7
// = 11057427.6 cm, about 110.6 km per degree of latitude, and 1.11319 × 1e7 = 11131949.1 cm per
// degree of longitude.
TEST(EllipsoidsTest, wgs84FactorsAtTheEquatorAndAt45Degrees)
{
    const Factors equator = factors(WGS_84, 0);
    EXPECT_EQ(equator.result, 0);
    EXPECT_NEAR(equator.perLatitudeUnit, 0.5528713791, 1e-10);
    EXPECT_NEAR(equator.perLongitudeUnit, 1.113194908, 1e-9);
    EXPECT_NEAR(equator.perLatitudeUnit * 2e7, 11057427.6, 0.05);
    EXPECT_NEAR(equator.perLongitudeUnit * 1e7, 11131949.1, 0.05);

    // 45 degrees × 2e7 = 900000000 latitude units.
    const Factors mid = factors(WGS_84, 45 * kUnitsPerDegree);
    EXPECT_EQ(mid.result, 0);
    EXPECT_NEAR(mid.perLatitudeUnit, 0.5556588871, 1e-10);
    EXPECT_NEAR(mid.perLongitudeUnit, 0.7884683509, 1e-10);
}

// The stored track depends on every bit, so the factors keep one operation order:
// f = 1/F, e2 = (f+f) - f*f, phi = (lat*5e-8)*(pi/180), w = 1 - (s*e2)*s, and the two
// quotients bracketed as ((1-e2)*a) / (((sqrt((w*w)*w)*(180/pi))*2e7)*0.01) and
// (cos(phi)*a) / (((sqrt(w)*(180/pi))*1e7)*0.01). The expected bits were computed once
// by these steps in IEEE double arithmetic (Python floats on Debian 12's libm); another
// bracketing gives other bits at several of these latitudes. The reference values are
// the radii of curvature on WGS 84, M = a(1-e2)/(1-e2 sin2)^1.5 and a cos/(1-e2 sin2)^0.5
// per unit, evaluated in 40-digit arithmetic (mpmath): the bits lie within 1e-15 of them.
TEST(EllipsoidsTest, factorsKeepTheirOperationOrderToTheLastBit)
{
    // Each case pairs the exact double the current bracketing must give with a high-precision
    // reference that it may differ from only in its last bits.
    struct Case
    {
        int32_t latitude;
        double perLatitudeUnitBits;
        double perLongitudeUnitBits;
        double perLatitudeUnitReference;
        double perLongitudeUnitReference;
    };
    // Latitude 1 unit gives the same bits as 0. The pair 1199999999 and 1200000000 straddles 60
    // degrees. 1800000000 is the pole, where cos in double is not exactly zero, so the longitude
    // factor is tiny but positive. 2147483647, the largest int32, lies about 107 degrees north,
    // past the pole, where the longitude factor is negative.
    const Case cases[] = {
        {0, 0x1.1b11f51853893p-1, 0x1.1cfa576ba513ap+0, 0.5528713791079718074, 1.1131949079327357265},
        {1, 0x1.1b11f51853893p-1, 0x1.1cfa576ba513ap+0, 0.55287137910797180741, 1.1131949079327357261},
        {1199999999, 0x1.1d37281e0029ep-1, 0x1.1db22d9ca3d35p-1, 0.55706143728464837564, 0.55800001656635935425},
        {1200000000, 0x1.1d37281e0981cp-1, 0x1.1db22d956840ap-1, 0.55706143728889719933, 0.55800001572436128714},
        {900000000, 0x1.1c7f52576700fp-1, 0x1.93b21faa6f508p-1, 0.55565888707087817393, 0.78846835093978107594},
        {-733333333, 0x1.1c16387479899p-1, 0x1.c9b8af43470eap-1, 0.55485702916918744911, 0.8939871568323073724},
        {1800000000, 0x1.1defc435aa5afp-1, 0x1.3b6802b6fbe15p-54, 0.55846989779563751226, 0.0},
        {2147483647, 0x1.1dadd4f4f6f78p-1, -0x1.556eb285438bcp-2, 0.55796685686389857928, -0.33343008936288842181},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        const Factors got = factors(WGS_84, c.latitude);
        // An exact comparison: reordering any operation in the factor code makes one of these
        // fail, even when the result stays close.
        EXPECT_EQ(got.perLatitudeUnit, c.perLatitudeUnitBits);
        EXPECT_EQ(got.perLongitudeUnit, c.perLongitudeUnitBits);
        // Guards the expected bits themselves: they must lie within 1e-15 of the true radii.
        EXPECT_NEAR(got.perLatitudeUnit, c.perLatitudeUnitReference, 1e-15);
        EXPECT_NEAR(got.perLongitudeUnit, c.perLongitudeUnitReference, 1e-15);
    }
}

// The factors depend on the latitude only through sin times sin and cos, both even in the
// latitude, so the north and south results must agree bit for bit.
TEST(EllipsoidsTest, latitudeAndItsNegativeGiveTheSameFactorsAndLongitudeHasNoInfluence)
{
    for (const int32_t latitude : {1, 123456789, 900000000, 1200000000, 1799999999, 2147483647}) {
        SCOPED_TRACE(latitude);
        const Factors north = factors(WGS_84, latitude);
        const Factors south = factors(WGS_84, -latitude);
        EXPECT_EQ(north.perLatitudeUnit, south.perLatitudeUnit);
        EXPECT_EQ(north.perLongitudeUnit, south.perLongitudeUnit);
        // The extremes of int32, -1 and 180 degrees are used to show that the longitude argument
        // never enters the result.
        for (const int32_t longitude : {std::numeric_limits<int32_t>::min(), -1, 1800000000,
                                        std::numeric_limits<int32_t>::max()}) {
            const Factors other = factors(WGS_84, latitude, longitude);
            EXPECT_EQ(other.perLatitudeUnit, north.perLatitudeUnit);
            EXPECT_EQ(other.perLongitudeUnit, north.perLongitudeUnit);
        }
    }
}

// At ±90 degrees (1800000000 units) the parallel has no length. Past 95 degrees (1900000000 units)
// cos turns negative, and nothing clamps the longitude factor.
TEST(EllipsoidsTest, parallelShrinksToNothingAtThePolesAndTurnsNegativeBeyondThem)
{
    for (const int32_t pole : {1800000000, -1800000000}) {
        const Factors f = factors(WGS_84, pole);
        EXPECT_EQ(f.result, 0);
        EXPECT_NEAR(f.perLongitudeUnit, 0, 1e-15);
        // The meridian's radius of curvature at the pole is a / (1 - flattening).
        const double atPole = 6378137 / (1 - 1 / 298.257223563) * M_PI / 180 * 100 / 2e7;
        EXPECT_NEAR(f.perLatitudeUnit, atPole, 1e-12);
    }
    EXPECT_LT(factors(WGS_84, 1900000000).perLongitudeUnit, 0);
    EXPECT_LT(factors(WGS_84, -1900000000).perLongitudeUnit, 0);
}

// Valid ids are 0 to 20, so 21 is the first one out of range. The int32 extremes check that no
// sign or overflow slips past the range test.
TEST(EllipsoidsTest, unknownEllipsoidReturnsMinusOneAndLeavesBothOutputs)
{
    for (const int32_t id : {21, -1, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(id);
        const Factors f = factors(id, 0);
        EXPECT_EQ(f.result, -1);
        EXPECT_EQ(f.perLatitudeUnit, kUntouched);
        EXPECT_EQ(f.perLongitudeUnit, kUntouched);
    }
}

// The rows are listed in id order. The check that each enum value equals its row index shows that
// the tables are indexed directly by id.
TEST(EllipsoidsTest, tableHoldsTheTwentyOneEllipsoidsWithBothNames)
{
    struct Row
    {
        EllipsoidId id;
        const char* name;
        const char* projId;
        double semiMajorAxis;
        double inverseFlattening;
    };
    const Row rows[] = {
        {WGS_72, "WGS_72", "WGS72", 6378135, 298.26},
        {CLARKE_1866, "CLARKE_1866", "clrk66", 6378206.4, 294.978698},
        {INT_1924, "INT_1924", "intl", 6378388, 297},
        {BESSEL, "BESSEL", "bessel", 6377397.155, 299.1528128},
        {AUSTR_1969, "AUSTR_1969", "aust_SA", 6378160, 298.25},
        {AIRY, "AIRY", "airy", 6377563.396, 299.3249646},
        {HELMERT_1907, "HELMERT_1907", "helmert", 6378200, 298.3},
        {FISHER_1960, "FISHER_1960", "fschr60m", 6378155, 298.3},
        {CLARKE_1880, "CLARKE_1880", "clrk80", 6378249.145, 293.465},
        {EVEREST, "EVEREST", "evrst30", 6377276.345, 300.8017},
        {WGS_84, "WGS_84", "WGS84", 6378137, 298.257223563},
        {WGS_60, "WGS_60", "WGS60", 6378165, 298.3},
        {WGS_66, "WGS_66", "WGS66", 6378145, 298.25},
        {MOD_AIRY, "MOD_AIRY", "mod_airy", 6377340.189, 299.3249646},
        {MOD_EVEREST, "MOD_EVEREST", "evrst48", 6377304.063, 300.8017},
        {MOD_BESSEL, "MOD_BESSEL", "MOD_BESSEL", 6377492.018, 299.15281},
        {GRS_1967, "GRS_1967", "GRS67", 6378160, 298.247167427},
        {GRS_1980, "GRS_1980", "GRS80", 6378137, 298.257222101},
        {HOUGH, "HOUGH", "hough", 6378270, 297},
        {KRASSOVSKY, "KRASSOVSKY", "krass", 6378245, 298.3},
        {ED_50, "ED_50", "ED50", 6378388, 297},
    };
    // The count is asserted first, so the loop below cannot index past rows or the tables.
    ASSERT_EQ(kEllipsoidCount, 21);
    ASSERT_EQ(std::size(rows), size_t(kEllipsoidCount));
    for (int32_t i = 0; i < kEllipsoidCount; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(int32_t(row.id), i);
        EXPECT_EQ(g_ellipsoids[i].semiMajorAxis, row.semiMajorAxis);
        EXPECT_EQ(g_ellipsoids[i].inverseFlattening, row.inverseFlattening);
        EXPECT_EQ(std::string(g_ellipsoidNames[i]), row.name);
        EXPECT_EQ(std::string(g_ellipsoidProjIds[i]), row.projId);
    }
}

// Every row feeds the factors: against the textbook radii of curvature, written here
// in another arrangement, M = a(1-e2)/(1-e2 sin2)^1.5 and N cos = a cos/(1-e2 sin2)^0.5.
TEST(EllipsoidsTest, everyEllipsoidGivesItsOwnRadiiOfCurvature)
{
    // The tolerance of 1e-12 allows for the different arrangement used here. Exact bits are pinned
    // only for WGS 84, in the test above.
    for (int32_t id = 0; id < kEllipsoidCount; ++id) {
        SCOPED_TRACE(g_ellipsoidNames[id]);
        const double a = g_ellipsoids[id].semiMajorAxis;
        const double flattening = 1 / g_ellipsoids[id].inverseFlattening;
        const double e2 = flattening * (2 - flattening);
        for (const double degrees : {0.0, 30.0, 59.5, 89.0}) {
            const double phi = degrees * M_PI / 180;
            const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
            const double perDegreeM = M_PI / 180 * 100; // metres per radian -> cm per degree
            // The largest latitude here, 89 degrees, is 1780000000 units, which still fits in
            // int32.
            const Factors f = factors(id, int32_t(degrees * kUnitsPerDegree));
            EXPECT_EQ(f.result, 0);
            EXPECT_NEAR(f.perLatitudeUnit, a * (1 - e2) / std::pow(w, 1.5) * perDegreeM / 2e7, 1e-12);
            EXPECT_NEAR(f.perLongitudeUnit, a * std::cos(phi) / std::sqrt(w) * perDegreeM / 1e7, 1e-12);
        }
    }
}
