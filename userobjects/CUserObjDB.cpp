#include "CUserObjDB.h"

#include "HostPaths.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

bool CUserObjDB::s_connectionAdded = false;

QString getUserDataFolder()
{
    const char* programData = getEnvironmentVariable("ProgramData");
    const QString value = QString::fromUtf8(programData != nullptr ? programData : "");
    return QString("%1\\Pluvenor\\").arg(value) + "zelnar\\";
}

CUserObjDB::CUserObjDB(QObject*) : QObject(nullptr) {}

CUserObjDB::~CUserObjDB() = default;

bool CUserObjDB::openDatabase()
{
    if (s_connectionAdded)
        return true;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tuvap");
    // Registered once per process, whatever this call finds below.
    s_connectionAdded = true;

    const QString path = getUserDataFolder() + "userobjects.sqlite";
    const QString hostPath = toHostPath(path);
    // Opening a missing file would create it; the database is only ever opened.
    if (!QFile::exists(hostPath))
        return false;
    db.setDatabaseName(hostPath);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    query.exec("PRAGMA foreign_keys = ON;");
    return db.isOpen();
}
