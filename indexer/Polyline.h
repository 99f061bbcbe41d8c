#pragma once
// Planar polylines of the ship track and their Douglas-Peucker reduction.

#include <cstdint>
#include <memory>

// Record and point array both come from calloc; the owner frees the point array,
// then the record.
struct tagPolyline
{
    int32_t count;
    double* points; // x0, y0, x1, y1, ...
};

// A polyline of `count` points, all 0; null for count <= 0 or when storage runs out.
tagPolyline* createPolyline(int32_t count);

// Frees the point array, then the record. Null is accepted.
void releasePolyline(tagPolyline* polyline);

// Owns a polyline from createPolyline or simplifyPolyline: releasePolyline when it goes.
struct PolylineRelease
{
    void operator()(tagPolyline* polyline) const { releasePolyline(polyline); }
};
using PolylinePtr = std::unique_ptr<tagPolyline, PolylineRelease>;

// The length of (dx, dy), guarded against extreme ratios of its components.
double planarDistance(double dx, double dy);

// The points that stand off the chords by more than `tolerance`, in input order, as
// a new polyline; null for a negative tolerance, a null polyline, fewer than 2
// points, or when storage runs out. The input is not changed.
tagPolyline* simplifyPolyline(const tagPolyline* polyline, double tolerance);

// The index strictly between first and last farthest from the chord first-last when
// that distance exceeds `tolerance` (lowest index among equals), else -1.
int32_t findFarthestPoint(const tagPolyline* polyline, int32_t first, int32_t last, double tolerance);

// Sets keep[i] = 1 for the points strictly between first and last that the reduction
// retains, without nesting calls. The caller sets keep[first] and keep[last]; the flags
// strictly between them must be 0 on entry, and flags outside first..last are not
// touched. Returns 0.
int32_t markKeptPoints(const tagPolyline* polyline, int32_t first, int32_t last, double tolerance,
                       int32_t* keep);
