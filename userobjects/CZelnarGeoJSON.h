#pragma once
// One user object: a geometry of one of four kinds with its flat coordinate list,
// a colour, a timestamp, a numeric id and extra key/value properties.

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum GeometryType : int32_t
{
    GeomPoint = 0,
    GeomLineString = 1,
    GeomPolygon = 2,
    GeomMultiPoint = 3,
    GeomNone = 5,
};

// Serial number of the next record made by the default constructor.
extern int32_t g_nextSerial;

class CZelnarGeoJSON
{
public:
    CZelnarGeoJSON();
    // A copy keeps the serial of its source and draws no new one; so does a move,
    // which takes the coordinates over without copying them.
    CZelnarGeoJSON(const CZelnarGeoJSON& other) = default;
    CZelnarGeoJSON(CZelnarGeoJSON&& other) = default;
    CZelnarGeoJSON& operator=(const CZelnarGeoJSON& other) = default;
    CZelnarGeoJSON& operator=(CZelnarGeoJSON&& other) = default;
    virtual ~CZelnarGeoJSON();

    GeometryType m_type = GeomNone;
    // x0, y0, x1, y1, ...: geographic coordinates are longitude, then latitude.
    std::vector<float> m_coordinates;
    QString m_timestamp;
    QString m_color;
    uint64_t m_id = 0;
    int32_t m_spare0 = 0;
    int32_t m_serial = 0;
    int32_t m_spare1 = 3;
    std::vector<std::pair<std::string, std::string>> m_properties;
};
