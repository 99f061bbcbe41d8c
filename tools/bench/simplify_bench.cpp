// simplify_bench: the track's Douglas-Peucker reduction (simplifyPolyline) side by side
// with GEOS's (GEOSSimplify_r) on the same points and the same tolerance.
//
// Tracks, in centimetres (x north, y east), at a realistic latitude's magnitudes:
//   realistic  1,000,000 fixes at 1 Hz, about 250 cm apart (11.6 days of survey):
//              lawnmower lines of 15 km, 120 m apart, joined by half-circle turns,
//              wandering a metre or two off the line, with 30 cm of GPS noise; a block
//              of 15 x 20 km. The tolerance is 500 cm, as the track writer uses.
//   corridor   the same with lines of 1.5 km: a strip 180 km long. Every chord across
//              many lines is nearly parallel to the strip, so the reduction peels the
//              turns off one at a time and the work grows with the number of lines.
//   noise      1,000,000 fixes scattered 20 m about a straight line: nearly every point
//              stands off its chord, so nearly all are kept.
//   zigzag     20,000 fixes whose every split separates one point: the nesting is as deep
//              as the track is long, and the work grows with the square of its length.
//
// Besides the time, every benchmark reports `kept` (points retained) and `peak_heap` (the
// largest amount of heap in use above the level before the call, measured on one extra
// call outside the timed loop by counting this process's allocations).

#include "Polyline.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Heap accounting: this executable's malloc family forwards to the C library's own and
// keeps the bytes in use and their high-water mark. GEOS allocates through operator new,
// which ends up here as well. (Not used under AddressSanitizer, which has its own.)

