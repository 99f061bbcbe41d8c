#pragma once
// A list of user objects with three default colours, written as one GeoJSON
// FeatureCollection file.

#include "CUserObjDB.h"
#include "CZelnarGeoJSON.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class CUserObjs : public QObject
{
    Q_OBJECT
public:
    // The parent is not passed on: the list never has one. Opens the user-objects
    // database (once per process).
    explicit CUserObjs(QObject* parent = nullptr);
    ~CUserObjs() override;

    // Appends a copy of the record (its serial kept); a record passed as an rvalue is
    // moved in, its coordinates not copied.
    void addObject(const CZelnarGeoJSON& object);
    void addObject(CZelnarGeoJSON&& object);

    // Writes every record as one GeoJSON FeatureCollection. True when the whole
    // document reached the file; false when the list is empty, when its text would be
    // longer than Qt can hold (kMaxJsonTextBytes, GeoJsonText.h) or memory runs out
    // while it is made, when the file cannot be opened, or when the write fails. The
    // file at the path is replaced only by a whole document: on false it keeps what it
    // held (see writeOutputFile).
    bool saveGeoJson(const QString& path);

    // Bytes of the text that saveGeoJson writes for the list, worked out without
    // building it: the text of the list's frame (every coordinates array left empty)
    // and what the positions add to it.
    uint64_t geoJsonTextBytes() const;

    void* m_spare = nullptr;
    QColor m_markerColor;
    QColor m_secondColor;
    QColor m_thirdColor;
    QVector<CZelnarGeoJSON> m_objects;
    std::vector<uint64_t> m_auxList;
    CUserObjDB m_db;
};
