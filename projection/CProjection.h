#pragma once
// The process-wide gateway to PROJ: one context and one transformation from a source
// to a target coordinate reference system, both read from the projection definition
// file. Every PROJ call is made under g_projMutex, but the destructor's: the instance
// lives until the process ends.

#include <cstdint>
#include <mutex>
#include <string>

struct pj_ctx;
struct PJconsts;

class CProjection
{
public:
    static CProjection* getInstance();

    virtual ~CProjection();

    // Writes the default definition file when it is missing, reads it and builds the
    // first transformation: 0 when that transformation was built, -1 otherwise.
    int32_t init();
    // Takes lines 2 and 3 of the file as the source and target definitions; when the
    // file cannot be opened the definitions stay as they are.
    void readProjectionFile(const std::string& path);
    // Replaces the transformation by one built from the current definitions:
    // 0 when it was built, -1 when none could be (and none remains).
    int32_t createTransformation();
    // Projects a position given in degrees. Both outputs are always written; -1 when
    // the point cannot be transformed (both outputs are then infinite). Without a
    // transformation it gives 0 and passes the degrees through (northing = latitude,
    // easting = longitude).
    int32_t transform(double latitude, double longitude, double* northing, double* easting);

    pj_ctx* m_context = nullptr;
    PJconsts* m_transformation = nullptr;
    std::string m_projFilePath;
    bool m_valid = false;
    std::string m_sourceCrs;
    std::string m_targetCrs;

    static CProjection* s_instance;

private:
    CProjection() = default;
};

// Guards the PROJ context and the transformation.
extern std::mutex g_projMutex;
// File name of the default projection definition file.
extern const std::string g_projFileName;