#if !defined(__SANITIZE_ADDRESS__)
#define SIMPLIFY_BENCH_COUNTS_HEAP 1

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace heap {

std::atomic<size_t> inUse{0};
std::atomic<size_t> highWater{0};

void added(void* pointer)
{
    if (pointer == nullptr)
        return;
    const size_t now = inUse.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) +
                       malloc_usable_size(pointer);
    size_t high = highWater.load(std::memory_order_relaxed);
    while (now > high && !highWater.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

void removed(void* pointer)
{
    if (pointer != nullptr)
        inUse.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}

} // namespace heap

extern "C" {

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    heap::added(p);
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    heap::added(p);
    return p;
}

void* realloc(void* pointer, size_t size)
{
    heap::removed(pointer);
    void* p = __libc_realloc(pointer, size);
    // A failed realloc leaves the old block in place.
    heap::added(p != nullptr ? p : (size != 0 ? pointer : nullptr));
    return p;
}

void free(void* pointer)
{
    heap::removed(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    heap::added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
#endif

namespace {

size_t peakHeapOf(const std::function<void()>& call)
{
#ifdef SIMPLIFY_BENCH_COUNTS_HEAP
    const size_t before = heap::inUse.load();
    heap::highWater.store(before);
    call();
    return heap::highWater.load() - before;
#else
    call();
    return 0;
#endif
}

// ---------------------------------------------------------------------------------------
// Tracks

using Coordinates = std::vector<double>; // x0, y0, x1, y1, ...

constexpr double kPi = 3.14159265358979323846;
// 59.9 degrees north, 10.7 east, in centimetres from the equator and the meridian.
constexpr double kNorth0 = 59.9 * 11140000.0;
constexpr double kEast0 = 10.7 * 5590000.0;

Coordinates lawnmowerTrack(size_t count, double lineLength)
{
    const double spacing = 12000;     // 120 m between lines
    const double radius = spacing / 2;
    const double turnLength = kPi * radius;
    const double leg = lineLength + turnLength;

    std::mt19937_64 random(42);
    std::normal_distribution<double> gps(0.0, 30.0);
    std::normal_distribution<double> step(250.0, 8.0);
    std::normal_distribution<double> drift(0.0, 3.0);
    Coordinates points;
    points.reserve(2 * count);
    double s = 0;       // distance sailed along the planned lines
    double wander = 0;  // slow cross-track offset, held within about 2 m
    for (size_t i = 0; i < count; ++i) {
        const size_t legIndex = static_cast<size_t>(s / leg);
        const double along = s - double(legIndex) * leg;
        const bool northward = legIndex % 2 == 0;
        const double lineEast = double(legIndex) * spacing;
        double x, y;
        if (along < lineLength) {
            x = northward ? along : lineLength - along;
            y = lineEast + wander;
        } else {
            // Half a circle to the next line, to the east.
            const double angle = (along - lineLength) / radius;
            const double cx = northward ? lineLength : 0;
            const double sign = northward ? 1 : -1;
            x = cx + sign * (radius + wander) * std::sin(angle);
            y = lineEast + radius - (radius + wander) * std::cos(angle);
        }
        points.push_back(kNorth0 + x + gps(random));
        points.push_back(kEast0 + y + gps(random));
        s += step(random);
        wander = 0.995 * wander + drift(random) + 0.3 * std::sin(double(i) * 2 * kPi / 300);
    }
    return points;
}

Coordinates noiseTrack(size_t count)
{
    std::mt19937_64 random(7);
    std::normal_distribution<double> scatter(0.0, 2000.0);
    Coordinates points;
    points.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        points.push_back(kNorth0 + 250.0 * double(i) + scatter(random));
        points.push_back(kEast0 + scatter(random));
    }
    return points;
}

// Point 0 at the origin, point j at (250 j, (-1)^j (1e8 + 250 j)): for a chord from point
// 0 to point k the farthest point is always k - 1.
Coordinates zigzagTrack(size_t count)
{
    Coordinates points;
    points.reserve(2 * count);
    points.push_back(kNorth0);
    points.push_back(kEast0);
    for (size_t j = 1; j < count; ++j) {
        points.push_back(kNorth0 + 250.0 * double(j));
        points.push_back(kEast0 + (j % 2 == 0 ? 1.0 : -1.0) * (1e8 + 250.0 * double(j)));
    }
    return points;
}

struct Dataset
{
    const char* name;
    Coordinates points;
};

const Dataset& dataset(const std::string& name)
{
    static const Dataset realistic{"realistic", lawnmowerTrack(1000000, 1500000)};
    static const Dataset corridor{"corridor", lawnmowerTrack(1000000, 150000)};
    static const Dataset noise{"noise", noiseTrack(1000000)};
    static const Dataset zigzag{"zigzag", zigzagTrack(20000)};
    if (name == "corridor")
        return corridor;
    if (name == "noise")
        return noise;
    if (name == "zigzag")
        return zigzag;
    return realistic;
}

constexpr double kTolerance = 500.0;

// ---------------------------------------------------------------------------------------
// The two simplifiers

void oursBenchmark(benchmark::State& state, const std::string& name)
{
    const Coordinates& c = dataset(name).points;
    const int32_t count = static_cast<int32_t>(c.size() / 2);
    tagPolyline* input = createPolyline(count);
    std::memcpy(input->points, c.data(), c.size() * sizeof(double));

    int32_t kept = 0;
    for (auto _ : state) {
        tagPolyline* result = simplifyPolyline(input, kTolerance);
        kept = result != nullptr ? result->count : -1;
        releasePolyline(result);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = kept;
    state.counters["peak_heap"] = benchmark::Counter(
        double(peakHeapOf([&] { releasePolyline(simplifyPolyline(input, kTolerance)); })),
        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    releasePolyline(input);
}

// GEOS reports nothing that this benchmark acts on.
void geosMessage(const char*, void*) {}

void geosBenchmark(benchmark::State& state, const std::string& name)
{
    const Coordinates& c = dataset(name).points;
    const unsigned count = static_cast<unsigned>(c.size() / 2);
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(context, geosMessage, nullptr);
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(context, c.data(), count, 0, 0);
    GEOSGeometry* line = GEOSGeom_createLineString_r(context, sequence);
    if (line == nullptr) {
        state.SkipWithError("GEOS could not build the line");
        GEOS_finish_r(context);
        return;
    }

    int kept = 0;
    for (auto _ : state) {
        GEOSGeometry* result = GEOSSimplify_r(context, line, kTolerance);
        kept = result != nullptr ? GEOSGeomGetNumPoints_r(context, result) : -1;
        GEOSGeom_destroy_r(context, result);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = kept;
    state.counters["peak_heap"] = benchmark::Counter(
        double(peakHeapOf([&] { GEOSGeom_destroy_r(context, GEOSSimplify_r(context, line, kTolerance)); })),
        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    GEOSGeom_destroy_r(context, line);
    GEOS_finish_r(context);
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* name : {"realistic", "corridor", "noise", "zigzag"}) {
        benchmark::RegisterBenchmark((std::string("simplify/ours/") + name).c_str(), oursBenchmark,
                                     std::string(name))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("simplify/geos/") + name).c_str(), geosBenchmark,
                                     std::string(name))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
