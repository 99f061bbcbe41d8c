// The track's geometry: polyline storage, the guarded planar distance and the
// Douglas-Peucker reduction, checked on small hand-made shapes, against a plain
// recursive reduction written here, and on a track whose splits nest deeply.

#include "Polyline.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

PolylinePtr makePolyline(const Points& points)
{
    PolylinePtr polyline(createPolyline(static_cast<int32_t>(points.size())));
    if (!polyline)
        return polyline;
    for (size_t i = 0; i < points.size(); ++i) {
        polyline->points[2 * i] = points[i].first;
        polyline->points[2 * i + 1] = points[i].second;
    }
    return polyline;
}

Points pointsOf(const tagPolyline* polyline)
{
    Points points;
    for (int32_t i = 0; i < polyline->count; ++i)
        points.emplace_back(polyline->points[2 * i], polyline->points[2 * i + 1]);
    return points;
}

// Index of the first point where two point lists differ (or the shorter length), for
// a readable failure on long tracks.
std::string firstDifference(const Points& actual, const Points& expected)
{
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    if (i == actual.size() && i == expected.size())
        return "equal";
    return "sizes " + std::to_string(actual.size()) + " / " + std::to_string(expected.size()) +
           ", first difference at point " + std::to_string(i);
}

// ---------------------------------------------------------------------------------
// A plain recursive Douglas-Peucker reduction with the track's chord classes and
// distance guards, written out as directly as possible.

double referenceDistance(double xs, double ys, double xe, double ye, double xi, double yi)
{
    const bool steepByExtent = std::fabs(xe - xs) < 1e-5;
    const double m = steepByExtent ? 0 : (ye - ys) / (xe - xs);
    if (steepByExtent || std::fabs(m) >= 1e5)
        return std::fabs(xi - xs);
    if (std::fabs(m) < 1e-5)
        return std::fabs(yi - ys);
    const double c = ys - m * xs;
    const double q = -1 / m;
    const double xf = ((yi - q * xi) - c) / (m - q);
    const double dx = xi - xf;
    const double dy = yi - (m * xf + c);
    if (std::fabs(dy) < 1e-4)
        return std::fabs(dx);
    if (std::fabs(dx) < 1e-4)
        return std::fabs(dy);
    const double r = std::fabs(dx / dy);
    if (r > 1e8)
        return std::fabs(dx);
    if (r < 1e-9)
        return std::fabs(dy);
    return std::fabs(dy) * std::sqrt(r * r + 1);
}

void referenceMark(const Points& p, int first, int last, double tolerance, std::vector<int32_t>& keep)
{
    if (last - first < 2)
        return;
    double best = 0;
    int bestIndex = -1;
    for (int i = first + 1; i < last; ++i) {
        const double d = referenceDistance(p[first].first, p[first].second, p[last].first, p[last].second,
                                           p[i].first, p[i].second);
        if (d > best) {
            best = d;
            bestIndex = i;
        }
    }
    if (bestIndex < 0 || !(best > tolerance))
        return;
    keep[bestIndex] = 1;
    referenceMark(p, first, bestIndex, tolerance, keep);
    referenceMark(p, bestIndex, last, tolerance, keep);
}

Points referenceSimplify(const Points& p, double tolerance)
{
    std::vector<int32_t> keep(p.size(), 0);
    keep.front() = 1;
    keep.back() = 1;
    referenceMark(p, 0, static_cast<int>(p.size()) - 1, tolerance, keep);
    Points kept;
    for (size_t i = 0; i < p.size(); ++i) {
        if (keep[i] != 0)
            kept.push_back(p[i]);
    }
    return kept;
}

