#pragma once
// Reference ellipsoids and the length of the track's integer geographic units on them.

#include <cstdint>

struct tagEllipsoid
{
    double semiMajorAxis;     // metres
    double inverseFlattening;
};

enum EllipsoidId : int32_t
{
    WGS_72 = 0,
    CLARKE_1866,
    INT_1924,
    BESSEL,
    AUSTR_1969,
    AIRY,
    HELMERT_1907,
    FISHER_1960,
    CLARKE_1880,
    EVEREST,
    WGS_84,
    WGS_60,
    WGS_66,
    MOD_AIRY,
    MOD_EVEREST,
    MOD_BESSEL,
    GRS_1967,
    GRS_1980,
    HOUGH,
    KRASSOVSKY,
    ED_50,
};

constexpr int32_t kEllipsoidCount = 21;

extern const tagEllipsoid g_ellipsoids[kEllipsoidCount];
extern const char* const g_ellipsoidNames[kEllipsoidCount];
extern const char* const g_ellipsoidProjIds[kEllipsoidCount];

// For latitude in units of 1/20,000,000 degree: centimetres along the meridian per
// such unit, and along the parallel per 1/10,000,000 degree of longitude. The
// longitude has no influence. 0, or -1 (outputs untouched) for an unknown ellipsoid.
int32_t getEllipsoidScaleFactors(int32_t ellipsoid, int32_t latitude, int32_t longitude,
                                 double* perLatitudeUnit, double* perLongitudeUnit);
