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
    if (chord == Chord::Steep) {
        for (int32_t i = first + 1; i < last; ++i) {
            const double d = std::fabs(p[2 * size_t(i)] - xs);
            if (d > best) {
                best = d;
                bestIndex = i;
            }
        }
    } else if (chord == Chord::Flat) {
        for (int32_t i = first + 1; i < last; ++i) {
            const double d = std::fabs(p[2 * size_t(i) + 1] - ys);
            if (d > best) {
                best = d;
                bestIndex = i;
            }
        }
    } else {
        // The distance through the foot of the perpendicular costs two divisions and a
        // square root per point, and most points of a track lie well under the best
        // distance so far. A cheap estimate rules them out: the distance from the same
        // line y = m*x + c, computed without a division. The full computation's value
        // lies within a slack of the estimate that bounds the rounding of both (a few
        // units in the last place of |m*xi|, |xi|, |yi| and |c|; the factors below leave
        // more than a thousandfold to spare) and the guards' approximations (under 1e-4
        // each). A point whose estimate plus slack stays under the threshold (the best
        // distance so far, or the tolerance when that is larger: a point at or under the
        // tolerance is never returned) can neither become the best nor be returned, so
        // skipping it changes nothing. A value that is not finite never passes the test,
        // so such points take the full computation.
        const double perLine = 1 / std::sqrt(1 + m * m);
        const double slackPerX = 1e-11 * (1 + std::fabs(m));
        const double slackPerY = 1e-11;
        const double slackOfLine = 2e-4 + 1e-11 * std::fabs(c);
        const auto limitFor = [&](double threshold) { return threshold * (1 - 1e-12) - slackOfLine; };
        double threshold = tolerance > 0 ? tolerance : 0;
        double limit = limitFor(threshold);
        for (int32_t i = first + 1; i < last; ++i) {
            const double xi = p[2 * size_t(i)];
            const double yi = p[2 * size_t(i) + 1];
            const double estimate = std::fabs(m * xi - yi + c) * perLine;
            if (estimate + slackPerX * std::fabs(xi) + slackPerY * std::fabs(yi) < limit)
                continue;
            const double xf = ((yi - q * xi) - c) / (m - q);
            const double dx = xi - xf;
            const double dy = yi - (m * xf + c);
            double d;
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
            if (d > best) {
                best = d;
                bestIndex = i;
                if (best > threshold) {
                    threshold = best;
                    limit = limitFor(threshold);
                }
            }
        }
    }
    return best > tolerance ? bestIndex : -1;
}

int32_t markKeptPoints(const tagPolyline* polyline, int32_t first, int32_t last, double tolerance,
                       int32_t* keep)
{
    if (last - first < 2)
        return 0;
    // The reduction splits a range at its farthest point and reduces both halves. The
    // pending ranges are kept in the flags themselves instead of on the call stack,
    // whose depth would grow with the track's length: while the reduction runs, the flag
    // of every point kept so far (from first on, last excepted) holds the index of the
    // next kept point, so the range under work runs from `a` to keep[a]. The halves are
    // visited in the same left-first order as nested calls would visit them, and the
    // same points are kept. Indices after first are at least 1, so every such flag is
    // set; at the end they become plain 1s again.
    keep[first] = last;
    int32_t a = first;
    while (a < last) {
        const int32_t b = keep[a];
        const int32_t i = findFarthestPoint(polyline, a, b, tolerance);
        if (i >= 0) {
            keep[a] = i;
            keep[i] = b;
        } else {
            a = b;
        }
    }
    for (a = first; a < last;) {
        const int32_t next = keep[a];
        keep[a] = 1;
        a = next;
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