// A ship-like track: 1 Hz fixes about 250 cm apart with a slowly wandering heading and
// GPS noise; every third block of 400 fixes is snapped to a 100 cm grid, which gives
// chords exactly parallel to either axis, collinear runs and equal distances.
Points randomTrack(size_t count, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, 80.0);
    std::normal_distribution<double> turn(0.0, 0.05);
    std::uniform_real_distribution<double> speed(150.0, 350.0);
    Points points;
    double x = 654321.0, y = -123456.0, heading = 0.3;
    for (size_t i = 0; i < count; ++i) {
        heading += turn(random);
        x += speed(random) * std::cos(heading);
        y += speed(random) * std::sin(heading);
        double px = x + noise(random);
        double py = y + noise(random);
        if ((i / 400) % 3 == 2) {
            px = std::round(px / 100) * 100;
            py = std::round(py / 100) * 100;
        }
        points.emplace_back(px, py);
    }
    return points;
}

// ---------------------------------------------------------------------------------

TEST(PolylineTest, createPolylineGivesZeroedPointsOrNullForCountsBelowOne)
{
    struct Case
    {
        int32_t count;
        bool made;
    };
    const Case cases[] = {{0, false}, {-3, false}, {1, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        PolylinePtr polyline(createPolyline(c.count));
        EXPECT_EQ(polyline != nullptr, c.made);
        if (!polyline)
            continue;
        EXPECT_EQ(polyline->count, c.count);
        EXPECT_NE(polyline->points, nullptr);
        if (polyline->points == nullptr)
            continue;
        for (int32_t k = 0; k < 2 * c.count; ++k)
            EXPECT_EQ(polyline->points[k], 0.0) << "coordinate " << k;
    }
}

TEST(PolylineTest, createPolylineRefusesACountWhoseCoordinatesExceedTheSigned32BitRange)
{
    // 2^30 points would need 2^31 coordinates.
    EXPECT_EQ(createPolyline(1 << 30), nullptr);
    EXPECT_EQ(createPolyline(2147483647), nullptr);
}

TEST(PolylineTest, planarDistanceGuardsExtremeRatiosOfItsComponents)
{
    struct Case
    {
        double dx, dy, expected;
    };
    const Case cases[] = {
        {3, 4, 5},
        {-3, -4, 5},
        {-3, 4, 5},
        {7, 0, 7},
        {-7, 0, 7},
        {0, 0, 0},
        {0, -5, 5},
        // Ratio below 1e-4: |dy| alone, though the true length is a little longer.
        {1e-5, 1, 1},
        {0.99e-4, 1, 1},
        // Ratio above 1e4: |dx| alone.
        {2e4, 1, 2e4},
        {-1.0001e4, 1, 1.0001e4},
        // A ratio of exactly 1e-4 or 1e4 takes the square root.
        {1e-4, 1, std::sqrt(1e-8 + 1)},
        {1e4, -1, std::sqrt(1e8 + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        EXPECT_EQ(planarDistance(c.dx, c.dy), c.expected);
    }
    // The two threshold cases really differ from the component alone.
    EXPECT_NE(planarDistance(1e-4, 1), 1.0);
    EXPECT_NE(planarDistance(1e4, -1), 1e4);
}

TEST(PolylineTest, simplifyPolylineRefusesNegativeToleranceNullAndSinglePoints)
{
    PolylinePtr three = makePolyline({{0, 0}, {50, 7}, {100, 0}});
    PolylinePtr one = makePolyline({{4, 5}});
    EXPECT_EQ(simplifyPolyline(three.get(), -0.5), nullptr);
    EXPECT_EQ(simplifyPolyline(nullptr, 1), nullptr);
    EXPECT_EQ(simplifyPolyline(one.get(), 0), nullptr);
    // The refused input is untouched.
    EXPECT_EQ(pointsOf(three.get()), (Points{{0, 0}, {50, 7}, {100, 0}}));
}

TEST(PolylineTest, simplifyPolylineCopiesBothPointsOfATwoPointPolylineWhateverTheTolerance)
{
    const Points shapes[] = {{{1.5, -2.5}, {1e9, 3}}, {{7, 7}, {7, 7}}};
    for (const Points& shape : shapes) {
        for (double tolerance : {0.0, 500.0, 1e300}) {
            SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
            PolylinePtr input = makePolyline(shape);
            PolylinePtr result(simplifyPolyline(input.get(), tolerance));
            EXPECT_NE(result, nullptr);
            if (!result)
                continue;
            EXPECT_NE(result.get(), input.get());
            EXPECT_NE(result->points, input->points);
            EXPECT_EQ(pointsOf(result.get()), shape);
        }
    }
}

struct ShapeCase
{
    const char* name;
    Points points;
    double tolerance;
    Points retained;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class SimplifyShapeTest : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(SimplifyShapeTest, retainsThePointsThatStandOffTheirChordByMoreThanTheTolerance)
{
    const ShapeCase& c = GetParam();
    PolylinePtr input = makePolyline(c.points);
    PolylinePtr result(simplifyPolyline(input.get(), c.tolerance));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(pointsOf(result.get()), c.retained);
    EXPECT_EQ(pointsOf(input.get()), c.points) << "the input must not change";
}

INSTANTIATE_TEST_SUITE_P(
    PolylineTest, SimplifyShapeTest,
    testing::Values(
        // A chord parallel to the x axis; the middle point is 7 off it.
        ShapeCase{"flatChordBelowDistance", {{0, 0}, {50, 7}, {100, 0}}, 5, {{0, 0}, {50, 7}, {100, 0}}},
        ShapeCase{"flatChordAtDistanceIsDropped", {{0, 0}, {50, 7}, {100, 0}}, 7, {{0, 0}, {100, 0}}},
        // A chord with no x extent; the middle point's x offset is 7.
        ShapeCase{"steepChordAboveDistance", {{0, 0}, {7, 50}, {0, 100}}, 10, {{0, 0}, {0, 100}}},
        ShapeCase{"steepChordBelowDistance", {{0, 0}, {7, 50}, {0, 100}}, 5, {{0, 0}, {7, 50}, {0, 100}}},
        ShapeCase{"steepChordAtDistanceIsDropped", {{0, 0}, {7, 50}, {0, 100}}, 7, {{0, 0}, {0, 100}}},
        // A distance of 0 never qualifies, not even at tolerance 0.
        ShapeCase{"collinearAtToleranceZero", {{0, 0}, {1, 1}, {2, 2}}, 0, {{0, 0}, {2, 2}}},
        // Both inner points lie 3*sqrt(2) off a general chord, on opposite sides.
        ShapeCase{"bothSidesOfAGeneralChord",
                  {{0, 0}, {2, 8}, {8, 2}, {10, 10}},
                  4,
                  {{0, 0}, {2, 8}, {8, 2}, {10, 10}}},
        ShapeCase{"bothSidesOfAGeneralChordWithinTolerance", {{0, 0}, {2, 8}, {8, 2}, {10, 10}}, 4.25,
                  {{0, 0}, {10, 10}}},
        // Two points 10 off a flat chord: the lower index splits first, after which
        // the other lies only 2*sqrt(5) (about 4.47) off its new chord.
        ShapeCase{"equalDistancesSplitAtTheLowerIndex",
                  {{0, 0}, {10, 10}, {20, 10}, {30, 0}},
                  4.5,
                  {{0, 0}, {10, 10}, {30, 0}}},
        // A chord of slope exactly 1e5 counts as steep: the distance is the x offset
        // (5.0009765625), not the perpendicular one (about 5.00049).
        ShapeCase{"slopeOf1e5IsSteep",
                  {{0, 0}, {5.0009765625, 48.828125}, {0.0009765625, 97.65625}},
                  5.0008,
                  {{0, 0}, {5.0009765625, 48.828125}, {0.0009765625, 97.65625}}},
        // The same points under a larger tolerance, as a control.
        ShapeCase{"slopeOf1e5IsSteepControl",
                  {{0, 0}, {5.0009765625, 48.828125}, {0.0009765625, 97.65625}},
                  5.001,
                  {{0, 0}, {0.0009765625, 97.65625}}},
        // Equal points everywhere: nothing stands off.
        ShapeCase{"allPointsEqual", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, 0, {{3, 3}, {3, 3}}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(PolylineTest, findFarthestPointFindsNothingWithoutAPointBetweenTheEnds)
{
    PolylinePtr polyline = makePolyline({{0, 0}, {5, 9}, {10, 0}, {3, 40}, {0, 100}});
    EXPECT_EQ(findFarthestPoint(polyline.get(), 2, 2, 0), -1);
    EXPECT_EQ(findFarthestPoint(polyline.get(), 2, 3, 0), -1);
    EXPECT_EQ(findFarthestPoint(polyline.get(), 3, 1, 0), -1);
    EXPECT_EQ(findFarthestPoint(polyline.get(), 0, 2, 0), 1);
    EXPECT_EQ(findFarthestPoint(polyline.get(), 0, 2, 9), -1);
}

namespace {

// A ship-like track (randomTrack), each point taken to (x * scaleX + offsetX,
// y * scaleY + offsetY), reduced at each tolerance.
struct TrackCase
{
    const char* name;
    size_t count;
    uint32_t seed;
    double scaleX, scaleY, offsetX, offsetY;
    std::vector<double> tolerances;
};

void PrintTo(const TrackCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolylineTrackTest : public testing::TestWithParam<TrackCase>
{
};

} // namespace

TEST_P(PolylineTrackTest, simplifyPolylineRetainsWhatARecursiveReductionRetains)
{
    const TrackCase& c = GetParam();
    Points track;
    for (const auto& p : randomTrack(c.count, c.seed))
        track.emplace_back(p.first * c.scaleX + c.offsetX, p.second * c.scaleY + c.offsetY);
    PolylinePtr input = makePolyline(track);
    ASSERT_NE(input, nullptr);
    for (double tolerance : c.tolerances) {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
        const Points expected = referenceSimplify(track, tolerance);
        PolylinePtr result(simplifyPolyline(input.get(), tolerance));
        EXPECT_NE(result, nullptr);
        if (!result)
            continue;
        const Points actual = pointsOf(result.get());
        EXPECT_TRUE(actual == expected) << firstDifference(actual, expected);
    }
    EXPECT_TRUE(pointsOf(input.get()) == track) << "the input must not change";
}

const std::vector<double> kScaledTolerances = {0.0, 1e-4, 0.5, 5.0, 500.0, 5e4};

// A long track as it is, then a shorter one at other scales and offsets: far from the
// origin the rounding of the chord's line grows; tiny tracks bring the guards' 1e-4
// thresholds into play; a track squeezed along one axis gives chords near the flat and
// steep class limits.
INSTANTIATE_TEST_SUITE_P(
    Tracks, PolylineTrackTest,
    testing::Values(
        TrackCase{"longNoisyTrack", 200000, 20240611, 1, 1, 0, 0, {0.0, 1.0, 100.0, 500.0, 5000.0, 1e6}},
        TrackCase{"tinyTrackAtTheOrigin", 12000, 99, 1e-3, 1e-3, 0, 0, kScaledTolerances},
        TrackCase{"farFromTheOrigin", 12000, 99, 1, 1, 6.6e8, 6e7, kScaledTolerances},
        TrackCase{"fartherFromTheOriginAcrossBothAxes", 12000, 99, 1, 1, -2e9, 2e9, kScaledTolerances},
        TrackCase{"largeTrackVeryFarOut", 12000, 99, 1e3, 1e3, 1e12, -1e12, kScaledTolerances},
        TrackCase{"squeezedAlongYFarOut", 12000, 99, 1, 1e-4, 6.6e8, 6e7, kScaledTolerances},
        TrackCase{"squeezedAlongXFarOut", 12000, 99, 1e-4, 1, 6.6e8, 6e7, kScaledTolerances},
        TrackCase{"squeezedAlongXAtTheOrigin", 12000, 99, 1e-6, 1, 0, 0, kScaledTolerances}),
    [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

TEST(PolylineTest, markKeptPointsFlagsOnlyPointsStrictlyInsideItsRange)
{
    const Points track = randomTrack(600, 7);
    PolylinePtr polyline = makePolyline(track);
    const int first = 150, last = 420;
    const int32_t untouched = 7;
    std::vector<int32_t> keep(track.size(), untouched);
    for (int i = first + 1; i < last; ++i)
        keep[i] = 0;
    keep[first] = 1;
    keep[last] = 1;
    std::vector<int32_t> expected = keep;
    referenceMark(track, first, last, 150.0, expected);

    EXPECT_EQ(markKeptPoints(polyline.get(), first, last, 150.0, keep.data()), 0);
    EXPECT_EQ(keep, expected);
}

// Runs simplifyPolyline on a thread with a stack of `stackBytes`.
tagPolyline* simplifyOnSmallStack(const tagPolyline* polyline, double tolerance, size_t stackBytes)
{
    struct Job
    {
        const tagPolyline* polyline;
        double tolerance;
        tagPolyline* result;
    } job{polyline, tolerance, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* j = static_cast<Job*>(argument);
            j->result = simplifyPolyline(j->polyline, j->tolerance);
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        ADD_FAILURE() << "pthread_create failed";
        return nullptr;
    }
    pthread_join(thread, nullptr);
    return job.result;
}

// A million points in two parts.
//
// Zigzag, points 0 .. kZigzag-1: point 0 is (0, 0), point j is (j, (-1)^j (1e6 + j)).
// For a chord from point 0 to point k the points on the side opposite to point k lie
// about 2e6 off it, the others at most 1e6, and among the opposite ones the distance
// grows with the index; so the farthest point is always k - 1, every split separates
// one point, and a recursive reduction nests once per point, always in its first
// (not tail) call. Every such split stands off by at least 1, so all points stay.
//
// Tail: the remaining points evenly on the straight segment from the zigzag's last
// point back to (0, -1). The first chord, from (0, 0) to (0, -1), has no x extent, so
// the farthest point is the one with the largest x: the zigzag's last point. That
// isolates the zigzag; the tail is collinear and drops to its end point.
//
// Nesting as deep as the point count itself cannot be afforded: a chain of nested
// ranges k deep scans at least k^2 / 2 points. So the zigzag is 12,000 points long and
// the reduction runs on a 64 KiB stack, which 12,000 nested calls of any recursive
// version (at least 16 bytes each) would overflow.
TEST(PolylineTest, simplifyPolylineHandlesAMillionPointsWhoseSplitsNestOncePerPointOnASmallStack)
{
    const int32_t kCount = 1000000;
    const int32_t kZigzag = 12000;
    PolylinePtr input(createPolyline(kCount));
    ASSERT_NE(input, nullptr);
    double* p = input->points;
    p[0] = 0;
    p[1] = 0;
    for (int32_t j = 1; j < kZigzag; ++j) {
        p[2 * j] = j;
        p[2 * j + 1] = (j % 2 == 0 ? 1.0 : -1.0) * (1e6 + j);
    }
    const double xz = p[2 * (kZigzag - 1)], yz = p[2 * (kZigzag - 1) + 1];
    const int32_t tailCount = kCount - kZigzag;
    for (int32_t k = 1; k <= tailCount; ++k) {
        const double t = double(k) / tailCount;
        p[2 * (kZigzag - 1 + k)] = xz + (0 - xz) * t;
        p[2 * (kZigzag - 1 + k) + 1] = yz + (-1 - yz) * t;
    }
    ASSERT_EQ(p[2 * (kCount - 1)], 0.0);
    ASSERT_EQ(p[2 * (kCount - 1) + 1], -1.0);

    PolylinePtr result(simplifyOnSmallStack(input.get(), 0.5, 64 * 1024));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->count, kZigzag + 1);
    for (int32_t j = 0; j < kZigzag; ++j) {
        ASSERT_EQ(result->points[2 * j], p[2 * j]) << "point " << j;
        ASSERT_EQ(result->points[2 * j + 1], p[2 * j + 1]) << "point " << j;
    }
    EXPECT_EQ(result->points[2 * kZigzag], 0.0);
    EXPECT_EQ(result->points[2 * kZigzag + 1], -1.0);
}

} // namespace
