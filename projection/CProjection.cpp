/*
 * Holds one shared PROJ context and one transformation between m_sourceCrs and m_targetCrs, and
 * turns latitude and longitude into northing and easting. getInstance makes the context, points
 * its resource search path at the host form of a folder on drive C:, then lets init build the
 * transformation. g_projMutex guards every PROJ call here.
 */
#include "CProjection.h"

#include "HostPaths.h"

#include <proj.h>

#include <cmath>

CProjection* CProjection::s_instance = nullptr;
std::mutex g_projMutex;

namespace {

// PROJ's resource folder: a fixed place on drive C:, not taken from the environment.
const char* const kProjResourceFolder = "C:\\ProgramData\\Pluvenor\\zelnar\\proj4";

} // namespace

CProjection* CProjection::getInstance()
{
    if (s_instance != nullptr)
        return s_instance;

    CProjection* projection = new CProjection();
    {
        std::lock_guard<std::mutex> lock(g_projMutex);
        projection->m_context = proj_context_create();
        const std::string folder = toHostPath(std::string(kProjResourceFolder));
        // The array points into `folder`, so `folder` must outlive the call that sets the search
        // paths.
        const char* paths[1] = {folder.c_str()};
        proj_context_set_search_paths(projection->m_context, 1, paths);
    }
    // init takes the lock itself when it rebuilds the transformation.
    projection->init();
    s_instance = projection;
    return s_instance;
}

CProjection::~CProjection()
{
    proj_destroy(m_transformation);
    proj_context_destroy(m_context);
}

int32_t CProjection::createTransformation()
{
    std::lock_guard<std::mutex> lock(g_projMutex);
    if (m_transformation != nullptr) {
        proj_destroy(m_transformation);
        m_transformation = nullptr;
    }
    // On failure the old transformation is already gone, so m_transformation stays null and the
    // result is -1.
    PJ* t = proj_create_crs_to_crs(m_context, m_sourceCrs.c_str(), m_targetCrs.c_str(), nullptr);
    if (t == nullptr) {
        m_valid = false;
    } else {
        m_valid = true;
        PJ* n = proj_normalize_for_visualization(m_context, t);
        if (n == nullptr)
            m_valid = false;
        proj_destroy(t);
        // The normalised copy replaces `t`, which is destroyed either way; a failed copy leaves
        // m_transformation null.
        m_transformation = n;
    }
    return m_valid ? 0 : -1;
}

int32_t CProjection::transform(double latitude, double longitude, double* northing, double* easting)
{
    std::lock_guard<std::mutex> lock(g_projMutex);
    // Normalised for visualisation: longitude first, latitude second.
    const PJ_COORD c = proj_coord(longitude, latitude, 0, 0);
    const PJ_COORD r = proj_trans(m_transformation, PJ_FWD, c);
    *northing = r.xy.y;
    *easting = r.xy.x;
    // The outputs are written before the check; only both coordinates at HUGE_VAL count as
    // failure.
    if (r.xy.x == HUGE_VAL && r.xy.y == HUGE_VAL)
        return -1;
    return 0;
}
