// Track file, little-endian, a header and then one record per retained position up to
// the end of the file (no count field: records = (file size - 16) / 16).
//
// Header (16 bytes):
//    0  i32  1
//    4  i32  1
//    8  i32  floor of the mean course over ground, degrees (not brought into 0..360)
//   12  i32  floor of the mean speed over ground, cm/s
// Record (16 bytes):
//    0  i32  latitude in 1/20,000,000 degree, truncated toward zero
//    4  i32  longitude in 1/10,000,000 degree, truncated toward zero
//    8  i32  floor of the projected northing (target CRS units; cm by default)
//   12  i32  floor of the projected easting
// A value that does not fit a field (not finite, or beyond the 32-bit range) is
// written as the nearest end of the range, NaN as 0.

#include "TrackWriter.h"

#include "CProjection.h"
#include "HostPaths.h"
#include "LittleEndianStore.h"
#include "Log.h"
#include "OutputFile.h"
#include "Polyline.h"
#include "RunState.h"
#include "TrackUnits.h"

#include <QDir>

#include <iterator>
#include <limits>
#include <string>

namespace {

constexpr double kTrackTolerance = 500.0;
constexpr int32_t kMissingCourse = 65535;

struct TrackMeans
{
    double speed = 0;
    double course = 0;
};

// Fills the position polyline (cm: x north, y east) and averages speed and course over
// all positions. A missing speed is the distance to the next position over the time
// to it; the last position, and one whose next position has the same time, take the
// speed value of the position before. The weights (i + 1, i + 2) count the first
// value twice. The first position that has a course starts the mean course.
TrackMeans fillPositions(tagPolyline* polyline)
{
    TrackMeans means;
    double previousSpeed = 0;
    bool haveCourse = false;
    int32_t i = 0;
    for (auto it = g_shipPositions.begin(); it != g_shipPositions.end(); ++it, ++i) {
        const double x = g_cmPerDegLat * it->latitude;
        const double y = g_cmPerDegLon * it->longitude;
        polyline->points[2 * size_t(i)] = x;
        polyline->points[2 * size_t(i) + 1] = y;

        double s = it->speed;
        if (s > 65000) {
            const auto next = std::next(it);
            if (next == g_shipPositions.end()) {
                s = previousSpeed;
            } else {
                const double d = planarDistance(x - g_cmPerDegLat * next->latitude,
                                                y - g_cmPerDegLon * next->longitude);
                const double gap = static_cast<double>(next->timeMs - it->timeMs);
                s = gap == 0 ? previousSpeed : d / (gap / 1000);
            }
        }
        previousSpeed = s;
        means.speed = i == 0 ? s : (means.speed * (i + 1) + s) / (i + 2);

        if (it->course != kMissingCourse) {
            double c = it->course;
            c = c / 100;
            if (!haveCourse) {
                means.course = c;
                haveCourse = true;
            } else {
                if (means.course < 90 && c > 270)
                    c = c - 360;
                if (means.course > 270 && c < 90)
                    c = c + 360;
                means.course = (means.course * (i + 1) + c) / (i + 2);
            }
        }
    }
    return means;
}

void appendInt32(std::string& bytes, int32_t value)
{
    char field[4];
    storeU32LE(field, static_cast<uint32_t>(value));
    bytes.append(field, 4);
}

// The whole file in memory: header, then one record per retained point.
std::string trackBytes(const TrackMeans& means, const tagPolyline* retained)
{
    std::string bytes;
    bytes.reserve(16 + 16 * size_t(retained->count));
    appendInt32(bytes, 1);
    appendInt32(bytes, 1);
    appendInt32(bytes, floorToInt32(means.course));
    appendInt32(bytes, floorToInt32(means.speed));
    for (int32_t j = 0; j < retained->count; ++j) {
        const double x = retained->points[2 * size_t(j)];
        const double y = retained->points[2 * size_t(j) + 1];
        const int32_t latitudeUnits = latitudeToUnits(x / g_cmPerDegLat);
        const int32_t longitudeUnits = longitudeToUnits(y / g_cmPerDegLon);
        // The projected point is the truncated one, as stored.
        const double latitude = latitudeFromUnits(latitudeUnits);
        const double longitude = longitudeFromUnits(longitudeUnits);
        double northing = latitude;
        double easting = longitude;
        if (g_projection != nullptr)
            g_projection->transform(latitude, longitude, &northing, &easting);
        appendInt32(bytes, latitudeUnits);
        appendInt32(bytes, longitudeUnits);
        appendInt32(bytes, floorToInt32(northing));
        appendInt32(bytes, floorToInt32(easting));
    }
    return bytes;
}

} // namespace

int32_t writeTrackFile(QString inputPath, const char* outputRoot)
{
    const size_t n = g_shipPositions.size();
    if (n == 0)
        return 0;

    // Any exception fails the track like every other failure: the positions stay for
    // the next file's track, and what the polylines own is released on the way out.
    try {
        if (n > size_t(std::numeric_limits<int32_t>::max()))
            return -1;
        PolylinePtr positions(createPolyline(static_cast<int32_t>(n)));
        if (!positions)
            return -1;
        const TrackMeans means = fillPositions(positions.get());
        PolylinePtr retained(simplifyPolyline(positions.get(), kTrackTolerance));
        positions.reset();
        if (!retained)
            return -1;

        const QString tracksFolder = QString::fromUtf8(outputRoot) + "\\tracks\\";
        QDir().mkdir(toHostPath(tracksFolder));
        const QString trackPath = tracksFolder + baseNameOf(inputPath) + ".shipstrack";
        const std::string path = trackPath.toStdString();

        const std::string bytes = trackBytes(means, retained.get());
        retained.reset();

        // An earlier track at the path is replaced only by a whole one: a track that
        // cannot be written leaves it as it was.
        if (writeOutputFile(toHostPath(path), bytes.data(), bytes.size()) != OutputWrite::Written) {
            logLine("Failed to create trackfile ", path);
            return -1;
        }
        logLine("Saved track file ", path);
        g_shipPositions.clear();
        return 0;
    } catch (...) {
        return -1;
    }
}
