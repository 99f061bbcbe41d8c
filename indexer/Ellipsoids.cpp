#include "Ellipsoids.h"

#include <cmath>

const tagEllipsoid g_ellipsoids[kEllipsoidCount] = {
    {6378135, 298.26},          // WGS_72
    {6378206.4, 294.978698},    // CLARKE_1866
    {6378388, 297},             // INT_1924
    {6377397.155, 299.1528128}, // BESSEL
    {6378160, 298.25},          // AUSTR_1969
    {6377563.396, 299.3249646}, // AIRY
    {6378200, 298.3},           // HELMERT_1907
    {6378155, 298.3},           // FISHER_1960
    {6378249.145, 293.465},     // CLARKE_1880: 293.465 as this table has always held it, not the 293.4663 of PROJ's list
    {6377276.345, 300.8017},    // EVEREST
    {6378137, 298.257223563},   // WGS_84
    {6378165, 298.3},           // WGS_60
    {6378145, 298.25},          // WGS_66
    {6377340.189, 299.3249646}, // MOD_AIRY
    {6377304.063, 300.8017},    // MOD_EVEREST
    {6377492.018, 299.15281},   // MOD_BESSEL
    {6378160, 298.247167427},   // GRS_1967
    {6378137, 298.257222101},   // GRS_1980
    {6378270, 297},             // HOUGH
    {6378245, 298.3},           // KRASSOVSKY
    {6378388, 297},             // ED_50
};

const char* const g_ellipsoidNames[kEllipsoidCount] = {
    "WGS_72", "CLARKE_1866", "INT_1924", "BESSEL", "AUSTR_1969", "AIRY", "HELMERT_1907",
    "FISHER_1960", "CLARKE_1880", "EVEREST", "WGS_84", "WGS_60", "WGS_66", "MOD_AIRY",
    "MOD_EVEREST", "MOD_BESSEL", "GRS_1967", "GRS_1980", "HOUGH", "KRASSOVSKY", "ED_50",
};

const char* const g_ellipsoidProjIds[kEllipsoidCount] = {
    "WGS72", "clrk66", "intl", "bessel", "aust_SA", "airy", "helmert",
    "fschr60m", "clrk80", "evrst30", "WGS84", "WGS60", "WGS66", "mod_airy",
    "evrst48", "MOD_BESSEL", "GRS67", "GRS80", "hough", "krass", "ED50",
};

int32_t getEllipsoidScaleFactors(int32_t ellipsoid, int32_t latitude, int32_t /*longitude*/,
                                 double* perLatitudeUnit, double* perLongitudeUnit)
{
    if (ellipsoid < 0 || ellipsoid >= kEllipsoidCount)
        return -1;
    const double a = g_ellipsoids[ellipsoid].semiMajorAxis;
    const double F = g_ellipsoids[ellipsoid].inverseFlattening;
    // Every step below is kept in this exact order: stored tracks depend on the bits.
    const double f = 1 / F;
    const double e2 = (f + f) - f * f;
    const double phi = (latitude * 5e-8) * 0.017453292519943295;
    const double s = std::sin(phi);
    const double w = 1 - (s * e2) * s;
    *perLatitudeUnit = ((1 - e2) * a) / (((std::sqrt((w * w) * w) * 57.29577951308232) * 2e7) * 0.01);
    *perLongitudeUnit = (std::cos(phi) * a) / (((std::sqrt(w) * 57.29577951308232) * 1e7) * 0.01);
    return 0;
}
