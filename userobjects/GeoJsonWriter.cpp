// The GeoJSON form of a user-object list: one FeatureCollection,
//   { "features": [ Feature, ... ], "type": "FeatureCollection" }
// with one Feature per object of a supported geometry type:
//   { "geometry": { "coordinates": ..., "type": name },
//     "properties": { "PLAV_ID": "<id>", colour member, ["timestamp"], extras... },
//     "type": "Feature" }
//   Point       [x0, y0]                 "marker-color" = object colour, timestamp
//   MultiPoint  [[x0, y0], ...]          "marker-color" = list colour,   timestamp
//   LineString  [[x0, y0], ...]          "stroke" = object colour
//   Polygon     [[[x0, y0], ...]]        "stroke" = object colour (ring not closed)
// Positions are whole (x, y) pairs of the flat list; a last unpaired value is dropped.
// The text is Qt's indented JSON: keys sorted, four blanks per level, LF line ends.
// A MultiPoint's or LineString's positions, and a Point's two numbers, begin their lines
// at 20 blanks (root, "features", Feature, "geometry", "coordinates"); a Polygon's
// positions at 24, inside their ring.

#include "CUserObjs.h"

#include "GeoJsonText.h"
#include "HostPaths.h"
#include "OutputFile.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include <new>

namespace {

constexpr int kCoordinatesIndent = 20;
constexpr int kRingIndent = 24;

// Whether the object becomes a Feature. A Point without a whole position has nothing
// to write.
bool isWritten(const CZelnarGeoJSON& object)
{
    switch (object.m_type) {
    case GeomPoint:
        return object.m_coordinates.size() >= 2;
    case GeomMultiPoint:
    case GeomLineString:
    case GeomPolygon:
        return true;
    default:
        return false;
    }
}

QJsonArray position(const std::vector<float>& values, size_t i)
{
    QJsonArray pair;
    pair.append(static_cast<double>(values[i]));
    pair.append(static_cast<double>(values[i + 1]));
    return pair;
}

QJsonArray positions(const std::vector<float>& values)
{
    QJsonArray list;
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        list.append(position(values, i));
    return list;
}

// The Feature of an object that is written. Without `withPositions` its coordinates
// stay empty (a Polygon keeps one empty ring): the frame whose text
// CUserObjs::geoJsonTextBytes measures.
QJsonObject feature(const CZelnarGeoJSON& object, const QColor& markerColor, bool withPositions)
{
    const std::vector<float> none;
    const std::vector<float>& values = withPositions ? object.m_coordinates : none;
    QJsonObject geometry;
    QJsonObject properties;
    properties.insert("PLAV_ID", QString::number(object.m_id));

    switch (object.m_type) {
    case GeomPoint:
        geometry.insert("type", "Point");
        geometry.insert("coordinates", withPositions ? position(values, 0) : QJsonArray());
        properties.insert("marker-color", object.m_color);
        if (!object.m_timestamp.isEmpty())
            properties.insert("timestamp", object.m_timestamp);
        break;
    case GeomMultiPoint:
        geometry.insert("type", "MultiPoint");
        geometry.insert("coordinates", positions(values));
        properties.insert("marker-color", markerColor.name());
        if (!object.m_timestamp.isEmpty())
            properties.insert("timestamp", object.m_timestamp);
        break;
    case GeomLineString:
        geometry.insert("type", "LineString");
        geometry.insert("coordinates", positions(values));
        properties.insert("stroke", object.m_color);
        break;
    case GeomPolygon: {
        geometry.insert("type", "Polygon");
        QJsonArray rings;
        rings.append(positions(values));
        geometry.insert("coordinates", rings);
        properties.insert("stroke", object.m_color);
        break;
    }
    default: // not written (isWritten)
        break;
    }

    for (const auto& property : object.m_properties)
        properties.insert(QString::fromStdString(property.first), QString::fromStdString(property.second));

    QJsonObject result;
    result.insert("type", "Feature");
    result.insert("geometry", geometry);
    result.insert("properties", properties);
    return result;
}

QJsonDocument featureCollection(const QVector<CZelnarGeoJSON>& objects, const QColor& markerColor, bool withPositions)
{
    QJsonArray features;
    for (const CZelnarGeoJSON& object : objects) {
        if (isWritten(object))
            features.append(feature(object, markerColor, withPositions));
    }
    QJsonObject root;
    root.insert("type", "FeatureCollection");
    root.insert("features", features);
    return QJsonDocument(root);
}

// Characters of the numbers of the object's whole positions.
uint64_t numberBytesOfPositions(const std::vector<float>& values)
{
    uint64_t bytes = 0;
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        bytes += jsonNumberBytes(static_cast<double>(values[i])) + jsonNumberBytes(static_cast<double>(values[i + 1]));
    return bytes;
}

} // namespace

uint64_t CUserObjs::geoJsonTextBytes() const
{
    uint64_t bytes = uint64_t(featureCollection(m_objects, m_markerColor, false).toJson().size());
    for (const CZelnarGeoJSON& object : m_objects) {
        if (!isWritten(object))
            continue;
        const std::vector<float>& values = object.m_coordinates;
        switch (object.m_type) {
        case GeomPoint:
            bytes += elementsTextBytes(2, jsonNumberBytes(double(values[0])) + jsonNumberBytes(double(values[1])),
                                       kCoordinatesIndent);
            break;
        case GeomPolygon:
            bytes += positionsTextBytes(values.size() / 2, numberBytesOfPositions(values), kRingIndent);
            break;
        default:
            bytes += positionsTextBytes(values.size() / 2, numberBytesOfPositions(values), kCoordinatesIndent);
            break;
        }
    }
    return bytes;
}

bool CUserObjs::saveGeoJson(const QString& path)
{
    // An empty list has nothing to write; the file at the path keeps what it holds.
    if (m_objects.isEmpty())
        return false;

    for (const CZelnarGeoJSON& object : m_objects) {
        if (!isWritten(object))
            qDebug("Unsupported type");
    }
    // Qt holds the whole text in one QByteArray. A list whose text cannot fit there is
    // refused before any of its document is built; memory that runs out while the
    // document is built or its text made fails the save all the same.
    QByteArray text;
    try {
        if (geoJsonTextBytes() > kMaxJsonTextBytes)
            return false;
        text = featureCollection(m_objects, m_markerColor, true).toJson();
    } catch (const std::bad_alloc&) {
        return false;
    }

    switch (writeOutputFile(QFile::encodeName(toHostPath(path)).toStdString(), text.constData(), size_t(text.size()))) {
    case OutputWrite::Written:
        return true;
    case OutputWrite::NotOpened:
        qWarning("Couldn't open save file.");
        return false;
    case OutputWrite::NotWritten:
        break;
    }
    return false;
}
