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

#include "CUserObjs.h"

#include "HostPaths.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

namespace {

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

// The Feature of one object, or an empty object when its type is not written.
QJsonObject feature(const CZelnarGeoJSON& object, const QColor& markerColor)
{
    QJsonObject geometry;
    QJsonObject properties;
    properties.insert("PLAV_ID", QString::number(object.m_id));

    switch (object.m_type) {
    case GeomPoint:
        // A Point without a whole position has nothing to write.
        if (object.m_coordinates.size() < 2)
            return QJsonObject();
        geometry.insert("type", "Point");
        geometry.insert("coordinates", position(object.m_coordinates, 0));
        properties.insert("marker-color", object.m_color);
        if (!object.m_timestamp.isEmpty())
            properties.insert("timestamp", object.m_timestamp);
        break;
    case GeomMultiPoint:
        geometry.insert("type", "MultiPoint");
        geometry.insert("coordinates", positions(object.m_coordinates));
        properties.insert("marker-color", markerColor.name());
        if (!object.m_timestamp.isEmpty())
            properties.insert("timestamp", object.m_timestamp);
        break;
    case GeomLineString:
        geometry.insert("type", "LineString");
        geometry.insert("coordinates", positions(object.m_coordinates));
        properties.insert("stroke", object.m_color);
        break;
    case GeomPolygon: {
        geometry.insert("type", "Polygon");
        QJsonArray rings;
        rings.append(positions(object.m_coordinates));
        geometry.insert("coordinates", rings);
        properties.insert("stroke", object.m_color);
        break;
    }
    default:
        return QJsonObject();
    }

    for (const auto& property : object.m_properties)
        properties.insert(QString::fromStdString(property.first), QString::fromStdString(property.second));

    QJsonObject result;
    result.insert("type", "Feature");
    result.insert("geometry", geometry);
    result.insert("properties", properties);
    return result;
}

} // namespace

bool CUserObjs::saveGeoJson(const QString& path)
{
    // An empty list has nothing to write; the file at the path keeps what it holds.
    if (m_objects.isEmpty())
        return false;

    QJsonArray features;
    for (const CZelnarGeoJSON& object : m_objects) {
        const QJsonObject f = feature(object, m_markerColor);
        if (f.isEmpty()) {
            qDebug("Unsupported type");
            continue;
        }
        features.append(f);
    }
    QJsonObject root;
    root.insert("type", "FeatureCollection");
    root.insert("features", features);
    const QByteArray text = QJsonDocument(root).toJson();

    QFile file(toHostPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Couldn't open save file.");
        return false;
    }
    // A file that did not receive the whole document is no index: remove it.
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}
