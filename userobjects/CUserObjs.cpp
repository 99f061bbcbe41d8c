/*
 * Sets three default colours, opens the database, and appends records by copy or move.
 */
#include "CUserObjs.h"

#include <utility>

CUserObjs::CUserObjs(QObject*) : QObject(nullptr), m_db(nullptr)
{
    m_markerColor = QColor(Qt::darkMagenta);
    m_secondColor = QColor(Qt::cyan);
    m_thirdColor = QColor(Qt::darkCyan);
    // Result discarded; only the process's first list opens the file.
    m_db.openDatabase();
}

CUserObjs::~CUserObjs() = default;

void CUserObjs::addObject(const CZelnarGeoJSON& object)
{
    m_objects.append(object);
}

void CUserObjs::addObject(CZelnarGeoJSON&& object)
{
    m_objects.append(std::move(object));
}
