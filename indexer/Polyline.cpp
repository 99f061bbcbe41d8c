#include "Polyline.h"

#include <cmath>
#include <cstdlib>
#include <limits>

tagPolyline* createPolyline(int32_t count)
{
    if (count <= 0)
        return nullptr;
    auto* polyline = static_cast<tagPolyline*>(std::calloc(1, sizeof(tagPolyline)));
    if (polyline == nullptr)
        return nullptr;
    // Twice the count must itself be a valid point count for the array.
    if (count > std::numeric_limits<int32_t>::max() / 2) {
        std::free(polyline);
        return nullptr;
    }
    polyline->points = static_cast<double*>(std::calloc(size_t(2) * size_t(count), sizeof(double)));
    if (polyline->points == nullptr) {
        std::free(polyline);
        return nullptr;
    }
    polyline->count = count;
    return polyline;
}

void releasePolyline(tagPolyline* polyline)
{
    if (polyline == nullptr)
        return;
    if (polyline->points != nullptr)
        std::free(polyline->points);
    std::free(polyline);
}

double planarDistance(double dx, double dy)
{
    if (dy == 0)
        return std::fabs(dx);
    const double r = std::fabs(dx / dy);
    if (r < 1e-4)
        return std::fabs(dy);
    if (r > 1e4)
        return std::fabs(dx);
    return std::fabs(dy) * std::sqrt(r * r + 1);
}

int32_t findFarthestPoint(const tagPolyline* polyline, int32_t first, int32_t last, double tolerance)
{
    if (last <= first || last - first < 2)
        return -1;
    const double* p = polyline->points;
    const double xs = p[2 * size_t(first)];
    const double ys = p[2 * size_t(first) + 1];
    const double xe = p[2 * size_t(last)];
    const double ye = p[2 * size_t(last) + 1];

    enum class Chord { Steep, Flat, General };
    Chord chord = Chord::General;
    double m = 0, c = 0, q = 0;
    if (std::fabs(xe - xs) < 1e-5) {
        chord = Chord::Steep;
    } else {
        m = (ye - ys) / (xe - xs);
        if (std::fabs(m) < 1e-5) {
            chord = Chord::Flat;
        } else if (std::fabs(m) >= 1e5) {
            chord = Chord::Steep;
        } else {
            c = ys - m * xs;
            q = -1 / m;
        }
    }

    double best = 0;
    int32_t bestIndex = -1;
    for (int32_t i = first + 1; i < last; ++i) {
        const double xi = p[2 * size_t(i)];
        const double yi = p[2 * size_t(i) + 1];
        double d;
        if (chord == Chord::Steep) {
            d = std::fabs(xi - xs);
        } else if (chord == Chord::Flat) {
            d = std::fabs(yi - ys);
        } else {
            const double xf = ((yi - q * xi) - c) / (m - q);
            const double dx = xi - xf;
            const double dy = yi - (m * xf + c);
            if (std::fabs(dy) < 1e-4) {
                d = std::fabs(dx);
            } else if (std::fabs(dx) < 1e-4) {
                d = std::fabs(dy);
            } else {
                const double r = std::fabs(dx / dy);
                if (r > 1e8)
                    d = std::fabs(dx);
                else if (r < 1e-9)
                    d = std::fabs(dy);
                else
                    d = std::fabs(dy) * std::sqrt(r * r + 1);
            }
        }
        if (d > best) {
            best = d;
            bestIndex = i;
        }
    }
    return best > tolerance ? bestIndex : -1;
}

int32_t markKeptPoints(const tagPolyline* polyline, int32_t first, int32_t last, double tolerance,
                       int32_t* keep)
{
    // The reduction splits a range at its farthest point and reduces both halves. The
    // pending ranges are kept in the flags themselves instead of on the call stack,
    // whose depth would grow with the track's length: the range under work always
    // runs from `a` to the next flagged point, so the halves are visited in the same
    // left-first order as nested calls would visit them, and the same points are kept.
    int32_t a = first;
    while (a < last) {
        int32_t b = a + 1;
        while (b < last && keep[b] == 0)
            ++b;
        const int32_t i = findFarthestPoint(polyline, a, b, tolerance);
        if (i >= 0)
            keep[i] = 1;
        else
            a = b;
    }
    return 0;
}

tagPolyline* simplifyPolyline(const tagPolyline* polyline, double tolerance)
{
    if (tolerance < 0 || polyline == nullptr)
        return nullptr;
    const int32_t count = polyline->count;
    if (count <= 1)
        return nullptr;
    if (count == 2) {
        tagPolyline* copy = createPolyline(2);
        if (copy == nullptr)
            return nullptr;
        for (int k = 0; k < 4; ++k)
            copy->points[k] = polyline->points[k];
        return copy;
    }

    auto* keep = static_cast<int32_t*>(std::calloc(size_t(count), sizeof(int32_t)));
    if (keep == nullptr)
        return nullptr;
    keep[0] = 1;
    keep[count - 1] = 1;
    markKeptPoints(polyline, 0, count - 1, tolerance, keep);

    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        kept += keep[i] != 0 ? 1 : 0;
    tagPolyline* result = createPolyline(kept);
    if (result == nullptr) {
        std::free(keep);
        return nullptr;
    }
    int32_t j = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (keep[i] == 0)
            continue;
        result->points[2 * size_t(j)] = polyline->points[2 * size_t(i)];
        result->points[2 * size_t(j) + 1] = polyline->points[2 * size_t(i) + 1];
        ++j;
    }
    std::free(keep);
    return result;
}
